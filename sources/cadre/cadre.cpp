// The run: its arguments, its two forms (a file, converted beside it;
// standard input, converted to standard output), and how each failure is
// told: the French line that scripts read, on standard output in the file
// form and on standard error in the filter form, where standard output
// carries the text; then, on standard error, the path and the reason.
#include "cadre.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "aide.h"
#include "releve.h"
#include "sortie.h"

namespace {

const char entree_standard[] = "standard input";
const char sortie_standard[] = "standard output";
const char mene_a_l_entree[] = "The output is the input, or leads to it";

// The system's message for errno `erreur`; a stream that failed without
// saying why has its own.
std::string raison_de(int erreur, const char* sans_erreur)
{
    return erreur != 0 ? std::strerror(erreur) : sans_erreur;
}

// Writes [octets, octets + n) to fd, however many calls the system takes;
// stops at the first failure, which has nowhere left to be told.
void ecrire_tout(int fd, const char* octets, std::size_t n)
{
    while (n > 0) {
        const ssize_t ecrits = write(fd, octets, n);
        if (ecrits < 0 && errno == EINTR)
            continue;
        if (ecrits <= 0)
            return;
        octets += ecrits;
        n -= static_cast<std::size_t>(ecrits);
    }
}

// The same with SIGPIPE held: a reader that has gone away cannot end a run
// that tells a failure, whose status still says it. The SIGPIPE that the
// write raised is taken before SIGPIPE is let go again; one that was
// already waiting is left as it was.
void ecrire_a_l_abri(int fd, const char* octets, std::size_t n)
{
    sigset_t tube;
    sigset_t avant;
    sigset_t en_attente;
    sigemptyset(&tube);
    sigaddset(&tube, SIGPIPE);
    sigprocmask(SIG_BLOCK, &tube, &avant);
    const bool deja = sigpending(&en_attente) == 0 && sigismember(&en_attente, SIGPIPE) == 1;
    const int erreur = errno;
    ecrire_tout(fd, octets, n);
    // sigwait returns at once for a signal that waits.
    int pris = 0;
    if (!deja && sigpending(&en_attente) == 0 && sigismember(&en_attente, SIGPIPE) == 1)
        sigwait(&tube, &pris);
    errno = erreur;
    sigprocmask(SIG_SETMASK, &avant, nullptr);
}

// The length of the UTF-8 character that starts at c, well formed (neither
// overlong nor a surrogate), or 0. The path's zero byte ends it, since no
// continuation byte is zero.
std::size_t caractere_utf8(const unsigned char* c)
{
    std::size_t longueur = 0;
    unsigned char bas = 0x80;
    unsigned char haut = 0xBF;
    if (c[0] >= 0xC2 && c[0] <= 0xDF) {
        longueur = 2;
    } else if (c[0] >= 0xE0 && c[0] <= 0xEF) {
        longueur = 3;
        bas = c[0] == 0xE0 ? 0xA0 : bas;
        haut = c[0] == 0xED ? 0x9F : haut;
    } else if (c[0] >= 0xF0 && c[0] <= 0xF4) {
        longueur = 4;
        bas = c[0] == 0xF0 ? 0x90 : bas;
        haut = c[0] == 0xF4 ? 0x8F : haut;
    } else {
        return 0;
    }
    if (c[1] < bas || c[1] > haut)
        return 0;
    for (std::size_t i = 2; i < longueur; ++i)
        if (c[i] < 0x80 || c[i] > 0xBF)
            return 0;
    return longueur;
}

// A line of a failure's message, built on the stack (it may have to tell
// that memory ran out) and written by one call where it fits in what a pipe
// takes at once, so that the lines of runs side by side never mix; a longer
// one goes in pieces of that size.
class ligne {
  public:
    explicit ligne(int fd)
        : fd_(fd)
    {
    }

    ligne& operator<<(const char* texte)
    {
        for (; *texte != '\0'; ++texte)
            ajouter(texte, 1);
        return *this;
    }

    // A path, as one line whatever it holds: a control character (a byte
    // below 20, 7F, a byte 80 to 9F that no UTF-8 character holds, and
    // U+0080 to U+009F, both of whose bytes are written so) as \xHH, and so
    // a backslash as \\. Another UTF-8 character, and a byte A0 to FF on its
    // own, as it is.
    void chemin(const char* chemin)
    {
        const auto* c = reinterpret_cast<const unsigned char*>(chemin);
        while (*c != '\0') {
            const std::size_t n = caractere_utf8(c);
            if (n == 2 && c[0] == 0xC2 && c[1] <= 0x9F) {
                echapper(c[0]);
                echapper(c[1]);
            } else if (n != 0) {
                ajouter(reinterpret_cast<const char*>(c), n);
            } else if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) {
                echapper(*c);
            } else if (*c == '\\') {
                ajouter("\\\\", 2);
            } else {
                ajouter(reinterpret_cast<const char*>(c), 1);
            }
            c += n != 0 ? n : 1;
        }
    }

