#include "survol.h"

#ifdef CONVERTISSEURS_X86_64
#include <immintrin.h>

#include <cstring>

namespace {

// A byte that follows another is wrong, alone of the two, where the three
// tables looked up by the first one's high nibble, its low nibble and the
// second one's high nibble share a bit: each bit is one way of being wrong.
//   1  a lead byte followed by one that is not a continuation byte
//   2  a continuation byte after ASCII
//   4  C0 or C1 followed by a continuation byte (an overlong form)
//   8  E0 followed by 80 to 9F (overlong)
//  10  ED followed by A0 to BF (a surrogate)
//  20  F0 followed by 80 to 8F (overlong), F5 to FF followed by 80 to 8F
//  40  F4 to FF followed by 90 to BF (past U+10FFFF)
//  80  a continuation byte after another, right only where a lead byte two
//      or three bytes before asks for it
alignas(16) constexpr unsigned char par_haut_avant[16] = {
    0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x80, 0x80, 0x80, 0x80, 0x05, 0x01, 0x19, 0x61};
alignas(16) constexpr unsigned char par_bas_avant[16] = {
    0xAF, 0x87, 0x83, 0x83, 0xC3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xF3, 0xE3, 0xE3};
alignas(16) constexpr unsigned char par_haut[16] = {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                                    0xAE, 0xCE, 0xD6, 0xD6, 0x01, 0x01, 0x01, 0x01};

[[gnu::always_inline]] CIBLE_AVX2 inline __m256i table(const unsigned char (&t)[16])
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
}

// The bytes of v moved up by N, the last N of `avant` first.
template <int N>
[[gnu::always_inline]] CIBLE_AVX2 inline __m256i decale(__m256i v, __m256i avant)
{
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(avant, v, 0x21), 16 - N);
}

[[gnu::always_inline]] CIBLE_AVX2 inline __m256i au_moins(__m256i v, unsigned char seuil)
{
    return _mm256_cmpeq_epi8(_mm256_max_epu8(v, _mm256_set1_epi8(static_cast<char>(seuil))), v);
}

// What is checked and counted of the input, 32 bytes at a time, each
// register read with the one before it.
struct etat {
    __m256i avant;
    __m256i faute;
    __m256i paire;
    // Where the bytes before ask for more than they hold.
    __m256i inacheve;
    std::size_t tetes;
    std::size_t hauts;
};

[[gnu::always_inline]] CIBLE_AVX2 inline void lire(etat& e, __m256i v)
{
    const __m256i quatre_bits = _mm256_set1_epi8(0x0F);
    const __m256i un_avant = decale<1>(v, e.avant);
    const __m256i haut_avant = _mm256_and_si256(_mm256_srli_epi16(un_avant, 4), quatre_bits);
    const __m256i bas_avant = _mm256_and_si256(un_avant, quatre_bits);
    const __m256i haut = _mm256_and_si256(_mm256_srli_epi16(v, 4), quatre_bits);
    const __m256i fautes =
        _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(table(par_haut_avant), haut_avant),
                                          _mm256_shuffle_epi8(table(par_bas_avant), bas_avant)),
                         _mm256_shuffle_epi8(table(par_haut), haut));
    // A third or fourth byte, which must follow a continuation byte.
    const __m256i troisieme = _mm256_or_si256(au_moins(decale<2>(v, e.avant), 0xE0),
                                              au_moins(decale<3>(v, e.avant), 0xF0));
    e.faute = _mm256_or_si256(
        e.faute, _mm256_xor_si256(fautes, _mm256_and_si256(troisieme, _mm256_set1_epi8(-128))));
    const __m256i suite = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v);
    e.paire = _mm256_or_si256(e.paire, _mm256_and_si256(au_moins(un_avant, 0xC0), suite));
    const __m256i tetes = au_moins(v, 0xC0);
    e.tetes += static_cast<std::size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(tetes))));
    e.hauts += static_cast<std::size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(v))));
    // Its last byte a lead byte, or one of its last two one of three or four
    // bytes, or one of its last three one of four.
    const __m256i seuils =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                         static_cast<char>(0xDF), static_cast<char>(0xBF));
    e.inacheve = _mm256_subs_epu8(v, seuils);
    e.avant = v;
}

// 64 bytes with no byte 80 to FF, as most windows of TeX and of much text
// are, are right after anything complete, and leave nothing to complete.
[[gnu::always_inline]] CIBLE_AVX2 inline void lire_64(etat& e, const unsigned char* p)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
        e.faute = _mm256_or_si256(e.faute, e.inacheve);
        e.inacheve = _mm256_setzero_si256();
        e.avant = b;
        return;
    }
    lire(e, a);
    lire(e, b);
}

}  // namespace

CIBLE_AVX2 std::size_t hauts_avx2(const unsigned char* p, const unsigned char* fin)
{
    std::size_t hauts = 0;
    for (; fin - p >= 32; p += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        hauts += static_cast<std::size_t>(
            __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(v))));
    }
    for (; p < fin; ++p)
        hauts += *p >> 7;
    return hauts;
}

CIBLE_AVX2 std::size_t tetes_avx2(const unsigned char* p, const unsigned char* fin)
{
    std::size_t tetes = 0;
    for (; fin - p >= 32; p += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        tetes += static_cast<std::size_t>(
            __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(au_moins(v, 0xC0)))));
    }
    for (; p < fin; ++p)
        tetes += *p >= 0xC0 ? 1 : 0;
    return tetes;
}

CIBLE_AVX2 survol survol_avx2(const unsigned char* p, const unsigned char* fin)
{
    const __m256i zero = _mm256_setzero_si256();
    etat e = {zero, zero, zero, zero, 0, 0};
    for (; fin - p >= 64; p += 64)
        lire_64(e, p);
    // The rest, and ASCII after it, which finds a character cut by the end.
    alignas(32) unsigned char reste[64] = {};
    std::memcpy(reste, p, static_cast<std::size_t>(fin - p));
    lire(e, _mm256_load_si256(reinterpret_cast<const __m256i*>(reste)));
    lire(e, _mm256_load_si256(reinterpret_cast<const __m256i*>(reste + 32)));
    const bool net = _mm256_testz_si256(e.faute, e.faute) != 0;
    const bool sans_paire = _mm256_testz_si256(e.paire, e.paire) != 0;
    return {e.tetes, net, sans_paire, e.hauts};
}
#endif
