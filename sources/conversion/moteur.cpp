#include "moteur.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "accents.h"
#include "decodage_tex.h"
#include "marges.h"
#include "noyaux.h"
#include "releve.h"
#include "reservation.h"
#include "tailles.h"

// ---- The plain path --------------------------------------------------------

namespace {

bool ecrire_un_a_un(std::FILE* g, std::string_view sortie)
{
    for (char c : sortie)
        if (std::putc(static_cast<unsigned char>(c), g) == EOF)
            return false;
    return true;
}

}  // namespace

void convertir_octet_par_octet(std::FILE* f, std::FILE* g, sens s)
{
    if (s.lu == codage::tex) {
        decoder_octet_par_octet(f, g, s.ecrit);
        return;
    }
    constexpr int pas_encore_lu = EOF - 1;
    // The buffer of the tools' read discipline, as it names it: element 1
    // holds the byte just read, element 2 the second byte of a UTF-8 pair,
    // and elements 0 and 3 stay zero. It has four bytes, of which two are
    // used, to be that very buffer.
    unsigned char tampon[4] = {};
    int octet = std::getc(f);
    while (octet != EOF) {
        tampon[1] = static_cast<unsigned char>(octet);
        int prochain = pas_encore_lu;
        std::string_view sortie = octets(&tampon[1], 1);
        const accent* trouve = nullptr;
        if (s.lu == codage::latin1) {
            trouve = chercher_latin1(tampon[1]);
        } else if (est_octet_de_tete(tampon[1])) {
            prochain = std::getc(f);
            // Only a continuation byte completes a pair; any other byte,
            // and the end of input, leave the lead byte on its own.
            if (prochain != EOF && est_octet_de_suite(static_cast<unsigned char>(prochain))) {
                tampon[2] = static_cast<unsigned char>(prochain);
                prochain = pas_encore_lu;
                sortie = octets(&tampon[1], 2);
                trouve = chercher_utf8(tampon[1], tampon[2]);
            }
        }
        if (trouve != nullptr && s.ecrit == codage::tex && !trouve->commande_tex_fermee.empty()) {
            // The byte after î or ï chooses its form: it is read now, and
            // kept for the next step.
            prochain = std::getc(f);
            sortie = commande_tex_devant(*trouve, prochain == EOF ? aucun_suivant : prochain);
        } else if (trouve != nullptr) {
            sortie = forme(*trouve, s.ecrit);
        }
        if (!ecrire_un_a_un(g, sortie))
            return;
        octet = prochain == pas_encore_lu ? std::getc(f) : prochain;
    }
}

namespace {

constexpr std::size_t page = 4096;

// The size of the input f, where the system tells it: that of a regular
// file. A pipe, a device, a stream in memory (which has no descriptor) and a
// file that says it is empty are of unknown size: /proc's files say 0
// whatever they hold.
taille_entree taille_connue(std::FILE* f)
{
    const int fd = fileno(f);
    struct stat etat {};
    if (fd < 0 || fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode) || etat.st_size <= 0)
        return taille_inconnue;
    return static_cast<taille_entree>(etat.st_size);
}

struct liberer_aligne {
    void operator()(unsigned char* p) const { std::free(p); }
};
using tampon_aligne = std::unique_ptr<unsigned char[], liberer_aligne>;

// What read and write copy into and out of starts on a page: the kernel
// copies whole aligned words, whatever the heap's layout.
tampon_aligne allouer_aligne(std::size_t taille)
{
    const std::size_t arrondie = (taille + page - 1) / page * page;
    void* p = std::aligned_alloc(page, arrondie);
    if (p == nullptr)
        throw std::bad_alloc();
    return tampon_aligne(static_cast<unsigned char*>(p));
}

// The input, read a block at a time with read(2) itself. In a regular file
// of known size, a short read at that size is its end, which spares the
// call that would only find it; elsewhere (a pipe, a terminal) a short read
// is all that the input has for now, and only a read of nothing is its end.
// A stream with no descriptor (in memory) is read by the stream, as is a
// read that failed, which the stream retries and, if it fails again, marks
// the stream in error.
class lecteur {
  public:
    lecteur(std::FILE* f, taille_entree taille)
        : f_(f)
        , fd_(fileno(f))
        , taille_(taille)
    {
    }