    void envoyer()
    {
        ecrire_a_l_abri(fd_, octets_, rempli_);
        rempli_ = 0;
    }

    void nombre(std::size_t n)
    {
        char chiffres[24];
        std::size_t i = sizeof chiffres;
        do
            chiffres[--i] = static_cast<char>('0' + n % 10);
        while ((n /= 10) != 0);
        ajouter(chiffres + i, sizeof chiffres - i);
    }

    // A character of 1 to 4 bytes, as it is.
    void caractere(const unsigned char* octets, std::size_t n)
    {
        ajouter(reinterpret_cast<const char*>(octets), n);
    }

    void echapper(unsigned char octet)
    {
        const char chiffres[] = "0123456789ABCDEF";
        const char echappe[4] = {'\\', 'x', chiffres[octet >> 4], chiffres[octet & 0xF]};
        ajouter(echappe, sizeof echappe);
    }

  private:
    // A piece (at most 24 bytes) is never cut between two writes.
    void ajouter(const char* octets, std::size_t n)
    {
        if (rempli_ + n > sizeof octets_)
            envoyer();
        std::memcpy(octets_ + rempli_, octets, n);
        rempli_ += n;
    }

    int fd_;
    char octets_[PIPE_BUF] = {};
    std::size_t rempli_ = 0;
};

// Prints the French line on `flux` (the descriptor of standard output or of
// standard error) and "TOOL: PATH: REASON" on standard error, a write each.
// Takes no allocation, so that it can tell that memory ran out.
int echouer(const outil_decrit& outil, int flux, int statut, const char* chemin, const char* raison)
{
    ligne francaise(flux);
    francaise << message_d_echec(statut) << "\n";
    francaise.envoyer();
    ligne erreur(STDERR_FILENO);
    erreur << outil.nom << ": ";
    erreur.chemin(chemin);
    erreur << ": " << raison << "\n";
    erreur.envoyer();
    return statut;
}

// Not exactly one path: none (or not even the program's name), or more.
int refuser_les_arguments(const outil_decrit& outil, int chemins)
{
    ligne francaise(STDOUT_FILENO);
    francaise << message_d_echec(statut_arguments) << "\n";
    francaise.envoyer();
    ligne erreur(STDERR_FILENO);
    erreur << outil.nom << ": " << (chemins <= 0 ? "no file named" : "one file at a time")
           << "\nTry '" << outil.nom << " --help'\n";
    erreur.envoyer();
    return statut_arguments;
}

// Why the output was refused; `erreur` is errno as the refusal left it.
std::string raison_du_refus(const fichier_sortie& i, int erreur)
{
    const int appel = i.erreur != 0 ? i.erreur : erreur;
    switch (i.raison) {
    case refus::appel:
        break;
    case refus::dossier:
        return std::strerror(EISDIR);
    case refus::l_entree:
        return mene_a_l_entree;
    case refus::tube_d_autrui:
        return "A pipe or a device owned by another user";
    case refus::lien_d_autrui:
        return "A link owned by another user on the way to a pipe or a device";
    case refus::plusieurs_noms:
        return "A pipe or a device, or a link on the way to one, with other hard links";
    case refus::aucun_nom_rendu:
        return "The folder is append-only, and holds no output to overwrite";
    case refus::pas_un_fichier:
        return "Not a regular file";
    case refus::liste_inconnue:
        return "The input's access ACL is of a form this program does not know";
    case refus::liste_de_sortie:
        return "The output's access ACL is of a form this program does not know";
    case refus::ancienne_exclue:
        return "The old output's owner cannot read the input";
    case refus::donnee_a_autrui:
        return "The file system gave the new file an owner who cannot read the input";
    case refus::ancienne_lue:
        return "The old output is readable by someone who cannot read the input";
    case refus::ancienne_d_autrui:
        return "The old output belongs to another user, and its permissions cannot be changed";
    case refus::mode_refuse:
        return "The file system refused to set the mode, and the mode it kept gives read access to "
               "users who cannot read the input";
    case refus::droits_non_tenus:
        return "The file system did not keep the permissions it was given";
    case refus::change:
        return "The output path changed while it was opened";
    case refus::autres_liens:
        return "The output has other hard links, which would get the new text";
    case refus::pas_sur_le_disque:
        return "The file system could not write the new file to the disk: "
               + raison_de(appel, "no reason given");
    }
    return raison_de(appel, "Cannot be written");
}

