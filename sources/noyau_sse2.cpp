// The SSE2 kernel, which every x86-64 processor runs: runs of ASCII sixteen
// bytes at a time.
#include "noyaux.h"

#ifdef CONVERTISSEURS_X86_64
#include <emmintrin.h>

namespace {

void copier_ascii_sse2(const unsigned char*& p, const unsigned char* fin, unsigned char*& o)
{
    while (fin - p >= 16) {
        const __m128i seize = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), seize);
        const auto hauts = static_cast<unsigned>(_mm_movemask_epi8(seize));
        if (hauts != 0) {
            const auto n = static_cast<std::size_t>(__builtin_ctz(hauts));
            p += n;
            o += n;
            return;
        }
        p += 16;
        o += 16;
    }
    copier_ascii_par_mots(p, fin, o);
}

}  // namespace

noyau_bloc noyau_sse2(sens s)
{
    return s.lu == codage::utf8 ? convertir_bloc_scalaire<true, copier_ascii_sse2>
                                : convertir_bloc_scalaire<false, copier_ascii_sse2>;
}

#endif