    // Fills [tampon, tampon + n) as far as it can; *fin tells that the
    // input has ended (or failed), *court that it has no more for now.
    std::size_t lire(unsigned char* tampon, std::size_t n, bool* fin, bool* court)
    {
        *court = false;
        if (fd_ >= 0) {
            ssize_t lus = 0;
            do
                lus = read(fd_, tampon, n);
            while (lus < 0 && errno == EINTR);
            if (lus >= 0) {
                const auto u = static_cast<std::size_t>(lus);
                deja_lu_ += u;
                const bool connue = taille_ != taille_inconnue;
                *fin = u == 0 || (connue && u < n && deja_lu_ >= taille_);
                *court = !connue && !*fin && u < n;
                return u;
            }
        }
        const std::size_t lus = std::fread(tampon, 1, n, f_);
        deja_lu_ += lus;
        *fin = lus < n;
        return lus;
    }

  private:
    std::FILE* f_;
    int fd_;
    taille_entree taille_;
    taille_entree deja_lu_ = 0;
};

}  // namespace

// ---- The block loop ----------------------------------------------------------

namespace {

// How the buffers of a run are sized for its input.
struct dimensions {
    bool petit;                  // read in one block, written in one go
    std::size_t bloc;            // read at a time
    std::size_t seuil;           // converted output that waits before it is written
    std::size_t taille_lecture;  // the buffer the blocks are read into
    std::size_t taille_sortie;   // the buffer the kernel converts into
};

dimensions dimensionner(taille_entree taille, std::size_t taille_bloc, std::size_t croissance)
{
    // A small file is read in one block of its own size (and one byte more,
    // to see its end), and written in one go, with no reservation.
    const bool petit = taille < taille_bloc;
    const std::size_t bloc = bloc_pour(taille, taille_bloc);
    // Every write but the last starts on a page boundary of the file and is
    // at least a chunk long (less with small blocks, as in the tests); up to
    // a page of output waits for the next one.
    const std::size_t seuil = petit ? 0 : std::min(taille_ecriture, 16 * bloc);
    // Blocks are read from a page boundary on; the bytes before it take back
    // what the block before left waiting.
    return {petit, bloc, seuil, page + bloc + marge_lecture,
            seuil + page + (bloc + plus_longue_attente) * croissance + marge_ecriture};
}

// What ends a block and waits for the next one's first byte: a lead byte, or
// î or ï, whose TeX form that byte chooses.
struct octets_en_attente {
    unsigned char octets[plus_longue_attente];
    std::size_t nombre = 0;
};

// Converts the block [octets_lus, octets_lus + lus) into o and returns the end of
// what it wrote. What the block before left waiting goes first, from the
// bytes before the block; what this block leaves waiting is kept in
// `attente` in its turn. At the end of the input (dernier) nothing waits.
// The bytes converted, and what they became, are counted in r where given.
unsigned char* convertir_en_tenant_l_attente(noyau_bloc convertir_bloc, const tables_conversion& t,
                                             unsigned char* octets_lus, std::size_t lus,
                                             bool dernier, octets_en_attente& attente,
                                             unsigned char* o, releve* r)
{
    unsigned char* const debut = octets_lus - attente.nombre;
    std::memcpy(debut, attente.octets, attente.nombre);
    const unsigned char* fin = octets_lus + lus;
    const unsigned char* reste = fin;
    // cppcheck-suppress mismatchingContainers ; it takes these pointers for iterators
    unsigned char* ecrit = convertir_bloc(debut, fin, o, t, &reste, dernier);
    if (r != nullptr)
        r->compter(debut, reste, static_cast<std::size_t>(ecrit - o), dernier);
    attente.nombre = static_cast<std::size_t>(fin - reste);
    std::memcpy(attente.octets, reste, attente.nombre);
    // cppcheck-suppress returnDanglingLifetime ; the kernel returns a pointer into o
    return ecrit;
}

// What waits before a block fits in the page before it (marges.h), and the
// decoder's output, which may exceed its block by what it held back, fits
// with its slack in the loop's.
static_assert(plus_longue_attente <= page && portee_commande <= page
                  && portee_commande + marge_decodage <= marge_ecriture,
              "the bytes held fit before a block, and the decoder's slack in the loop's");

// Writes what the output buffer holds, all of it where `tout` says so (at
// the end, and where the input has no more for now), else all but at most
// a page that waits for the next write, so that every write of a file read
// to its end but the last starts on a page of the file; moves what waits to
// the buffer's start. Returns false when the write fails.
bool ecrire_morceau(std::FILE* g, reservation* place, unsigned char* sortie, std::size_t& rempli,
                    bool tout)
{
    const std::size_t a_ecrire = tout ? rempli : rempli - rempli % page;
    if (place != nullptr)
        place->avant_d_ecrire(a_ecrire);
    if (std::fwrite(sortie, 1, a_ecrire, g) != a_ecrire)
        return false;
    if (place != nullptr)
        place->apres_avoir_ecrit(a_ecrire);
    rempli -= a_ecrire;
    std::memmove(sortie, sortie + a_ecrire, rempli);
    return true;
}

}  // namespace