// The code point of a well-formed UTF-8 character of 2 to 4 bytes.
char32_t point_de_code(const echantillon& e)
{
    char32_t point = e.octets[0] & (0x7F >> e.longueur);
    for (std::size_t i = 1; i < e.longueur; ++i)
        point = (point << 6) | (e.octets[i] & 0x3F);
    return point;
}

// A character that a terminal shows as nothing or as a plain space, or that
// joins the one before it: it is shown by its number. These are every space
// but the ASCII one, the format characters that show as nothing, and the
// blocks of combining marks and of variation selectors.
bool invisible(char32_t c)
{
    struct plage {
        char32_t premier;
        char32_t dernier;
    };
    static const plage plages[] = {
        {0xA0, 0xA0},     {0xAD, 0xAD},       {0x300, 0x36F},      {0x61C, 0x61C},
        {0x1680, 0x1680}, {0x180E, 0x180E},   {0x1AB0, 0x1AFF},    {0x1DC0, 0x1DFF},
        {0x2000, 0x200F}, {0x2028, 0x202F},   {0x205F, 0x206F},    {0x20D0, 0x20FF},
        {0x3000, 0x3000}, {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},    {0xFEFF, 0xFEFF},
        {0xFFF9, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0000, 0x10FFFF},
    };
    for (const plage& p : plages)
        if (c >= p.premier && c <= p.dernier)
            return true;
    return false;
}

// U+ and four hexadecimal digits, or as many more as the number takes: the
// last two planes need six.
void ecrire_point(ligne& l, char32_t c)
{
    const char chiffres[] = "0123456789ABCDEF";
    char texte[9] = "U+";
    std::size_t n = 2;
    int premier = 12;
    while (premier < 20 && (c >> (premier + 4)) != 0)
        premier += 4;
    for (int decalage = premier; decalage >= 0; decalage -= 4)
        texte[n++] = chiffres[(c >> decalage) & 0xF];
    texte[n] = '\0';
    l << texte;
}

// An example, in a form a terminal shows: the character, in UTF-8; a byte
// that is not UTF-8 and a control character as \xHH, byte by byte, as paths
// are; a blank or a mark that joins by its number, U+00A0.
void ecrire_echantillon(ligne& l, const echantillon& e, ecart genre)
{
    if (genre == ecart::octets_hors_utf8) {
        l.echapper(e.octets[0]);
        return;
    }
    unsigned char utf8[4];
    echantillon lu = e;
    if (genre == ecart::octets_latin1) {
        lu.octets[0] = static_cast<unsigned char>(0xC0 | (e.octets[0] >> 6));
        lu.octets[1] = static_cast<unsigned char>(0x80 | (e.octets[0] & 0x3F));
        lu.longueur = 2;
    }
    const char32_t c = point_de_code(lu);
    if (c <= 0x9F) {
        for (std::size_t i = 0; i < e.longueur; ++i)
            l.echapper(e.octets[i]);
    } else if (invisible(c)) {
        ecrire_point(l, c);
    } else {
        std::memcpy(utf8, lu.octets, lu.longueur);
        l.caractere(utf8, lu.longueur);
    }
}

// What the line says of each kind of count, in each language: the count
// for one and for more, and what it makes of the output.
struct mots_d_ecart {
    const char* un;
    const char* plusieurs;
    const char* suite;
};

mots_d_ecart mots_de(ecart genre, bool francais)
{
    switch (genre) {
    case ecart::octets_latin1:
        return francais ? mots_d_ecart{" octet laissé en Latin-1", " octets laissés en Latin-1",
                                       "la sortie n'est pas en UTF-8"}
                        : mots_d_ecart{" byte left in Latin-1", " bytes left in Latin-1",
                                       "the output is not UTF-8"};
    case ecart::caracteres_utf8:
        return francais ? mots_d_ecart{" caractère laissé en UTF-8", " caractères laissés en UTF-8",
                                       "la sortie n'est pas en Latin-1"}
                        : mots_d_ecart{" character left in UTF-8", " characters left in UTF-8",
                                       "the output is not Latin-1"};
    case ecart::octets_hors_utf8:
    case ecart::aucun:
        break;
    }
    return francais ? mots_d_ecart{" octet hors UTF-8", " octets hors UTF-8",
                                   "la sortie mêle deux codages"}
                    : mots_d_ecart{" byte that is not UTF-8", " bytes that are not UTF-8",
                                   "the output mixes two encodings"};
}

