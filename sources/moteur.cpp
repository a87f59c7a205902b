#include "moteur.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "accents.h"
#include "decodage_tex.h"
#include "noyaux.h"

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
        if (trouve)
            sortie = forme(*trouve, s.ecrit);
        if (!ecrire_un_a_un(g, sortie))
            return;
        octet = prochain == pas_encore_lu ? std::getc(f) : prochain;
    }
}

namespace {

constexpr std::size_t page = 4096;
constexpr std::size_t inconnue = static_cast<std::size_t>(-1);

// The size of a regular file, or the most that fits in a size_t for
// anything else (a pipe, a device) and for a file that tells no size:
// /proc's files say 0 whatever they hold.
std::size_t taille_de(const struct stat& etat)
{
    if (!S_ISREG(etat.st_mode) || etat.st_size <= 0)
        return inconnue;
    return static_cast<std::size_t>(etat.st_size);
}

struct entree_annoncee {
    std::FILE* f = nullptr;
    std::size_t taille = inconnue;
};
entree_annoncee annoncee;

// A stream in memory has no descriptor and no known size.
std::size_t taille_connue(std::FILE* f)
{
    if (f == annoncee.f)
        return annoncee.taille;
    const int fd = fileno(f);
    struct stat etat {};
    if (fd < 0 || fstat(fd, &etat) != 0)
        return inconnue;
    return taille_de(etat);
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

// The input, read a block at a time. A regular file of known size is read
// with read(2) itself, and a short read at that size is its end, which
// spares the call that would only find it; the stream reads anything else,
// and retries a failed read, which then marks the stream in error if it
// fails again.
class lecteur {
  public:
    lecteur(std::FILE* f, std::size_t taille)
        : f_(f)
        , fd_(fileno(f))
        , taille_(taille)
    {
    }

    // Fills [tampon, tampon + n) as far as it can; *fin tells that the
    // input has ended (or failed).
    std::size_t lire(unsigned char* tampon, std::size_t n, bool* fin)
    {
        if (taille_ != inconnue && fd_ >= 0) {
            const ssize_t lus = read(fd_, tampon, n);
            if (lus >= 0) {
                const auto u = static_cast<std::size_t>(lus);
                deja_lu_ += u;
                *fin = u == 0 || (u < n && deja_lu_ >= taille_);
                return u;
            }
        }
        const std::size_t lus = std::fread(tampon, 1, n, f_);
        deja_lu_ += lus;
        *fin = lus < n;
        return lus;
    }

    std::size_t reste_prevu() const { return taille_ > deja_lu_ ? taille_ - deja_lu_ : 0; }

  private:
    std::FILE* f_;
    int fd_;
    std::size_t taille_;
    std::size_t deja_lu_ = 0;
};

// Room for the output, reserved on the disk ahead of the writes: the file
// system then allocates it in a few large extents instead of block by block
// at every write. It is reserved past the file's end without changing its
// size, so a stopped run never leaves a file longer than what it wrote, and
// what is left over is given back at the end. A refusal (a file system or a
// file that takes no reservation, a disk too full for the whole step) only
// ends the reservations: the writes go on, and tell a full disk themselves.
class reservation {
  public:
    explicit reservation(std::FILE* g)
        : fd_(fileno(g))
    {
    }
    reservation(const reservation&) = delete;
    reservation& operator=(const reservation&) = delete;
    ~reservation() { rendre_le_reste(); }

    // Before writing n bytes, with about `prevu` more to come.
    void avant_d_ecrire(std::size_t n, std::size_t prevu)
    {
#ifdef FALLOC_FL_KEEP_SIZE
        if (fd_ >= 0 && !refusee_ && ecrit_ + n > reserve_) {
            const std::size_t pas = std::max(n, std::min(pas_de_reservation, n + prevu));
            refusee_ = fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(ecrit_),
                                 static_cast<off_t>(pas))
                       != 0;
            if (!refusee_)
                reserve_ = ecrit_ + pas;
        }
#else
        (void)prevu;
#endif
        ecrit_ += n;
    }

  private:
    // Cut to its own size, a file lets go of the room reserved past its end.
    void rendre_le_reste() const
    {
        struct stat etat {};
        if (reserve_ > 0 && fstat(fd_, &etat) == 0)
            static_cast<void>(ftruncate(fd_, etat.st_size));
    }

    static constexpr std::size_t pas_de_reservation = std::size_t{32} << 20;
    int fd_;
    bool refusee_ = false;
    std::size_t ecrit_ = 0;
    std::size_t reserve_ = 0;
};

}  // namespace