// Fills the output buffer block after block, and writes it out in chunks;
// where the input has no more for now, what it has decided is written at
// once, so that a line typed or appended comes out as soon as it is read.
void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s, std::size_t taille_bloc,
                         const noyau& n, releve* r)
{
    tables_conversion t;
    construire(t, s);
    const noyau_bloc convertir_bloc = n.pour(s);
    // The decoder, some 18 KB, only where the tool reads TeX, and on the
    // heap: on the stack the other tools would clear it and fault its pages
    // in on every run, some hundredths of a run on a small file.
    std::unique_ptr<decodeur_tex> decodeur;
    if (s.lu == codage::tex)
        decodeur = std::make_unique<decodeur_tex>(s.ecrit, n.chercher, n.reperer, n.chercher_math);

#ifdef CONVERTISSEURS_AVX512
    const bool avx512 = n.disponible == avx512_disponible;
#else
    const bool avx512 = false;
#endif
    if (r != nullptr)
        r->choisir(n.disponible != toujours_disponible, avx512);
    const taille_entree taille = taille_connue(f);
    const auto [petit, bloc, seuil, taille_lecture, taille_sortie] =
        dimensionner(taille, taille_bloc, decodeur ? 1 : t.croissance);
    // Neither buffer is filled beforehand: only what is used is touched.
    const tampon_aligne memoire_lue = allouer_aligne(taille_lecture);
    unsigned char* const octets_lus = memoire_lue.get() + page;
    const tampon_aligne sortie = allouer_aligne(taille_sortie);
    std::size_t rempli = 0;
    lecteur entree(f, taille);
    reservation place(g);
    octets_en_attente attente;

    for (;;) {
        bool dernier = false;  // the end of input, or a read error
        bool court = false;    // no more for now
        const std::size_t lus = entree.lire(octets_lus, bloc, &dernier, &court);
        // The decoder passes every byte that is not in a command as it is:
        // what it leaves is counted in what it reads.
        if (decodeur && r != nullptr)
            r->compter(octets_lus, octets_lus + lus, 0, dernier);
        unsigned char* o =
            decodeur ? decodeur->decoder(octets_lus, lus, dernier, sortie.get() + rempli)
                     : convertir_en_tenant_l_attente(convertir_bloc, t, octets_lus, lus, dernier,
                                                     attente, sortie.get() + rempli, r);
        // The kernels hold back only what the next byte decides; the
        // decoder holds back whole commands, and gives back what it can.
        if (court && decodeur)
            o = decodeur->decider(o);
        rempli = static_cast<std::size_t>(o - sortie.get());
        if (!dernier && !court && rempli < seuil)
            continue;
        if (!ecrire_morceau(g, petit ? nullptr : &place, sortie.get(), rempli, dernier || court)
            || dernier)
            return;
    }
}

void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s)
{
    convertir_par_blocs(f, g, s, taille_bloc_par_defaut, meilleur_noyau());
}

void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s, releve& r)
{
    convertir_par_blocs(f, g, s, taille_bloc_par_defaut, meilleur_noyau(),
                        r.genre() == ecart::aucun ? nullptr : &r);
}