// After a run that succeeded, the one line that says what its output holds
// that the output's encoding cannot hold as it is; nothing where it holds
// none. The status and the output stay as they are.
void avertir(const outil_decrit& outil, const char* chemin, const releve& r)
{
    if (r.nombre() == 0)
        return;
    const bool francais = locale_francaise();
    const char* const deux_points = francais ? " : " : ": ";
    const mots_d_ecart mots = mots_de(r.genre(), francais);
    ligne l(STDERR_FILENO);
    l << outil.nom << deux_points;
    l.chemin(chemin);
    l << deux_points;
    l.nombre(r.nombre());
    l << (r.nombre() == 1 ? mots.un : mots.plusieurs) << " (";
    for (std::size_t i = 0; i < r.nombre_d_echantillons(); ++i) {
        if (i > 0)
            l << " ";
        ecrire_echantillon(l, r.echantillons()[i], r.genre());
    }
    l << (r.d_autres() ? " …)" : ")") << deux_points << mots.suite << "\n";
    l.envoyer();
}

// The input, opened in the output's folder as the run holds it (`sortie`
// names it by the whole path): both are reached by one walk of the path, so
// that a folder on the way swapped during the run cannot part them. A
// directory opens for reading on some systems but cannot be read: it is
// refused here, before any output exists. errno says why where it fails.
std::FILE* ouvrir_source(const char* nom1, fichier_sortie& sortie, struct stat& source)
{
    if (*nom1 == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    if (!ouvrir_dossier(sortie))
        return nullptr;
    const char* barre = std::strrchr(nom1, '/');
    const char* nom = barre == nullptr ? nom1 : barre + 1;
    const int fd = openat(sortie.dossier, *nom == '\0' ? "." : nom, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::FILE* f = fdopen(fd, "rb");
    if (f == nullptr) {
        const int erreur = errno;
        close(fd);
        errno = erreur;
        return nullptr;
    }
    if (fstat(fd, &source) != 0 || S_ISDIR(source.st_mode)) {
        const int erreur = S_ISDIR(source.st_mode) ? EISDIR : errno;
        std::fclose(f);
        errno = erreur;
        return nullptr;
    }
    // The conversions read whole blocks into buffers of their own.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// The file form: nom1 converted to nom2, nom1 followed by the tool's suffix,
// which is the path of the output `sortie`; the caller abandons it should
// anything be thrown.
int convertir_fichier(const outil_decrit& outil, const char* nom1, fonction_conversion convertir,
                      fichier_sortie& sortie)
{
    std::string& nom2 = sortie.chemin;
    nom2 = std::string(nom1) + outil.extension;

    struct stat source {};
    std::FILE* f = ouvrir_source(nom1, sortie, source);
    if (f == nullptr) {
        const int erreur = errno;
        abandonner_sortie(sortie);
        return echouer(outil, STDOUT_FILENO, statut_source, nom1, std::strerror(erreur));
    }
    if (!ouvrir_sortie(sortie, fileno(f), source)) {
        const std::string raison = raison_du_refus(sortie, errno);
        abandonner_sortie(sortie);
        std::fclose(f);
        return echouer(outil, STDOUT_FILENO, statut_sortie, nom2.c_str(), raison.c_str());
    }

    releve r(outil.s);
    errno = 0;
    convertir(f, sortie.g, r);
    // The loop stops at the first failed read or write: errno is still that
    // call's.
    const int erreur = errno;

    // A read error must not pass for the end of the input, nor a full disk
    // for a written file: either leaves the previous output as it was.
    const bool lu = !std::ferror(f);
    const bool ecrit = !std::ferror(sortie.g);
    const bool ferme = std::fclose(f) == 0;
    if (!lu || !ferme) {
        abandonner_sortie(sortie);
        const std::string raison = raison_de(lu ? errno : erreur, "Read error");
        return echouer(outil, STDOUT_FILENO, statut_source, nom1, raison.c_str());
    }
    if (!ecrit) {
        abandonner_sortie(sortie);
        const std::string raison = raison_de(erreur, "Write error");
        return echouer(outil, STDOUT_FILENO, statut_sortie, nom2.c_str(), raison.c_str());
    }
    // What the opening told of a way that it then did not take is forgotten.
    sortie.raison = refus::appel;
    sortie.erreur = 0;
    errno = 0;
    if (!publier_sortie(sortie)) {
        const std::string raison = raison_du_refus(sortie, errno);
        return echouer(outil, STDOUT_FILENO, statut_sortie, nom2.c_str(), raison.c_str());
    }
    avertir(outil, nom1, r);
    return statut_succes;
}

// The filter form: standard input converted to standard output, through the
// same loop as a file. A reader that goes away ends the run as it ends
// cat's: SIGPIPE, or, where the caller ignores it, status 3 with no message.
int convertir_flux(const outil_decrit& outil, fonction_conversion convertir)
{
    struct stat entree {};
    if (fstat(STDIN_FILENO, &entree) != 0)
        return echouer(outil, STDERR_FILENO, statut_source, entree_standard, std::strerror(errno));
    if (S_ISDIR(entree.st_mode))
        return echouer(outil, STDERR_FILENO, statut_source, entree_standard, std::strerror(EISDIR));
    struct stat sortie {};
    if (fstat(STDOUT_FILENO, &sortie) != 0)
        return echouer(outil, STDERR_FILENO, statut_sortie, sortie_standard, std::strerror(errno));
    // As in the file form: an output that is the input would read itself.
    if (S_ISREG(entree.st_mode) && meme_fichier(entree, sortie))
        return echouer(outil, STDERR_FILENO, statut_sortie, sortie_standard, mene_a_l_entree);

    // The conversions read and write whole blocks with buffers of their own.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    releve r(outil.s);
    errno = 0;
    convertir(stdin, stdout, r);
    const int erreur = errno;

    if (std::ferror(stdin)) {
        const std::string raison = raison_de(erreur, "Read error");
        return echouer(outil, STDERR_FILENO, statut_source, entree_standard, raison.c_str());
    }
    if (std::ferror(stdout) && erreur == EPIPE)
        return statut_sortie;
    const bool ecrit = !std::ferror(stdout);
    errno = 0;
    if (std::fclose(stdout) != 0 || !ecrit) {
        const std::string raison = raison_de(ecrit ? errno : erreur, "Write error");
        return echouer(outil, STDERR_FILENO, statut_sortie, sortie_standard, raison.c_str());
    }
    avertir(outil, locale_francaise() ? "entrée standard" : entree_standard, r);
    return statut_succes;
}

// --help and --version write standard output, and tell a failed write as a
// failure of the output.
int afficher(const outil_decrit& outil, bool ecrit)
{
    if (ecrit)
        return statut_succes;
    const int erreur = errno;
    return echouer(outil, STDERR_FILENO, statut_sortie, sortie_standard,
                   erreur != 0 ? std::strerror(erreur) : "Write error");
}

// What is left of a run that threw: memory that ran out, or any other
// failure, ends it as a failure of the output, which is abandoned; `filtre`
// where standard output is the output.
int finir_sur_exception(const outil_decrit& outil, fichier_sortie& sortie, bool filtre,
                        const char* raison)
{
    abandonner_sortie(sortie);
    const char* chemin = filtre ? sortie_standard : sortie.chemin.c_str();
    return echouer(outil, filtre ? STDERR_FILENO : STDOUT_FILENO, statut_sortie, chemin, raison);
}

}  // namespace

int lancer_conversion(int argc, char* argv[], const outil_decrit& outil,
                      fonction_conversion convertir)
{
    // "--" ends the options: what follows it is a path, "-" and "--help"
    // included. Without it, "-" is the filter form, --help and --version
    // are options, and anything else is a path.
    const bool fin_des_options = argc >= 2 && std::strcmp(argv[1], "--") == 0;
    const int premier = fin_des_options ? 2 : 1;
    if (argc - premier != 1)
        return refuser_les_arguments(outil, argc - premier);
    const char* argument = argv[premier];
    const bool aide = !fin_des_options && std::strcmp(argument, "--help") == 0;
    const bool version = !fin_des_options && std::strcmp(argument, "--version") == 0;
    const bool filtre = !fin_des_options && std::strcmp(argument, "-") == 0;

    // A write past the file size limit (ulimit -f) then fails like a full
    // disk, in every form, instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    fichier_sortie sortie;
    try {
        if (aide)
            return afficher(outil, afficher_aide(outil, locale_francaise()));
        if (version)
            return afficher(outil, afficher_version(outil));
        return filtre ? convertir_flux(outil, convertir)
                      : convertir_fichier(outil, argument, convertir, sortie);
    } catch (const std::bad_alloc&) {
        return finir_sur_exception(outil, sortie, aide || version || filtre, "Out of memory");
    } catch (const std::exception& e) {
        return finir_sur_exception(outil, sortie, aide || version || filtre, e.what());
    } catch (...) {
        return finir_sur_exception(outil, sortie, aide || version || filtre, "Unexpected failure");
    }
}