void annoncer_entree(std::FILE* f, const struct stat& etat)
{
    annoncee = {f, taille_de(etat)};
}

// ---- The block loop ----------------------------------------------------------

namespace {

// A kernel over each block; a lead byte that ends a block waits, in the
// page before the next one.
class par_noyau {
  public:
    par_noyau(sens s, noyau n)
        : convertir_bloc_(noyau_pour(n, s))
    {
        construire(t_, s);
    }

    std::size_t croissance() const { return t_.croissance; }

    unsigned char* convertir(unsigned char* lecture, std::size_t lus, bool dernier,
                             unsigned char* o)
    {
        unsigned char* debut = lecture;
        if (tete_en_attente_)
            *--debut = tete_;
        const unsigned char* fin = lecture + lus;
        const unsigned char* attente = fin;
        // cppcheck-suppress mismatchingContainers ; it takes these pointers for iterators
        o = convertir_bloc_(debut, fin, o, t_, &attente);
        tete_en_attente_ = attente != fin;
        if (tete_en_attente_)
            tete_ = *attente;
        if (dernier && tete_en_attente_)
            *o++ = tete_;  // nothing follows the lead byte: it stands for itself
        return o;
    }

  private:
    tables_conversion t_;
    noyau_bloc convertir_bloc_;
    unsigned char tete_ = 0;
    bool tete_en_attente_ = false;
};

// The TeX decoder, which holds back up to portee_commande bytes in that
// page.
class par_decodeur {
  public:
    par_decodeur(codage ecrit, noyau n)
        : d_(ecrit, chercheur_pour(n))
    {
    }

    static std::size_t croissance() { return 1; }

    unsigned char* convertir(unsigned char* lecture, std::size_t lus, bool dernier,
                             unsigned char* o)
    {
        return d_.decoder(lecture, lus, dernier, o);
    }

  private:
    decodeur_tex d_;
};
static_assert(portee_commande <= page
                  && portee_commande + marge_decodage <= marge_ecriture
                  && marge_decodage <= marge_lecture,
              "the bytes the decoder holds fit before a block, and its margins in the loop's");

template <typename conversion>
void boucle_par_blocs(std::FILE* f, std::FILE* g, conversion& c, std::size_t taille_bloc)
{
    // A small file is read in one block of its own size (and one byte more,
    // to see its end), and written in one go, with no reservation.
    const std::size_t taille = taille_connue(f);
    const bool petit = taille < taille_bloc;
    if (petit)
        taille_bloc = taille + 1;
    // Neither buffer is filled beforehand: only what is used is touched.
    // Blocks are read from a page boundary on; the page before it takes back
    // what the conversion held over from the block before.
    const tampon_aligne bloc = allouer_aligne(page + taille_bloc + marge_lecture);
    unsigned char* const lecture = bloc.get() + page;
    // Every write but the last starts on a page boundary of the file and is
    // at least a chunk long (less with small blocks, as in the tests); up to
    // a page of output waits for the next one.
    const std::size_t seuil = petit ? 0 : std::min(taille_ecriture, 16 * taille_bloc);
    const tampon_aligne sortie =
        allouer_aligne(seuil + page + (taille_bloc + 1) * c.croissance() + marge_ecriture);
    std::size_t rempli = 0;
    lecteur entree(f, taille);
    reservation place(g);

    for (;;) {
        bool dernier = false;  // the end of input, or a read error
        const std::size_t lus = entree.lire(lecture, taille_bloc, &dernier);
        unsigned char* o = c.convertir(lecture, lus, dernier, sortie.get() + rempli);
        rempli = static_cast<std::size_t>(o - sortie.get());
        if (!dernier && rempli < seuil)
            continue;
        const std::size_t a_ecrire = dernier ? rempli : rempli - rempli % page;
        if (!petit)
            place.avant_d_ecrire(a_ecrire, entree.reste_prevu());
        if (std::fwrite(sortie.get(), 1, a_ecrire, g) != a_ecrire || dernier)
            return;
        rempli -= a_ecrire;
        std::memmove(sortie.get(), sortie.get() + a_ecrire, rempli);
    }
}

}  // namespace

void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s, std::size_t taille_bloc, noyau n)
{
    if (s.lu == codage::tex) {
        par_decodeur d(s.ecrit, n);
        boucle_par_blocs(f, g, d, taille_bloc);
        return;
    }
    par_noyau k(s, n);
    boucle_par_blocs(f, g, k, taille_bloc);
}
