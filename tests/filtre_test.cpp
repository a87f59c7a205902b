// What the filter form reads and writes, pipes of no known size read and
// written through streams, gives through the block loop the very bytes that
// a file of known size gives into a file, on every kernel the processor
// runs, for every conversion.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "decodage_tex.h"
#include "hasard.h"
#include "lanceur.h"
#include "moteur.h"
#include "noyaux.h"

namespace {

constexpr sens les_six_sens[] = {utf8_vers_tex,    latin1_vers_tex, latin1_vers_utf8,
                                 utf8_vers_latin1, tex_vers_utf8,   tex_vers_latin1};

// The bytes that steer the conversions of characters, and TeX commands
// among them, which steer the decoders.
std::string entree_au_hasard(std::mt19937& hasard, std::size_t longueur)
{
    static const char* const commandes[] = {
        "\\'e", "\\`{a}", "\\^\\i ", "\\\"{\\i}", "\\c c", "\\pounds", "{\\S}", "\\oe ", "\\\\",
        "\\verb|\\'e|", "%", "{", "}",
        // Groups that keep their braces or lose them, and the arguments
        // left as written.
        "{\\'e}", "{{\\'e}}", "node", "\\index{", "\\newunicodechar{x}", "\n\n"};
    std::uniform_int_distribution<std::size_t> parmi(0, std::size(commandes) - 1);
    std::string texte;
    while (texte.size() < longueur) {
        texte += octets_au_hasard(hasard, 20);
        texte += commandes[parmi(hasard)];
    }
    texte.resize(longueur);
    return texte;
}

void ouvrir_sans_tampon(std::FILE* flux)
{
    if (flux == nullptr)
        std::abort();
    std::setvbuf(flux, nullptr, _IONBF, 0);
}

std::string de_fichier_a_fichier(const fs::path& dossier, const std::string& entree, sens s,
                                 const noyau& n)
{
    ecrire(dossier / "entree", entree);
    std::FILE* f = std::fopen((dossier / "entree").c_str(), "rb");
    std::FILE* g = std::fopen((dossier / "sortie").c_str(), "wb");
    ouvrir_sans_tampon(f);
    ouvrir_sans_tampon(g);
    convertir_par_blocs(f, g, s, taille_bloc_par_defaut, n);
    EXPECT_FALSE(std::ferror(f) || std::ferror(g));
    std::fclose(f);
    EXPECT_EQ(std::fclose(g), 0);
    return lire(dossier / "sortie");
}

// The input written into one pipe by a thread, the output read from another
// by a second thread, as a shell's pipeline would; in pieces of at most
// `morceau` bytes, with a pause for the reader between them, where that is
// not 0, so that most reads end short of a block.
std::string de_tube_a_tube(const std::string& entree, sens s, const noyau& n,
                           std::size_t morceau = 0)
{
    int amont[2];
    int aval[2];
    if (pipe(amont) != 0 || pipe(aval) != 0)
        std::abort();
    std::thread ecrivain([&] {
        // A loop that stops reading too soon fails the comparison: the
        // writes that follow fail with EPIPE, and SIGPIPE is held.
        sigset_t tube_ferme;
        sigemptyset(&tube_ferme);
        sigaddset(&tube_ferme, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &tube_ferme, nullptr);
        std::mt19937 hasard(static_cast<std::mt19937::result_type>(entree.size()));
        std::uniform_int_distribution<std::size_t> longueur(1, morceau == 0 ? 1 : morceau);
        for (std::size_t fait = 0; fait < entree.size();) {
            const std::size_t n = morceau == 0 ? entree.size() - fait
                                               : std::min(longueur(hasard), entree.size() - fait);
            const ssize_t ecrits = write(amont[1], entree.data() + fait, n);
            if (ecrits <= 0)
                break;
            fait += static_cast<std::size_t>(ecrits);
            if (morceau != 0)
                std::this_thread::yield();
        }
        close(amont[1]);
    });
    std::string sortie;
    std::thread lecteur([&] {
        char tampon[4096];
        for (ssize_t lus; (lus = read(aval[0], tampon, sizeof tampon)) > 0;)
            sortie.append(tampon, static_cast<std::size_t>(lus));
        close(aval[0]);
    });
    std::FILE* f = fdopen(amont[0], "rb");
    std::FILE* g = fdopen(aval[1], "wb");
    ouvrir_sans_tampon(f);
    ouvrir_sans_tampon(g);
    convertir_par_blocs(f, g, s, taille_bloc_par_defaut, n);
    EXPECT_FALSE(std::ferror(f) || std::ferror(g));
    std::fclose(f);
    EXPECT_EQ(std::fclose(g), 0);
    ecrivain.join();
    lecteur.join();
    return sortie;
}

TEST(Filtre, PipesGiveTheBytesOfAFileOnEveryKernelForEveryConversion)
{
    const fs::path dossier = creer_dossier();
    std::mt19937 hasard(20261225);
    // Sizes about a block and a chunk of output, where a file of known size
    // and a pipe are read and sized differently.
    for (const std::size_t taille :
         {std::size_t{0}, std::size_t{1}, std::size_t{4097}, taille_bloc_par_defaut - 1,
          taille_bloc_par_defaut, taille_bloc_par_defaut + 1, std::size_t{600000}}) {
        const std::string entree = entree_au_hasard(hasard, taille);
        for (const noyau& n : noyaux_disponibles())
            for (const sens s : les_six_sens) {
                SCOPED_TRACE(std::string(n.nom) + ", " + std::to_string(taille) + " bytes, from "
                             + std::to_string(static_cast<int>(s.lu)) + " to "
                             + std::to_string(static_cast<int>(s.ecrit)));
                EXPECT_EQ(de_tube_a_tube(entree, s, n),
                          de_fichier_a_fichier(dossier, entree, s, n));
            }
    }
    fs::remove_all(dossier);
}

// A pipe fed a few bytes at a time, as a terminal or `tail -f` feeds it:
// each read ends short of a block, and what is written after each adds up
// to the bytes of a file, for every conversion on every kernel.
TEST(Filtre, APipeFedInPiecesGivesTheBytesOfAFile)
{
    const fs::path dossier = creer_dossier();
    std::mt19937 hasard(20270104);
    for (const std::size_t morceau : {std::size_t{1}, std::size_t{7}, std::size_t{300}}) {
        const std::string entree = entree_au_hasard(hasard, 20000);
        for (const noyau& n : noyaux_disponibles())
            for (const sens s : les_six_sens) {
                SCOPED_TRACE(std::string(n.nom) + ", pieces of up to " + std::to_string(morceau)
                             + " bytes, from " + std::to_string(static_cast<int>(s.lu)) + " to "
                             + std::to_string(static_cast<int>(s.ecrit)));
                EXPECT_EQ(de_tube_a_tube(entree, s, n, morceau),
                          de_fichier_a_fichier(dossier, entree, s, n));
            }
    }
    fs::remove_all(dossier);
}

// The pieces decoded one after the other as reads of a pipe that has no
// more after each (decider after each), then the end of the input: what
// came out after each piece, and at the end.
std::vector<std::string> decoder_par_morceaux(decodeur_tex& d,
                                              const std::vector<std::string>& morceaux)
{
    std::size_t plus_long = 0;
    for (const std::string& m : morceaux)
        plus_long = std::max(plus_long, m.size());
    std::vector<unsigned char> entree(portee_commande + plus_long + marge_lecture);
    std::vector<unsigned char> sortie(2 * portee_commande + plus_long + marge_ecriture);
    unsigned char* const bloc = entree.data() + portee_commande;
    std::vector<std::string> sorties;
    for (std::size_t i = 0; i <= morceaux.size(); ++i) {
        const bool dernier = i == morceaux.size();
        const std::size_t lus = dernier ? 0 : morceaux[i].size();
        if (!dernier)
            std::memcpy(bloc, morceaux[i].data(), lus);
        unsigned char* o = d.decoder(bloc, lus, dernier, sortie.data());
        if (!dernier)
            o = d.decider(o);
        sorties.emplace_back(reinterpret_cast<const char*>(sortie.data()),
                             static_cast<std::size_t>(o - sortie.data()));
    }
    return sorties;
}

std::string joindre(const std::vector<std::string>& morceaux)
{
    std::string tout;
    for (const std::string& m : morceaux)
        tout += m;
    return tout;
}

// Where the input has no more for now, the decoder writes every byte that
// what follows cannot change, and holds back only a command that it could
// (what comes out of each piece at once, into UTF-8 and into Latin-1).
TEST(Filtre, TheDecoderHoldsBackOnlyWhatMoreInputMayChange)
{
    struct cas {
        std::vector<std::string> morceaux;
        std::vector<std::string> utf8;  // after each piece, then at the end
    };
    const cas table[] = {
        {{"Caf\\'e ouvert\n"}, {"Caf\xC3\xA9 ouvert\n", ""}},
        {{"Caf\\'", "e\n"}, {"Caf", "\xC3\xA9\n", ""}},
        {{"{\\'e", "} et {\\pounds}\n"}, {"", "{\xC3\xA9} et {\xC2\xA3}\n", ""}},
        {{"\\pounds", "\n"}, {"", "\\pounds\n", ""}},
        {{"\\pounds", " 5\n"},
         {"",
          "\xC2\xA3"
          "5\n",
          ""}},
        {{"\\oe", "uvre\n"}, {"", "\\oeuvre\n", ""}},
        {{"a $", "$x$$ \\'e\n"}, {"a ", "$$x$$ \xC3\xA9\n", ""}},
        {{"a $x", "$ \\`a\n"}, {"a $x", "$ \xC3\xA0\n", ""}},
        {{"\\begin{verbatim}\\'e\n", "\\end{verbatim} \\'e\n"},
         {"\\begin{verbatim}\\'e\n", "\\end{verbatim} \xC3\xA9\n", ""}},
        {{"\\begin{verbatim}\\'e\n\\end{verb", "atim} \\'e\n"},
         {"\\begin{verbatim}\\'e\n", "\\end{verbatim} \xC3\xA9\n", ""}},
        {{"% note \\'e\n", "\\'e\n"}, {"% note \xC3\xA9\n", "\xC3\xA9\n", ""}},
        {{"%    \\beg", "in{macrocode}\n\\'e\n"}, {"", "%    \\begin{macrocode}\n\\'e\n", ""}},
        {{"\\detokenize{\\", "'e} \\'e\n"}, {"\\detokenize{", "\\'e} \xC3\xA9\n", ""}},
        {{"\\'"}, {"", "\\'"}},
        // What ends the arguments left as written, and a second argument.
        {{"\\newunicodechar{a}\\'e", " x\n"}, {"\\newunicodechar{a}\xC3\xA9", " x\n", ""}},
        {{"\\newunicodechar{a} {\\'e}", "\\'e\n"},
         {"\\newunicodechar{a} {\\'e}", "\xC3\xA9\n", ""}},
    };
    for (const cas& c : table) {
        SCOPED_TRACE(joindre(c.morceaux));
        for (const noyau& n : noyaux_disponibles()) {
            SCOPED_TRACE(n.nom);
            decodeur_tex d(codage::utf8, n.chercher, n.reperer, n.chercher_math);
            EXPECT_EQ(decoder_par_morceaux(d, c.morceaux), c.utf8);
        }
        decodeur_tex simple(codage::utf8, chercher_octet_par_octet);
        EXPECT_EQ(decoder_par_morceaux(simple, c.morceaux), c.utf8);
    }
}

// The whole input in one read that ends it, as a file of known size is
// read: nothing held back, nothing decided before the end.
std::string decoder_d_un_coup(decodeur_tex& d, const std::string& texte)
{
    std::vector<unsigned char> entree(portee_commande + texte.size() + marge_lecture);
    std::vector<unsigned char> sortie(portee_commande + texte.size() + marge_ecriture);
    std::memcpy(entree.data() + portee_commande, texte.data(), texte.size());
    const unsigned char* const o =
        d.decoder(entree.data() + portee_commande, texte.size(), true, sortie.data());
    return {reinterpret_cast<const char*>(sortie.data()),
            static_cast<std::size_t>(o - sortie.data())};
}

// Whatever the input and wherever the reads end, the pieces that come out
// add up to what one pass over the whole input writes.
TEST(Filtre, TheDecodersPiecesAddUpToTheWholeInput)
{
    // What changes how the bytes after it are read, among the forms.
    static const char* const bouts[] = {"\\'e",
                                        "\\'",
                                        "{\\'e}",
                                        "{",
                                        "}",
                                        "\\pounds",
                                        " ",
                                        "\n",
                                        "e",
                                        "$",
                                        "$$",
                                        "\\(",
                                        "\\)",
                                        "%",
                                        "%    \\begin{macrocode}\n",
                                        "%    \\end{macrocode}\n",
                                        "\\begin{verbatim}",
                                        "\\end{verbatim}",
                                        "\\begin {tabbing}",
                                        "\\end{tabbing}",
                                        "\\verb|",
                                        "|",
                                        "\\detokenize{",
                                        "\\oe",
                                        "\\c c",
                                        "\\^\\i",
                                        "\\\"{\\i}",
                                        "\\\\",
                                        "\\i",
                                        "\\a'",
                                        "\\[",
                                        "\\]",
                                        "\\begin{equation}",
                                        "\\end{equation}",
                                        "\\mintinline[x]{python}|",
                                        "\\verb*+",
                                        "+",
                                        "\r",
                                        "\t",
                                        "\\a`",
                                        "\\c{c}",
                                        "{\\i}",
                                        "\\S",
                                        "#1",
                                        "*",
                                        "[",
                                        "H",
                                        "node",
                                        ">",
                                        ")",
                                        "{{\\'e}}",
                                        "\\index{",
                                        "\\DeclareUnicodeCharacter{00E9}{",
                                        "\\newunicodechar{",
                                        "\n\n",
                                        "\\pt"};
    // Verbatim-like environments, the code of a .dtx file, a brace that
    // \detokenize takes as it stands, groups after math and after the last
    // parameter, and words one letter short of the list's.
    static const char* const autres_bouts[] = {"\\begin{spverbatim}",
                                               "\\end{spverbatim}",
                                               "\\begin{lstlisting}",
                                               "\\end{lstlisting}",
                                               "\\begin{filecontents*}",
                                               "\\end{filecontents*}",
                                               "\n%    \\begin{macrocode*}\n",
                                               "\n%    \\end{macrocode*}\n",
                                               "\\detokenize{\\}",
                                               "\\}",
                                               "\\{",
                                               "$x${\\'e}",
                                               "#9",
                                               "<2>",
                                               "]",
                                               "nod",
                                               "chil",
                                               "coordinat",
                                               "truec",
                                               "12",
                                               "\\DeclareInputText{233}{",
                                               "\\index{a}{",
                                               "{\\pounds}",
                                               "{\\S}",
                                               "{}",
                                               "\\relax"};
    // The escapers' plain text, up to the first brace or command that stays,
    // which ends it: where {\pounds} and {\S} lose their braces.
    static const char* const texte_simple[] = {"e",    " ", ".",  "\n",      "{\\pounds}", "{\\S}",
                                               "\\'e", "}", "{}", "\\relax", "{x}"};
    std::mt19937 hasard(20270103);
    std::uniform_int_distribution<std::size_t> longueur(0, 24);
    // Pieces long enough for the fast path.
    std::uniform_int_distribution<std::size_t> longue(0, 300);
    const std::size_t nombre_de_bouts = std::size(bouts) + std::size(autres_bouts);
    std::uniform_int_distribution<std::size_t> parmi(0, nombre_de_bouts - 1);
    std::uniform_int_distribution<std::size_t> en_tete(0, 5);
    std::uniform_int_distribution<std::size_t> parmi_simples(0, std::size(texte_simple) - 1);
    for (int essai = 0; essai < 4000; ++essai) {
        std::string texte;
        for (std::size_t k = essai % 2 == 0 ? 0 : en_tete(hasard); k > 0; --k)
            texte += texte_simple[parmi_simples(hasard)];
        while (texte.size() < 400) {
            const std::size_t i = parmi(hasard);
            texte += i < std::size(bouts) ? bouts[i] : autres_bouts[i - std::size(bouts)];
        }
        std::vector<std::string> morceaux;
        for (std::size_t p = 0; p < texte.size();) {
            const std::size_t n =
                std::min(essai % 4 == 3 ? longue(hasard) : longueur(hasard), texte.size() - p);
            morceaux.push_back(texte.substr(p, n));
            p += n;
        }
        for (const codage ecrit : {codage::utf8, codage::latin1})
            for (const noyau& n : noyaux_disponibles()) {
                decodeur_tex d_un_coup(ecrit, n.chercher, n.reperer, n.chercher_math);
                decodeur_tex entier(ecrit, n.chercher, n.reperer, n.chercher_math);
                decodeur_tex par_morceaux(ecrit, n.chercher, n.reperer, n.chercher_math);
                const std::string attendu = decoder_d_un_coup(d_un_coup, texte);
                ASSERT_EQ(joindre(decoder_par_morceaux(entier, {texte})), attendu)
                    << n.nom << ", essai " << essai << ", the whole in one piece";
                ASSERT_EQ(joindre(decoder_par_morceaux(par_morceaux, morceaux)), attendu)
                    << n.nom << ", essai " << essai;
            }
    }
}

}  // namespace
