// The two unescapers on in-memory streams: a table of forms and what each
// tool makes of them, through the second reader (lecture_simple.h), the
// plain one-byte loop and the block loop of every kernel with blocks of
// several sizes; the search for the next byte against the byte loop; random
// TeX through every kernel and block split, against the byte loop and
// against the second reader;
// every word of vocabulaire_tex and those one byte away from it; the masks
// of the fast path and every kernel's first stage against their byte loops;
// and the way back from each escaper.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "accents.h"
#include "hasard.h"
#include "lecture_simple.h"
#include "lettres_tex.h"
#include "memoire.h"
#include "reperage.h"
#include "vocabulaire_tex.h"

using namespace std::string_literals;

namespace {

struct cas {
    const char* nom;
    std::string entree;
    std::string utf8;               // what unicode-unescaper writes
    std::string latin1 = "(utf8)";  // what latin-unescaper writes, if not utf8 narrowed
};

// UTF-8 of the characters 80 to FF narrowed to their Latin-1 bytes.
std::string en_latin1(const std::string& utf8)
{
    std::string sortie;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto octet = static_cast<unsigned char>(utf8[i]);
        if (est_octet_de_tete(octet) && i + 1 < utf8.size()) {
            sortie += static_cast<char>((octet & 0x03) << 6 | (utf8[++i] & 0x3F));
            continue;
        }
        sortie += utf8[i];
    }
    return sortie;
}

const std::size_t tailles_de_bloc[] = {1, 2, 3, 5, 7, 64, 127, 128, 129, 200};

void verifier(const std::vector<cas>& table)
{
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        const std::string latin1 = c.latin1 == "(utf8)" ? en_latin1(c.utf8) : c.latin1;
        for (const auto& [s, attendu] :
             {std::pair{tex_vers_utf8, c.utf8}, {tex_vers_latin1, latin1}}) {
            SCOPED_TRACE(s.ecrit == codage::utf8 ? "to UTF-8" : "to Latin-1");
            EXPECT_EQ(lecture_simple::lire(c.entree, s.ecrit == codage::latin1), attendu)
                << "the second reader";
            EXPECT_EQ(un_a_un(s, c.entree), attendu);
            // Followed by more text, the case lies where the kernels' fast
            // path reaches it.
            const std::string allonge = c.entree + "\n" + std::string(200, 'x');
            const std::string attendu_allonge = un_a_un(s, allonge);
            for (const noyau& n : noyaux_disponibles()) {
                EXPECT_EQ(par_blocs(s, allonge, taille_bloc_par_defaut, n), attendu_allonge)
                    << n.nom << ", followed by more text";
                EXPECT_EQ(par_blocs(s, c.entree, taille_bloc_par_defaut, n), attendu) << n.nom;
                for (std::size_t taille : tailles_de_bloc)
                    EXPECT_EQ(par_blocs(s, c.entree, taille, n), attendu)
                        << n.nom << ", blocks of " << taille;
            }
        }
    }
}

// clang-format off
TEST(Unescapers, DecodeTheEscapersFormsAndTheirCapitals)
{
    verifier({
        {"the fifteen", "{\\pounds}{\\S}\\`a\\^a\\c c\\`e\\'e\\^e\\\"e\\^\\i \\\"\\i \\^o\\`u\\^u\\\"u",
         "\xC2\xA3\xC2\xA7\xC3\xA0\xC3\xA2\xC3\xA7\xC3\xA8\xC3\xA9\xC3\xAA\xC3\xAB\xC3\xAE\xC3\xAF"
         "\xC3\xB4\xC3\xB9\xC3\xBB\xC3\xBC"},
        {"the thirteen capitals", "\\`A\\^A\\c C\\`E\\'E\\^E\\\"E\\^I\\\"I\\^O\\`U\\^U\\\"U",
         "\xC3\x80\xC3\x82\xC3\x87\xC3\x88\xC3\x89\xC3\x8A\xC3\x8B\xC3\x8E\xC3\x8F\xC3\x94\xC3\x99"
         "\xC3\x9B\xC3\x9C"},
        {"inside words", "caf\\'e na\\\"\\i f gar\\c con", "caf\xC3\xA9 na\xC3\xAF" "f gar\xC3\xA7on"},
        {"i before a space, a tab, a line end and the end", "bonsa\\\"\\i{} vert\\^\\i{}\t\\\"\\i{}\n\\^\\i{}\r\\\"\\i{}",
         "bonsa\xC3\xAF vert\xC3\xAE\t\xC3\xAF\n\xC3\xAE\r\xC3\xAF"},
        {"the closing space is skipped once", "\\^\\i le \\\"\\i %", "\xC3\xAEle \xC3\xAF%"},
        {"oe and OE into UTF-8 only", "c\\oe ur \\OE{}il {\\oe}", "c\xC5\x93ur \xC5\x92il {\xC5\x93}",
         "c\\oe ur \\OE{}il {\\oe}"},
        {"other text is copied", "Text, TeX: $x$ & #_~ \\ and \n\r\n\t\0\xC3\xA9\xE9\xFF"s,
         "Text, TeX: $x$ & #_~ \\ and \n\r\n\t\0\xC3\xA9\xE9\xFF"s, "Text, TeX: $x$ & #_~ \\ and \n\r\n\t\0\xC3\xA9\xE9\xFF"s},
    });
}

TEST(Unescapers, DecodeTheHandWrittenForms)
{
    verifier({
        {"braced letters", "\\'{e}\\`{a}\\^{o}\\\"{u}\\c{c}\\c{C}\\^{I}", "\xC3\xA9\xC3\xA0\xC3\xB4\xC3\xBC\xC3\xA7\xC3\x87\xC3\x8E"},
        {"blanks before the argument", "\\' e\\`\ta\\^  {o}\\c c\\c  {c}", "\xC3\xA9\xC3\xA0\xC3\xB4\xC3\xA7\xC3\xA7"},
        {"i in every form", "\\^i\\\"i\\^\\i\\\"\\i\\^{\\i}\\\"{\\i }\\^{i}\\^ \\i", "\xC3\xAE\xC3\xAF\xC3\xAE\xC3\xAF\xC3\xAE\xC3\xAF\xC3\xAE\xC3\xAE"},
        {"words and the blanks after them", "\\pounds 5, \\pounds  5, \\pounds5, \\pounds{}5, \\S 3, \\S{} 3, \\pounds",
         "\xC2\xA3" "5, \xC2\xA3" "5, \xC2\xA3" "5, \xC2\xA3" "5, \xC2\xA7" "3, \xC2\xA7 3, \xC2\xA3"},
        {"a word before a comment", "\\pounds %x\n\\S%\n", "\xC2\xA3%x\n\xC2\xA7%\n"},
    });
}

// clang-format on

// A character in UTF-8, or as its Latin-1 byte; empty where Latin-1 lacks it.
std::string ecrit(char32_t code, bool latin1)
{
    if (latin1)
        return code < 0x100 ? std::string(1, static_cast<char>(code)) : std::string();
    if (code < 0x80)
        return std::string(1, static_cast<char>(code));
    if (code < 0x800)
        return {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    return {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
}

// The spellings of a row of the table of the letters, each with what comes
// before and after the form once decoded: alone, its letter braced, with
// blanks, and in braces inside a word.
std::vector<std::pair<std::string, std::pair<std::string, std::string>>>
orthographes(const forme_lettre& l)
{
    if (l.accent.empty()) {
        const std::string mot = "\\" + std::string(l.lettre);
        return {{mot + "{}", {"", ""}}, {mot + " x", {"", "x"}}, {"x{" + mot + "}y", {"x", "y"}}};
    }
    const bool symbole = l.accent.size() == 1 && !est_lettre_ascii(l.accent[0]);
    const bool sans_point = l.lettre.size() == 2;
    const std::string accent = "\\" + std::string(l.accent);
    const std::string lettre = std::string(l.lettre) + (sans_point ? "{}" : "");
    const std::string seule = accent + (symbole || sans_point ? "" : " ") + lettre;
    return {{seule, {"", ""}},
            {accent + "{" + std::string(l.lettre) + "}", {"", ""}},
            {accent + " \t " + lettre, {"", ""}},
            {"x{" + seule + "}y", {"x", "y"}}};
}

TEST(Unescapers, DecodeEveryLetterOfLaTeXsTableInEverySpelling)
{
    std::vector<cas> table;
    std::vector<std::string> noms;
    noms.reserve(std::size(lettres_tex));
    for (const forme_lettre& l : lettres_tex) {
        std::string entree, utf8, latin1;
        for (const auto& [forme, autour] : orthographes(l)) {
            const std::string sep = entree.empty() ? "" : " | ";
            entree += sep + forme;
            utf8 += sep + autour.first + ecrit(l.code, false) + autour.second;
            latin1 +=
                sep + (l.code < 0x100 ? autour.first + ecrit(l.code, true) + autour.second : forme);
        }
        noms.push_back(entree);
        table.push_back({noms.back().c_str(), entree, utf8, latin1});
    }
    verifier(table);
}

// clang-format off
TEST(Unescapers, DecodeTheNamesOfABibliography)
{
    verifier({
        {"names", "G{\\\"o}del, {\\AA}ngstr{\\\"o}m, \\AE sop, Mu\\~noz, {\\L}ukasiewicz, Erd\\H{o}s, Dvo\\v{r}\\'ak",
         "G\xC3\xB6" "del, \xC3\x85ngstr\xC3\xB6m, \xC3\x86sop, Mu\xC3\xB1oz, \xC5\x81ukasiewicz, Erd\xC5\x91s, Dvo\xC5\x99\xC3\xA1k",
         "G\xF6" "del, \xC5ngstr\xF6m, \xC6sop, Mu\xF1oz, {\\L}ukasiewicz, Erd\\H{o}s, Dvo\\v{r}\xE1k"},
        {"i and j with or without their dot", "\\'i \\'\\i{} \\u i \\^j \\^\\j{} \\v\\j{} \\i{} \\j{} \\k i",
         "\xC3\xAD \xC3\xAD \xC4\xAD \xC4\xB5 \xC4\xB5 \xC7\xB0 \\i{} \\j{} \xC4\xAF",
         "\xED \xED \\u i \\^j \\^\\j{} \\v\\j{} \\i{} \\j{} \\k i"},
        {"an accent word glued to its letter is another word", "\\vc \\Ho \\dh{} \\dj{} \\ae{}",
         "\\vc \\Ho \xC3\xB0 \xC4\x91 \xC3\xA6", "\\vc \\Ho \xF0 \\dj{} \xE6"},
        {"words before @, a letter in a package's code", "\\l@french \\o@x \\ae@ \\pounds@ \\c@page \\ss{}",
         "\\l@french \\o@x \\ae@ \\pounds@ \\c@page \xC3\x9F"},
        {"i and j alone, a loop's variables", "\\foreach \\i in {1,2} {\\node at (\\i,\\j) {};}",
         "\\foreach \\i in {1,2} {\\node at (\\i,\\j) {};}"},
        {"three bytes in UTF-8", "\\d h \\.y \\d{s}", "\xE1\xB8\xA5 \xE1\xBA\x8F \xE1\xB9\xA3",
         "\\d h \\.y \\d{s}"},
    });
}

TEST(Unescapers, LeaveWhatTeXReadsOtherwise)
{
    verifier({
        {"other commands", "\\poundsign \\Sigma \\it \\ciao \\Sx \\oex \\cc \\ile \\^\\ile \\^\\it",
         "\\poundsign \\Sigma \\it \\ciao \\Sx \\oex \\cc \\ile \\^\\ile \\^\\it"},
        {"accents on what LaTeX has no letter for",
         "\\^x \\'{ab} \\'{ e} \\^{} \\.i \\t{oo} \\k{} \\v{} \\H x \\r{x} \\b b \\d{}",
         "\\^x \\'{ab} \\'{ e} \\^{} \\.i \\t{oo} \\k{} \\v{} \\H x \\r{x} \\b b \\d{}"},
        {"a line break then a quote", "\\\\'e \\\\\\'e \\\\[2pt]", "\\\\'e \\\\\xC3\xA9 \\\\[2pt]"},
        {"control symbols", "\\%\\'e \\{\\'e\\} \\ \\'e", "\\%\xC3\xA9 \\{\xC3\xA9\\} \\ \xC3\xA9"},
        {"a word before a line end", "\\^\\i\nle \\pounds \n5 \\S\r\n \\c\nc \\oe\t\n",
         "\\^\\i\nle \\pounds \n5 \\S\r\n \\c\nc \\oe\t\n"},
        {"a line end between accent and letter", "\\'\ne \\' \ne", "\\'\ne \\' \ne"},
        {"a byte past ASCII after a word", "\\pounds\xC3\xA9 \\^\\i\xE9 \\pounds \xC3\xA9",
         "\\pounds\xC3\xA9 \\^\\i\xE9 \xC2\xA3\xC3\xA9", "\\pounds\xC3\xA9 \\^\\i\xE9 \xA3\xC3\xA9"},
        {"a form right after a command word", "\\noindent\\'Etant \\noindent \\'Etant \\relax{}\\'e",
         "\\noindent\\'Etant \\noindent \xC3\x89tant \\relax{}\xC3\xA9"},
        {"blanks past the reach of a command", "\\'" + std::string(200, ' ') + "e \\pounds" + std::string(130, ' ') + "5",
         "\\'" + std::string(200, ' ') + "e \\pounds" + std::string(130, ' ') + "5"},
        {"a backslash or a brace at the end", "\\'e\\", "\xC3\xA9\\"},
        {"a brace at the end", "\\'e{", "\xC3\xA9{"},
        {"an accent at the end", "e\\'", "e\\'"},
    });
}

TEST(Unescapers, DropOnlyTheBracesThatOnlyDelimit)
{
    verifier({
        {"between letters", "H{\\'e}l{\\`e}ne Fran{\\c{c}}ois {\\pounds}5 {\\S}3 {\\^\\i}le {\\^{\\i}}le {\\pounds }5 {\\\"\\i{}}",
         "H\xC3\xA9l\xC3\xA8ne Fran\xC3\xA7ois \xC2\xA3" "5 \xC2\xA7" "3 \xC3\xAEle \xC3\xAEle \xC2\xA3" "5 {\xC3\xAF}"},
        {"after plain text and forms", "[1]{\\pounds} (x){\\S} *{\\'e}^{\\'e}_{\\'e}#{\\'e}\\'e{\\'e}{\\S}{\\S}",
         "[1]\xC2\xA3 (x)\xC2\xA7 *{\xC3\xA9}^{\xC3\xA9}_{\xC3\xA9}#{\xC3\xA9}\xC3\xA9{\xC3\xA9}{\xC2\xA7}{\xC2\xA7}"},
        {"a command's argument", "\\textbf{\\'e} \\textbf {\\'e} \\textbf\n{\\'e} \\foo%x\n{\\'e} \\\\{\\'e}",
         "\\textbf{\xC3\xA9} \\textbf {\xC3\xA9} \\textbf\n{\xC3\xA9} \\foo%x\n{\xC3\xA9} \\\\{\xC3\xA9}"},
        {"after an accent that stays and its star, or its letter", "\\' *{\\'e} \\'x{\\'e}", "\\' *{\xC3\xA9} \\'x{\xC3\xA9}"},
        {"a second argument", "\\frac{a}{\\'e} \\newcommand{\\x}{\\'e} x} {\\'e}",
         "\\frac{a}{\xC3\xA9} \\newcommand{\\x}{\xC3\xA9} x} {\xC3\xA9}"},
        {"after an optional argument, a star, parameters", "\\section[x]{\\S} \\makebox[2cm]{\\'e} \\section*{\\S} \\def\\x#1#2{\\'e}",
         "\\section[x]{\xC2\xA7} \\makebox[2cm]{\xC3\xA9} \\section*{\xC2\xA7} \\def\\x#1#2{\xC3\xA9}"},
        {"optional argument with a form in it", "\\section[\\'Etude]{\\'E}", "\\section[\xC3\x89tude]{\xC3\x89}"},
        {"brackets after text", "\\foo[a]\\'e x[b]{\\'e}", "\\foo[a]\xC3\xA9 x[b]{\xC3\xA9}"},
        {"a group of more", "{ \\'e}{\\'e }{\\'e\\'e}{{\\'e}}", "{ \xC3\xA9}{\xC3\xA9 }{\xC3\xA9\xC3\xA9}{{\\'e}}"},
        {"oe into Latin-1 keeps its braces", "{\\oe}uvre", "\xC5\x93uvre", "{\\oe}uvre"},
    });
}

TEST(Unescapers, LeaveVerbatimTextAndDecodeComments)
{
    verifier({
        {"verb", "\\verb|\\'e {\\'e}|\\'e \\verb*+\\'e+\\'e \\Verb!\\'e!\\'e \\Verb*!\\'e!\\'e \\verb \\'e \\'e",
         "\\verb|\\'e {\\'e}|\xC3\xA9 \\verb*+\\'e+\xC3\xA9 \\Verb!\\'e!\xC3\xA9 \\Verb*!\\'e!\xC3\xA9 \\verb \\'e \xC3\xA9"},
        {"verb to the line end", "\\verb|\\'e\n\\'e \\verb\n\\'e \\verb|\\'e\r\\'e", "\\verb|\\'e\n\xC3\xA9 \\verb\n\xC3\xA9 \\verb|\\'e\r\xC3\xA9"},
        {"inline listings and paths", "\\lstinline|\\'e| \\url{\\'e} \\path{\\'e}\\'e",
         "\\lstinline|\\'e| \\url{\\'e} \\path{\\'e}\xC3\xA9"},
        {"fancyvrb's \\Verb after a star and options", "\\Verb[formatcom={\\color[rgb]{1,0,0}}]|\\'e|\\'e \\Verb*[x]+\\'e+\\'e \\Verb*|\\'e|\\'e \\Verb[x}]|\\'e|",
         "\\Verb[formatcom={\\color[rgb]{1,0,0}}]|\\'e|\xC3\xA9 \\Verb*[x]+\\'e+\xC3\xA9 \\Verb*|\\'e|\xC3\xA9 \\Verb[x}]|\xC3\xA9|"},
        {"inline listings after options, whose brackets braces may hold",
         "\\lstinline[language={[LaTeX]TeX}]|\\'e|\\'e \\lstinline [a]!\\'e!\\'e \\lstinline[\\}]|\\'e|\\'e \\lstinline[a}]|\\'e| \\lstinline[a\n|\\'e|",
         "\\lstinline[language={[LaTeX]TeX}]|\\'e|\xC3\xA9 \\lstinline [a]!\\'e!\xC3\xA9 \\lstinline[\\}]|\\'e|\xC3\xA9 \\lstinline[a}]|\xC3\xA9| \\lstinline[a\n|\xC3\xA9|"},
        {"the verbatim environments",
         "\\begin{verbatim}\\'e\\end{verbatim}\\'e\\begin{verbatim*}\\'e\\end{verbatim}\\'e\\end{verbatim*}"
         "\\begin{Verbatim}\\'e\\end{Verbatim}\\begin{lstlisting}\\'e\\end{lstlisting}"
         "\\begin{minted}{tex}\\'e\\end{minted}\\begin{comment}\\'e\\end{comment}\\'e",
         "\\begin{verbatim}\\'e\\end{verbatim}\xC3\xA9\\begin{verbatim*}\\'e\\end{verbatim}\\'e\\end{verbatim*}"
         "\\begin{Verbatim}\\'e\\end{Verbatim}\\begin{lstlisting}\\'e\\end{lstlisting}"
         "\\begin{minted}{tex}\\'e\\end{minted}\\begin{comment}\\'e\\end{comment}\xC3\xA9"},
        {"blanks and line ends before the name", "\\begin {verbatim}\\'e\\end {verbatim}\\'e\\end{verbatim}\\'e\\begin\r\n{verbatim}\\'e",
         "\\begin {verbatim}\\'e\\end {verbatim}\\'e\\end{verbatim}\xC3\xA9\\begin\r\n{verbatim}\\'e"},
        {"other environments are text", "\\begin{center}\\'e\\end{center}", "\\begin{center}\xC3\xA9\\end{center}"},
        {"a comment is decoded and starts nothing",
         "% \\'e \\verb|\\'e| \\begin{verbatim} {\\'e}\n\\'e %\\begin{tabbing}\r\\'e",
         "% \xC3\xA9 \\verb|\xC3\xA9| \\begin{verbatim} {\xC3\xA9}\n\xC3\xA9 %\\begin{tabbing}\r\xC3\xA9"},
        {"a comment ends at its line end, a backslash before it or not", "%\\\n\\verb|\\'e| %\\\r\\verb|\\'e| %\r\\verb|\\'e|",
         "%\\\n\\verb|\\'e| %\\\r\\verb|\\'e| %\r\\verb|\\'e|"},
        {"a percent sign that is not a comment", "\\%\\verb|\\'e| 100\\% \\begin{verbatim}\\'e\\end{verbatim}",
         "\\%\\verb|\\'e| 100\\% \\begin{verbatim}\\'e\\end{verbatim}"},
        {"a comment inside verbatim is text", "\\begin{verbatim}%\n\\'e\\end{verbatim}%\\'e", "\\begin{verbatim}%\n\\'e\\end{verbatim}%\xC3\xA9"},
    });
}

TEST(Unescapers, LeaveMathAsItStands)
{
    verifier({
        {"dollars", "$10\\pounds$ $x_{\\pounds}$\\'e $$\\'e{\\S}$$\\'e $a$$\\'e$\\'e",
         "$10\\pounds$ $x_{\\pounds}$\xC3\xA9 $$\\'e{\\S}$$\xC3\xA9 $a$$\\'e$\xC3\xA9"},
        {"brackets and parentheses", "\\(\\'e\\)\\'e \\[{\\'e}\\]\\'e \\\\(\\'e \\\\[2pt]\\'e \\)\\'e \\]\\'e",
         "\\(\\'e\\)\xC3\xA9 \\[{\\'e}\\]\xC3\xA9 \\\\(\xC3\xA9 \\\\[2pt]\xC3\xA9 \\)\xC3\xA9 \\]\xC3\xA9"},
        {"an escaped dollar opens and ends nothing", "\\$\\'e $a\\$\\'e\\\\$\\'e $\\$$\\'e",
         "\\$\xC3\xA9 $a\\$\\'e\\\\$\xC3\xA9 $\\$$\xC3\xA9"},
        {"only the closing of its kind ends it", "$$\\hbox{$\\'e$}\\'e$$\\'e \\(\\]$\\'e\\)\\'e \\[\\)\\'e\\]\\'e",
         "$$\\hbox{$\\'e$}\\'e$$\xC3\xA9 \\(\\]$\\'e\\)\xC3\xA9 \\[\\)\\'e\\]\xC3\xA9"},
        {"the environments, starred or not",
         "\\begin{equation}\\'e\\end{equation}\\'e\\begin{align*}\\'e\\end{align}\\'e\\end{align*}\\'e"
         "\\begin{gather}\\'e\\end{gather}\\begin{multline*}\\'e\\end{multline*}\\begin{flalign}\\'e\\end{flalign}"
         "\\begin{alignat}{2}\\'e\\end{alignat}\\begin{eqnarray*}\\'e\\end{eqnarray*}\\begin{math}\\'e\\end{math}"
         "\\begin{displaymath}\\'e\\end{displaymath}\\'e\\begin{xalignat}{2}\\'e\\end{xalignat}"
         "\\begin{xxalignat*}{2}\\'e\\end{xxalignat*}",
         "\\begin{equation}\\'e\\end{equation}\xC3\xA9\\begin{align*}\\'e\\end{align}\\'e\\end{align*}\xC3\xA9"
         "\\begin{gather}\\'e\\end{gather}\\begin{multline*}\\'e\\end{multline*}\\begin{flalign}\\'e\\end{flalign}"
         "\\begin{alignat}{2}\\'e\\end{alignat}\\begin{eqnarray*}\\'e\\end{eqnarray*}\\begin{math}\\'e\\end{math}"
         "\\begin{displaymath}\\'e\\end{displaymath}\xC3\xA9\\begin{xalignat}{2}\\'e\\end{xalignat}"
         "\\begin{xxalignat*}{2}\\'e\\end{xxalignat*}"},
        {"an environment inside, and blanks before the name", "\\begin {equation}\\begin{split}\\'e\\end{split}\\'e\\end\n {equation}\\'e",
         "\\begin {equation}\\begin{split}\\'e\\end{split}\\'e\\end\n {equation}\xC3\xA9"},
        {"other environments are text", "\\begin{aligned}\\'e\\end{aligned} \\begin{equations}\\'e", "\\begin{aligned}\xC3\xA9\\end{aligned} \\begin{equations}\xC3\xA9"},
        {"a comment in math is decoded and ends nothing", "$a%$\\'e\n\\'e$\\'e \\[%\\]\r\\]\\'e",
         "$a%$\xC3\xA9\n\\'e$\xC3\xA9 \\[%\\]\r\\]\xC3\xA9"},
        {"a dollar in a comment, verbatim or \\verb opens nothing",
         "%$\n\\'e \\verb|$|\\'e \\begin{verbatim}$\\end{verbatim}\\'e \\url{$}\\'e \\detokenize{$}\\'e",
         "%$\n\xC3\xA9 \\verb|$|\xC3\xA9 \\begin{verbatim}$\\end{verbatim}\xC3\xA9 \\url{$}\xC3\xA9 \\detokenize{$}\xC3\xA9"},
        {"a dollar at the end", "\\'e$", "\xC3\xA9$"},
    });
}

TEST(Unescapers, LeaveEveryVerbatimLikeEnvironment)
{
    const char* const environnements[] = {
        "verbatim",   "verbatim*",   "Verbatim",   "BVerbatim*",   "LVerbatim",     "SaveVerbatim",
        "VerbatimOut", "spverbatim", "boxedverbatim", "listing",    "listing*",      "lstlisting",
        "tcblisting", "minted",      "comment",    "comment*",     "filecontents", "filecontents*"};
    std::vector<cas> table;
    for (const char* e : environnements) {
        const std::string debut = "\\begin{"s + e + "}", fin = "\\end{"s + e + "}";
        table.push_back({e, debut + "{x}\\'e{\\'e}\\end{x}" + fin + "\\'e",
                         debut + "{x}\\'e{\\'e}\\end{x}" + fin + "\xC3\xA9"});
    }
    table.push_back({"other names are text", "\\begin{listings}\\'e\\begin{Verb}\\'e\\begin{mintedx}\\'e\\end{listings}",
                     "\\begin{listings}\xC3\xA9\\begin{Verb}\xC3\xA9\\begin{mintedx}\xC3\xA9\\end{listings}"});
    verifier(table);
}

TEST(Unescapers, LeaveTheCodeOfADtxFile)
{
    verifier({
        {"macrocode", "% Caf\\'e\n%    \\begin{macrocode}\n\\newcommand\\cafe{Caf\\'e}%\\'e\n%    \\end{macrocode}\n% Caf\\'e",
         "% Caf\xC3\xA9\n%    \\begin{macrocode}\n\\newcommand\\cafe{Caf\\'e}%\\'e\n%    \\end{macrocode}\n% Caf\xC3\xA9"},
        {"macrocode* and CR", "%    \\begin{macrocode*}\r\\'e\r%    \\end{macrocode}\r\\'e\r%    \\end{macrocode*}\r\n\\'e",
         "%    \\begin{macrocode*}\r\\'e\r%    \\end{macrocode}\r\\'e\r%    \\end{macrocode*}\r\n\xC3\xA9"},
        {"its end starts a line", "%    \\begin{macrocode}\nx%    \\end{macrocode}\n\\'e\n%    \\end{macrocode}\\'e",
         "%    \\begin{macrocode}\nx%    \\end{macrocode}\n\\'e\n%    \\end{macrocode}\xC3\xA9"},
        {"not code: inside a line, or not four spaces", "x%    \\begin{macrocode}\n\\'e\n%   \\begin{macrocode}\n\\'e\n%     \\begin{macrocode}\n\\'e",
         "x%    \\begin{macrocode}\n\xC3\xA9\n%   \\begin{macrocode}\n\xC3\xA9\n%     \\begin{macrocode}\n\xC3\xA9"},
        {"a plain environment of that name is text", "\\begin{macrocode}\\'e\\end{macrocode}", "\\begin{macrocode}\xC3\xA9\\end{macrocode}"},
    });
}

TEST(Unescapers, LeaveMintinlineAndDetokenize)
{
    verifier({
        {"mintinline", "\\mintinline{latex}|\\'e|\\'e \\mintinline{tex}{\\'e}\\'e \\mintinline [fontsize=\\small]{tex}+\\'e+\\'e",
         "\\mintinline{latex}|\\'e|\xC3\xA9 \\mintinline{tex}{\\'e}\xC3\xA9 \\mintinline [fontsize=\\small]{tex}+\\'e+\xC3\xA9"},
        {"mintinline to the line end, or without a language", "\\mintinline{tex}|\\'e\n\\'e \\mintinline|\\'e|",
         "\\mintinline{tex}|\\'e\n\xC3\xA9 \\mintinline|\xC3\xA9|"},
        {"detokenize", "\\texttt{\\detokenize{\\'e}}\\'e \\detokenize {a{\\'e}b}\\'e \\detokenize\n{\\}\\'e}\\'e",
         "\\texttt{\\detokenize{\\'e}}\xC3\xA9 \\detokenize {a{\\'e}b}\xC3\xA9 \\detokenize\n{\\}\\'e}\xC3\xA9"},
        {"detokenize and a comment", "\\detokenize{%}\n\\'e}\\'e", "\\detokenize{%}\n\\'e}\xC3\xA9"},
        {"detokenize without a brace", "\\detokenize x\\'e \\detokenizex{\\'e}", "\\detokenize x\xC3\xA9 \\detokenizex{\xC3\xA9}"},
    });
}

TEST(Unescapers, KeepTheTabsOfTabbing)
{
    verifier({
        {"tabs stay, \\a accents are decoded",
         "\\'e\\begin{tabbing}Lyon\\'e \\`a \\a'e \\a`a \\a' {E} \\^o \\\"e \\c c {\\'e}\\end{tabbing}\\'e \\a'e",
         "\xC3\xA9\\begin{tabbing}Lyon\\'e \\`a \xC3\xA9 \xC3\xA0 \xC3\x89 \xC3\xB4 \xC3\xAB \xC3\xA7 {\\'e}\\end{tabbing}\xC3\xA9 \\a'e"},
        {"\\= sets a tab too, and \\a= is the macron",
         "\\=o\\begin{tabbing}\\=o \\a=o \\a={o} \\~o \\.z\\end{tabbing}\\=o",
         "\xC5\x8D\\begin{tabbing}\\=o \xC5\x8D \xC5\x8D \xC3\xB5 \xC5\xBC\\end{tabbing}\xC5\x8D",
         "\\=o\\begin{tabbing}\\=o \\a=o \\a={o} \xF5 \\.z\\end{tabbing}\\=o"},
    });
}

TEST(Unescapers, KeepTheBracesOfAGroupThatMayBeAnArgument)
{
    verifier({
        {"inside a word, or starting one", "H{\\'e}l{\\`e}ne Andr{\\'e} Gide, la {\\'E}cole, l'{\\'E}t{\\'e} ; 1{\\`e}re",
         "H\xC3\xA9l\xC3\xA8ne Andr\xC3\xA9 Gide, la \xC3\x89" "cole, l'\xC3\x89t\xC3\xA9 ; 1\xC3\xA8re"},
        {"at the start, before a letter or not", "{\\'E}cole {\\'E}", "\xC3\x89" "cole {\xC3\x89}"},
        {"a word or digits right after a command, which may be its arguments",
         "\\item H{\\'e}l{\\`e}ne \\fB x\\'ey{\\'e} \\fB1{\\'e}t \\fB 12 x{\\'e} \\textbf{x} y{\\'e}",
         "\\item H{\xC3\xA9}l{\xC3\xA8}ne \\fB x\xC3\xA9y{\xC3\xA9} \\fB1{\xC3\xA9}t \\fB 12 x\xC3\xA9 \\textbf{x} y{\xC3\xA9}"},
        {"beamer's overlays", "Voil\\only<2>{\\`a} le \\alert<1>{\\'E}t{\\'e}, <2>{\\'e}t",
         "Voil\\only<2>{\xC3\xA0} le \\alert<1>{\xC3\x89}t{\xC3\xA9}, <2>{\xC3\xA9}t"},
        {"TikZ's nodes and paths", "\\draw (0,0) node[above] {\\'E} -- (1,0) node {\\'E}; node{\\'E}t child {\\'e} (a){\\'e}t",
         "\\draw (0,0) node[above] {\xC3\x89} -- (1,0) node {\xC3\x89}; node{\xC3\x89}t child {\xC3\xA9} (a){\xC3\xA9}t"},
        {"the words of the list, any case, and words one letter away",
         ". nod{\\'e} . nodes{\\'e} . Node{\\'e} . NODE {\\'e}t . chil{\\'e} . coordinat{\\'e} . coordinates{\\'e} . graphs{\\'e}",
         ". nod\xC3\xA9 . nodes\xC3\xA9 . Node{\xC3\xA9} . NODE {\xC3\xA9}t . chil\xC3\xA9 . coordinat\xC3\xA9 . coordinates{\xC3\xA9} . graphs\xC3\xA9"},
        {"units, which end a box's size", "\\hbox to 3cm{\\'e} to 2truept{\\'e} 1em{\\'e}t . c{\\'e} . true{\\'e} . truecc{\\'e} . truecx{\\'e}",
         "\\hbox to 3cm{\xC3\xA9} to 2truept{\xC3\xA9} 1em{\xC3\xA9}t . c\xC3\xA9 . true\xC3\xA9 . truecc{\xC3\xA9} . truecx\xC3\xA9"},
        {"after a brace, a sign, an item", "{{\\'e}x} . a={\\'e}t . a,{\\'e}t . a&{\\'e}t . a*{\\'e}t . a/{\\'e}t . -{\\'E}t . ({\\'E}t",
         "{{\xC3\xA9}x} . a={\xC3\xA9}t . a,\xC3\xA9t . a&{\xC3\xA9}t . a*{\xC3\xA9}t . a/{\xC3\xA9}t . -\xC3\x89t . (\xC3\x89t"},
        {"after `]`, `)`, `>` and `#`, and the word after them", ". x]{\\'e}t . x)y{\\'e} . x> y{\\'e} . #1{\\'e}t . #9x{\\'e} . x] y z{\\'e}",
         ". x]{\xC3\xA9}t . x)y{\xC3\xA9} . x> y{\xC3\xA9} . #1{\xC3\xA9}t . #9x\xC3\xA9 . x] y z\xC3\xA9"},
        {"after math", "\\(x\\){\\'E}t \\(x\\)x{\\'e} \\[x\\]x{\\'e} \\begin{equation}x\\end{equation}x{\\'e} $x${\\'E}t $x$x{\\'e} $$x$$x{\\'e}",
         "\\(x\\){\xC3\x89}t \\(x\\)x{\xC3\xA9} \\[x\\]x{\xC3\xA9} \\begin{equation}x\\end{equation}x{\xC3\xA9} $x${\xC3\x89}t $x$x\xC3\xA9 $$x$$x\xC3\xA9"},
        {"parameters", "\\def\\x#1#2#3#4#5#6#7#8#9{\\'e} \\def\\y#9 x{\\'e}", "\\def\\x#1#2#3#4#5#6#7#8#9{\xC3\xA9} \\def\\y#9 x{\xC3\xA9}"},
        {"the rest of a package's name, with @, _ or :", "\\def\\fr@prep{\\`a} \\fr@prep {\\`a}t \\l_mon_tl{\\`a} \\use:n{\\'E}t \\fr@\\'ex{\\'e} }a_b{\\'e} . a_b{\\'e} . a:{\\'E}t . a@{\\'e}t . \\fr x@{\\'e} \\fr x @{\\'e}t",
         "\\def\\fr@prep{\xC3\xA0} \\fr@prep {\xC3\xA0}t \\l_mon_tl{\xC3\xA0} \\use:n{\xC3\x89}t \\fr@\xC3\xA9x{\xC3\xA9} }a_b{\xC3\xA9} . a_b\xC3\xA9 . a:\xC3\x89t . a@{\xC3\xA9}t . \\fr x@{\xC3\xA9} \\fr x @{\xC3\xA9}t"},
        {"xparse's O and G, before a blank or a brace and before a letter",
         "{O{\\`a} m} {G{\\'e}} . O{\\`u} . G{\\'e}t . o{\\`u} . Oo{\\'e} . xO{\\'e}",
         "{O{\xC3\xA0} m} {G{\xC3\xA9}} . O{\xC3\xB9} . G\xC3\xA9t . o\xC3\xB9 . Oo\xC3\xA9 . xO\xC3\xA9"},
        {"an array preamble's `!`, and the other punctuation", "r!{\\`a}l r?{\\'e}t r;{\\'e}t", "r!{\xC3\xA0}l r?\xC3\xA9t r;\xC3\xA9t"},
        {"after verbatim text and comments", "\\verb|x|{\\'E}t \\verb|x|y{\\'e} . Andr%\n{\\'e} . no%\nde{\\'e} . x %\n{\\'E}t",
         "\\verb|x|{\xC3\x89}t \\verb|x|y{\xC3\xA9} . Andr%\n\xC3\xA9 . no%\nde{\xC3\xA9} . x %\n\xC3\x89t"},
        {"a group that is the whole of a group stays as written", "\\lstset{literate={\xC3\xA9}{{\\'e}}1 {\xC3\xA8}{{\\`e}}1} {{\\'e} } {%\n{\\'e}}",
         "\\lstset{literate={\xC3\xA9}{{\\'e}}1 {\xC3\xA8}{{\\`e}}1} {{\xC3\xA9} } {%\n{\\'e}}",
         "\\lstset{literate={\xC3\xA9}{{\\'e}}1 {\xC3\xA8}{{\\`e}}1} {{\xE9} } {%\n{\\'e}}"},
    });
}

TEST(Unescapers, DropTheBracesOfTheEscapersPoundsAndSectionInTheirPlainText)
{
    verifier({
        {"anywhere before TeX starts", "a]{\\pounds} x>{\\S} #{\\S} %{\\pounds}\n(x){\\pounds}5",
         "a]\xC2\xA3 x>\xC2\xA7 #\xC2\xA7 %\xC2\xA3\n(x)\xC2\xA3" "5"},
        {"not after a command", "\\relax a]{\\pounds} x {\\S}", "\\relax a]{\xC2\xA3} x {\xC2\xA7}"},
        {"not after a brace or math", "{x} a]{\\pounds}", "{x} a]{\xC2\xA3}"},
        {"not after math", "$x$ a]{\\pounds}", "$x$ a]{\xC2\xA3}"},
        {"not after a command in a comment", "%\\relax\n a]{\\pounds}", "%\\relax\n a]{\xC2\xA3}"},
        {"other groups follow the rule", "a]{\\'e}t", "a]{\xC3\xA9}t"},
    });
}

TEST(Unescapers, LeaveWhatDefinesOrSortsACharacterAsWritten)
{
    verifier({
        {"definitions", "\\DeclareUnicodeCharacter{0153}{\\oe}\\'e \\newunicodechar{\xC3\xA9}{\\'e}\\'e \\DeclareInputText{233}{\\'e}\\'e",
         "\\DeclareUnicodeCharacter{0153}{\\oe}\xC3\xA9 \\newunicodechar{\xC3\xA9}{\\'e}\xC3\xA9 \\DeclareInputText{233}{\\'e}\xC3\xA9",
         "\\DeclareUnicodeCharacter{0153}{\\oe}\xE9 \\newunicodechar{\xC3\xA9}{\\'e}\xE9 \\DeclareInputText{233}{\\'e}\xE9"},
        {"blanks, line ends and comments between the arguments", "\\newunicodechar {\xC5\x93}\n  %{\\'e}\n {\\oe{\\'e}}\\'e",
         "\\newunicodechar {\xC5\x93}\n  %{\xC3\xA9}\n {\\oe{\\'e}}\xC3\xA9", "\\newunicodechar {\xC5\x93}\n  %{\xE9}\n {\\oe{\\'e}}\xE9"},
        {"escaped braces inside", "\\newunicodechar{\\}}{\\{\\'e}\\'e", "\\newunicodechar{\\}}{\\{\\'e}\xC3\xA9"},
        {"a missing argument", "\\newunicodechar{x} y{\\'e} \\newunicodechar x{\\'e}", "\\newunicodechar{x} y{\xC3\xA9} \\newunicodechar x{\xC3\xA9}"},
        {"index entries, and what follows them", "\\index{\\'ecole}\\'e \\index{ecole@\\'ecole}{\\'e}t \\index {\\^\\i le}",
         "\\index{\\'ecole}\xC3\xA9 \\index{ecole@\\'ecole}{\xC3\xA9}t \\index {\\^\\i le}"},
        {"other names are commands", "\\indexx{\\'e} \\newunicodechars{\\'e} \\Index{\\'e}",
         "\\indexx{\xC3\xA9} \\newunicodechars{\xC3\xA9} \\Index{\xC3\xA9}"},
        {"in a comment nothing is opened", "%\\index{\\'e}\n", "%\\index{\xC3\xA9}\n"},
        {"a line of text is no empty line", "\\index{a\nb\n\\'e}\\'e", "\\index{a\nb\n\\'e}\xC3\xA9"},
        {"a percent sign stands for itself in them", "\\index{a%}\\'e}\\'e", "\\index{a%}\xC3\xA9}\xC3\xA9"},
        {"an empty line ends them", "\\index{|\\frquote{x}|\n\\'e\n \t\n\\'e \\newunicodechar{a}{\\'e\n\n\\'e",
         "\\index{|\\frquote{x}|\n\\'e\n \t\n\xC3\xA9 \\newunicodechar{a}{\\'e\n\n\xC3\xA9"},
        {"a CR and its LF are one line end, and an escaped one none", "\\index{a\r\n\\'e\r\n\r\n\\'e \\index{a\r\r\\'e \\index{\\\n\n\\'e",
         "\\index{a\r\n\\'e\r\n\r\n\xC3\xA9 \\index{a\r\r\xC3\xA9 \\index{\\\n\n\\'e"},
        {"the name a definition gives, and its body decoded", "\\renewcommand{\\o}{\\'e} \\newcommand {\\AA}[1]{\\ss}",
         "\\renewcommand{\\o}{\xC3\xA9} \\newcommand {\\AA}[1]{\xC3\x9F}", "\\renewcommand{\\o}{\xE9} \\newcommand {\\AA}[1]{\xDF}"},
        {"LaTeX's and xparse's definitions", "\\providecommand{\\l}{} \\DeclareRobustCommand{\\aa}{} \\NewDocumentCommand{\\ae}{m}{} "
         "\\RenewDocumentCommand{\\ss}{}{} \\ProvideDocumentCommand{\\O}{}{} \\DeclareDocumentCommand{\\L}{}{}",
         "\\providecommand{\\l}{} \\DeclareRobustCommand{\\aa}{} \\NewDocumentCommand{\\ae}{m}{} "
         "\\RenewDocumentCommand{\\ss}{}{} \\ProvideDocumentCommand{\\O}{}{} \\DeclareDocumentCommand{\\L}{}{}"},
        {"a font encoding's commands", "\\DeclareTextCommand{\\o}{T1}{x} \\DeclareTextCommandDefault{\\l}{y} "
         "\\DeclareTextSymbol{\\ss}{T1}{255} \\DeclareTextComposite{\\aa}{T1}{a}{229}",
         "\\DeclareTextCommand{\\o}{T1}{x} \\DeclareTextCommandDefault{\\l}{y} "
         "\\DeclareTextSymbol{\\ss}{T1}{255} \\DeclareTextComposite{\\aa}{T1}{a}{229}"},
        {"after a star, and the body decoded", "\\newcommand*{\\o}{\\'e} \\renewcommand *\n{\\ss}{} \\CheckCommand*{\\ae}{}",
         "\\newcommand*{\\o}{\xC3\xA9} \\renewcommand *\n{\\ss}{} \\CheckCommand*{\\ae}{}", "\\newcommand*{\\o}{\xE9} \\renewcommand *\n{\\ss}{} \\CheckCommand*{\\ae}{}"},
        {"what makes robust, checks or describes a command", "\\MakeRobust{\\o} \\robustify{\\l} \\CheckCommand{\\o}{} "
         "\\SpecialUsageIndex{\\ae} \\DescribeMacro{\\ae}",
         "\\MakeRobust{\\o} \\robustify{\\l} \\CheckCommand{\\o}{} \\SpecialUsageIndex{\\ae} \\DescribeMacro{\\ae}"},
        {"a name unbraced, and what follows it decoded", "\\DescribeMacro\\ae \\'e \\newcommand\\o{\\ss} \\MakeRobust \\L\\'e",
         "\\DescribeMacro\\ae \xC3\xA9 \\newcommand\\o{\xC3\x9F} \\MakeRobust \\L\xC3\xA9",
         "\\DescribeMacro\\ae \xE9 \\newcommand\\o{\xDF} \\MakeRobust \\L\xE9"},
    });
}


TEST(Unescapers, ReadWhatFollowsACommandThatStays)
{
    verifier({
        {"an accent right after", "\\fB\\'Etant \\fB \\'e \\-\\'e \\;em\\'e \\&\\'e \\ \\'e",
         "\\fB\\'Etant \\fB \xC3\xA9 \\-\xC3\xA9 \\;em\xC3\xA9 \\&\xC3\xA9 \\ \xC3\xA9"},
        {"a group right after, or after blanks or a star", "\\fB{\\'e} \\-{\\'e} \\fI {\\'e} \\- *{\\'e} \\fR*{\\'e} \\fP\n{\\'e}",
         "\\fB{\xC3\xA9} \\-{\xC3\xA9} \\fI {\xC3\xA9} \\- *{\xC3\xA9} \\fR*{\xC3\xA9} \\fP\n{\xC3\xA9}"},
        {"a group after text", "\\fB1{\\'e} \\-x {\\'e} \\fR#1{\\'e}", "\\fB1{\xC3\xA9} \\-x {\xC3\xA9} \\fR#1{\xC3\xA9}"},
        {"commands that look alike", "\\fe\\'e \\se{\\'e} \\Sx\\'e \\sx\\'e \\\\-\\'e \\\\fB\\'e",
         "\\fe\\'e \\se{\xC3\xA9} \\Sx\\'e \\sx\\'e \\\\-\xC3\xA9 \\\\fB\xC3\xA9"},
    });
}
// clang-format on

TEST(Unescapers, PassOverTheCommandsThatStayAtEveryPlaceOfAWindow)
{
    // Each piece after every number of bytes up to two windows, so that
    // its commands fall at each place of a window and across its end, and
    // at the end of the input, where the fast path stops. In the last one a
    // group sets the windows off their usual places, so that one of them
    // holds a command past the limit of the fast path in a block of 256
    // bytes, and the blanks after the command cross the block's end.
    // clang-format off
    const std::string pieces[] = {
        "\\fB\\'e",    "\\fBold\\'e", "\\-\\'e",      "\\fB{\\'e}",
        "\\fB {\\'e}", "\\- *{\\'e}", "\\fR#1{\\'e}", "\\;em\\fP\\&{\\'e}",
        "\\\\-{\\'e}", "\\fB",        "\\-",          "\\fB1 [\\'e]",
        "{" + std::string(120, 'x') + "\\fB" + std::string(124, ' ') + "*{\\'e}"};
    // clang-format on
    for (sens s : {tex_vers_utf8, tex_vers_latin1})
        for (const std::string& piece : pieces)
            for (std::size_t avant = 0; avant < 130; ++avant)
                for (std::size_t apres : {0, 200}) {
                    const std::string entree =
                        std::string(avant, 'x') + piece + std::string(apres, 'y');
                    const std::string attendu = un_a_un(s, entree);
                    for (const noyau& n : noyaux_disponibles())
                        for (std::size_t taille : {64, 191, 256, 65536})
                            ASSERT_EQ(par_blocs(s, entree, taille, n), attendu)
                                << n.nom << ", blocks of " << taille << ", input " << entree;
                }
}

// TeX made of the pieces that steer the decoder, with runs of blanks around
// the reach of a command.
std::string tex_au_hasard(std::mt19937& hasard, std::size_t longueur)
{
    static const char* const pieces[] = {"\\'",
                                         "\\`",
                                         "\\^",
                                         "\\\"",
                                         "\\c",
                                         "\\i",
                                         "\\pounds",
                                         "\\S",
                                         "\\oe",
                                         "\\OE",
                                         "\\a",
                                         "\\\\",
                                         "\\%",
                                         "\\verb",
                                         "*",
                                         "|",
                                         "\\begin{verbatim}",
                                         "\\end{verbatim}",
                                         "\\begin{tabbing}",
                                         "\\end{tabbing}",
                                         "\\begin",
                                         "{verbatim}",
                                         "\\textbf",
                                         "\\fB",
                                         "\\-",
                                         "\\(",
                                         "\\&",
                                         "\\ ",
                                         "\\x",
                                         "e",
                                         "E",
                                         "c",
                                         "i",
                                         "a",
                                         "u",
                                         "'",
                                         "`",
                                         "{",
                                         "}",
                                         "{}",
                                         "[",
                                         "]",
                                         "#1",
                                         " ",
                                         "\t",
                                         "\n",
                                         "\r",
                                         "%",
                                         "\xC3\xA9",
                                         "\xE9",
                                         "5"};
    std::uniform_int_distribution<std::size_t> parmi(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> de(0, 30);
    std::string texte;
    while (texte.size() < longueur) {
        const int tirage = de(hasard);
        if (tirage == 0)
            texte.append(static_cast<std::size_t>(100 + de(hasard)), ' ');
        else if (tirage == 1)
            texte.append(static_cast<std::size_t>(de(hasard) * 7), 'x');
        else if (tirage < 5)
            texte += piece_de_la_table(hasard);
        else if (tirage == 5)
            texte += piece_du_vocabulaire(hasard);
        else
            texte += pieces[parmi(hasard)];
    }
    return texte;
}

TEST(Unescapers, EveryKernelAndBlockSplitWritesWhatTheByteLoopWrites)
{
    std::mt19937 hasard(22);
    for (int essai = 0; essai < 300; ++essai) {
        const std::string entree = tex_au_hasard(hasard, 50 + static_cast<std::size_t>(essai) * 3);
        for (sens s : {tex_vers_utf8, tex_vers_latin1}) {
            const std::string attendu = un_a_un(s, entree);
            for (const noyau& n : noyaux_disponibles())
                for (std::size_t taille : {1, 13, 64, 65536})
                    ASSERT_EQ(par_blocs(s, entree, taille, n), attendu)
                        << n.nom << ", blocks of " << taille << ", input " << entree;
        }
    }
}

TEST(Unescapers, WriteWhatTheSecondReaderReads)
{
    std::mt19937 hasard(26);
    for (int essai = 0; essai < 400; ++essai) {
        const std::string entree = tex_dense(hasard, 20 + static_cast<std::size_t>(essai) * 5);
        for (sens s : {tex_vers_utf8, tex_vers_latin1}) {
            const std::string attendu = lecture_simple::lire(entree, s.ecrit == codage::latin1);
            ASSERT_EQ(un_a_un(s, entree), attendu) << "the byte loop, input " << entree;
            for (const noyau& n : noyaux_disponibles())
                for (std::size_t taille : {1, 3, 64, 127, 128, 129, 256, 65536})
                    ASSERT_EQ(par_blocs(s, entree, taille, n), attendu)
                        << n.nom << ", blocks of " << taille << ", input " << entree;
        }
    }
}

// TeX around groups of one form: what may stand before them (a brace, `>`,
// `]`, `)`, words, blanks, commands, math and its ends, parameters up to
// #9, the words after which a group is an argument and words one letter
// away from them, the signs of packages' names, `!`, xparse's O and G),
// and what changes how the text around them is read (verbatim-like
// environments, filecontents, macrocode*, \detokenize and \}, the commands
// whose arguments stay as written, literate's groups).
std::string groupes_au_hasard(std::mt19937& hasard, std::size_t longueur)
{
    // clang-format off
    static const char* const pieces[] = {
        "{\\'e}", "{\\'E}", "{\\`a}", "{\\pounds}", "{\\S}", "{\\oe}", "{\\c c}", "{\\^\\i}",
        "{\\\"\\i{}}", "{{\\'e}}", "\\'e", "\\c c", "\\pounds{}", "{", "}", ">", "<2>", "]", "[",
        ")", "(", "=", ",", ".", "'", "-", "&", "#", "#1", "#9", "#1#2#3#4#5#6#7#8#9", " ", " ",
        "\t", "\n", "\r\n", "\n\n", "%\n", "% x{\\'e}\n", "node", "nod", "nodes", "Node", "cm",
        "c", "truecm", "true", "in", "i", "coordinates", "coordinate", "coordinat", "child",
        "chil", "pic", "pi", "graph", "Andr", "e", "x", "y", "3", "12", "\xC3\xA9", "\xE9",
        "\\textbf", "\\only", "\\foo ", "\\relax", "\\\\", "\\-", "\\@", "\\(", "\\)", "\\[",
        "\\]", "$", "$$", "\\begin{equation}", "\\end{equation}", "\\begin{verbatim}",
        "\\end{verbatim}", "\\begin{spverbatim}", "\\end{spverbatim}", "\\begin{filecontents*}",
        "\\end{filecontents*}", "\\begin{filecontents}", "\\end{filecontents}",
        "\\begin{Verbatim}", "\\end{Verbatim}", "\\begin{minted}{tex}", "\\end{minted}",
        "\n%    \\begin{macrocode*}\n", "\n%    \\end{macrocode*}\n", "\\detokenize{", "\\}",
        "\\{", "\\index", "\\newunicodechar", "\\DeclareUnicodeCharacter", "\\DeclareInputText",
        "\\renewcommand", "\\DeclareTextSymbol", "\\DescribeMacro", "*", "\\o", "\\ss", "\\indexx", "literate=", "\\verb|", "|", "@", "_", ":", "!", "\\fr@", "_tl", ":n", "O", "G", "Oo"};
    // clang-format on
    std::uniform_int_distribution<std::size_t> parmi(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> de(0, 40);
    std::string texte;
    while (texte.size() < longueur) {
        const int tirage = de(hasard);
        if (tirage == 0)
            texte.append(static_cast<std::size_t>(100 + de(hasard)), ' ');
        else if (tirage == 1)
            texte.append(static_cast<std::size_t>(de(hasard) * 3), 'x');
        else if (tirage == 2)
            texte += piece_du_vocabulaire(hasard);
        else
            texte += pieces[parmi(hasard)];
    }
    return texte;
}

TEST(Unescapers, WriteWhatTheSecondReaderReadsAroundGroups)
{
    std::mt19937 hasard(34);
    for (int essai = 0; essai < 4000; ++essai) {
        const std::string entree =
            groupes_au_hasard(hasard, 10 + static_cast<std::size_t>(essai % 300) * 2);
        for (sens s : {tex_vers_utf8, tex_vers_latin1}) {
            const std::string attendu = lecture_simple::lire(entree, s.ecrit == codage::latin1);
            ASSERT_EQ(un_a_un(s, entree), attendu) << "the byte loop, input " << entree;
            for (const noyau& n : noyaux_disponibles())
                for (std::size_t taille : {1, 3, 64, 129, 65536})
                    ASSERT_EQ(par_blocs(s, entree, taille, n), attendu)
                        << n.nom << ", blocks of " << taille << ", input " << entree;
        }
    }
}

// Each piece after 0 to 139 bytes and before 0, 60 or 300, so that it falls
// at every place of the first windows and of the last bytes the fast path
// takes: the byte loop, and every kernel in blocks of every size, write what
// the second reader reads.
template <typename Morceaux>
void lire_a_chaque_place(const Morceaux& pieces)
{
    for (const std::string& piece : pieces)
        for (std::size_t avant = 0; avant < 140; ++avant)
            for (std::size_t apres : {std::size_t{0}, std::size_t{60}, std::size_t{300}}) {
                const std::string entree =
                    std::string(avant, 'x') + piece + std::string(apres, 'y');
                for (sens s : {tex_vers_utf8, tex_vers_latin1}) {
                    const std::string attendu =
                        lecture_simple::lire(entree, s.ecrit == codage::latin1);
                    ASSERT_EQ(un_a_un(s, entree), attendu) << "the byte loop, input " << entree;
                    for (const noyau& n : noyaux_disponibles())
                        for (std::size_t taille : {1, 64, 65536})
                            ASSERT_EQ(par_blocs(s, entree, taille, n), attendu)
                                << n.nom << ", blocks of " << taille << ", input " << entree;
                }
            }
}

TEST(Unescapers, ReadBracesAndCommandsThatStayAtEveryPlaceOfAWindow)
{
    // Braces that stay and commands that stay before what reads what they
    // leave, each piece at every place of the first windows and of the last
    // bytes the fast path takes.
    const std::string pieces[] = {
        "\\foo{\\'e}", "{x}\\'e", "{{\\'e}}", "{ {\\'e}", "\\foo{x{\\'e}", "\\relax{}\\'e",
        "\\foo[{]{\\'e}]", "{\\foo}{\\'e}", "{%\n{\\'e}", "\\foo{%x\n{\\'e}", "{ab\\'e", "{\\c c",
        "{\\x \\'e", "\\foo{}[x]{\\'e}", "{\\\\{\\'e}",
        // The words of the list, and others that start as they do.
        "\\pounds{}\\'e", "{\\pounds}", "\\pa\\'e", "\\po{\\'e}", "\\path|\\'e|\\'e", "\\S{}\\'e",
        "\\Sx\\'e", "\\oe{} \\'e", "\\Oe\\'e", "\\OE{}\\'e", "\\oE\\'e", "\\c c\\c{c}", "\\co\\'e",
        "\\ca{\\'e}", "\\a'e", "\\ab\\'e", "\\begin{tabbing}\\a'e\\'e\\end{tabbing}\\'e",
        "\\be\\'e", "\\bx\\'e", "\\end{x}\\'e", "\\en\\'e", "\\em\\'e", "\\verb|\\'e|\\'e",
        "\\Verb+\\'e+", "\\ve\\'e", "\\Ve\\'e", "\\lstinline!\\'e!", "\\ls\\'e", "\\la{\\'e}",
        "\\url{\\'e}\\'e", "\\ur\\'e", "\\us\\'e", "\\mintinline{c}|\\'e|", "\\mi\\'e", "\\mu\\'e",
        "\\detokenize{\\'e}\\'e", "\\de\\'e", "\\da\\'e", "\\[\\'e\\]\\'e",
        // Comments, with and without what counts in them.
        "}%\n{\\'e}", "\\foo%x]$%[\n{\\'e}", "\\foo %\r\n\\'e", "{x}% a \\'e\n{\\'e}",
        "\\foo[%]\n]{\\'e}", "\\foo[x%\n]{\\'e}", "\\foo% {\n\\'e", "%\\\n\\'e", "\\relax%\n\\'e",
        // Verbatim text of \\verb and its kin, ended by its delimiter or a line end.
        "\\verb|x|\\'e", "\\verb*|x|{\\'e}", "\\verb{\\'e}{\\'e}", "\\verb x\\'e x\\'e",
        "\\verb|x\n{\\'e}", "\\verb\n|\\'e|", "\\verb\r\\'e", "\\url*x*\\'e", "\\path\\x\\\\'e",
        "\\lstinline{|}\\'e", "%\\verb|\n\\'e|\\'e", "\\verbatim\\'e", "\\Verb$\\'e$[\\'e]",
        "\\lstinline[a={[b]c}]|\\'e|\\'e", "\\lstinline [\\}]!\\'e!", "\\lstinline[a}]|\\'e|",
        "\\Verb*[a[b]]|\\'e|\\'e",
        "\\verb|0123456789012345678901234567890123456789012345678901234567890123456789|\\'e",
        // A brace before a command that may or may not be a form.
        "{\\bf \\'e}", "{\\em{\\'e}}", "{\\pounds}{\\S}", "{\\oe}{\\OE}", "{\\c c}",
        "{\\'e}{\\^\\i}", "{\\x}{\\'e}", "{\\\\}{\\'e}", "{\\verb|x|}{\\'e}", "{\\a'e}",
        "{\\@{\\'e}}", "{\\poundsx}\\'e",
        // A brace or a command passed over, then a `}`: no longer the
        // escapers' plain text.
        "{}{\\pounds}", "\\relax}{\\S}", "{x}{\\S}",
        // The ends of environments, which only close tabbing.
        "\\begin{tabbing}\\'e\\end{table}\\'e\\end{tabbing}\\'e",
        "\\begin{tabbing}\\end {tabbing}\\'e",
        "\\begin{tabbing}\\end{tabbingx}\\'e\\end{tabbing*}\\'e\\end{tabbing}\\'e"};
    lire_a_chaque_place(pieces);
}

TEST(Unescapers, LeaveTheArgumentsOfDefinitionsAtEveryPlaceOfAWindow)
{
    // The arguments left as written, on one line and across lines, whole
    // or cut by an empty line, as the fast path passes over them or leaves
    // them to the general reader.
    const std::string pieces[] = {"\\index{\\'e}\\'e",
                                  "\\index{a{\\'e}b}{\\'e}",
                                  "\\index{\\}\\'e}\\'e",
                                  "\\index {\\'e}\\'e",
                                  "\\index{\\'e\n}\\'e",
                                  "\\index{\\'e\n\n}\\'e",
                                  "\\index{" + std::string(130, 'a') + "}\\'e",
                                  "\\newunicodechar{\\'e}{\\'e}\\'e",
                                  "\\newunicodechar{\\'e}x{\\'e}",
                                  "\\newunicodechar{\\'e} {\\'e}\\'e",
                                  "\\newunicodechar{\\'e}%\n{\\'e}\\'e",
                                  "\\DeclareUnicodeCharacter{0153}{\\oe}\\oe",
                                  "\\DeclareInputText{233}{\\'e}\\'e",
                                  "\\index",
                                  "\\index{"};
    lire_a_chaque_place(pieces);
}

TEST(Unescapers, EndCommentsAtTheirFirstLineEndAtEveryPlaceOfAWindow)
{
    // A comment's line end right after its `%`, a CR or an LF first, the
    // other after it or far away, and comments longer than a window, each
    // before math, which a comment would decode, at every place of the
    // first windows and of the last bytes the fast path takes.
    const std::string longue(70, 'z');
    const std::string pieces[] = {"%\n$\\'e$\n\\'e",
                                  "%\r$\\'e$\r\\'e",
                                  "%\r\n$\\'e$\\'e",
                                  "%\n\r$\\'e$\\'e",
                                  "% x\rx$\\'e$\n$\\'e$",
                                  "% x\nx$\\'e$\r$\\'e$",
                                  "%" + longue + "\n$\\'e$",
                                  "%" + longue + "\r$\\'e$" + longue + "\n$\\'e$",
                                  "%" + longue + "{\\'e}$" + longue + "\r$\\'e$",
                                  "%%\n%\r%[\n$]\\'e$"};
    lire_a_chaque_place(pieces);
}

TEST(Unescapers, EndMathAtEveryPlaceOfAWindow)
{
    // What may end math, and what only looks as if it may, after every
    // number of bytes of math up to two windows of the kernels' search in
    // math, which start where math opens, and before the end of the input
    // or of a block, where the fast path stops: the byte loop, and every
    // kernel in blocks of every size, write what the second reader reads.
    const std::string barres(70, '\\');
    const std::pair<std::string, std::string> pieces[] = {
        {"$", "\\$\\'e$\\'e"},
        {"$", "\\\\$\\'e"},
        {"$", "\\\\\\$\\'e$\\'e"},
        {"$", "\\%\\'e$\\'e"},
        {"$", "%$\n\\'e$\\'e"},
        {"$", "\\\\%$\r\\'e$\\'e"},
        {"$", "\\end{x}\\endgroup\\epsilon\\e\\E$\\'e"},
        {"$", barres + "$\\'e"},
        {"$", barres + "\\$\\'e$\\'e"},
        {"$", "\\alpha\\" + barres + "$\\'e$\\'e"},
        {"$$", "$\\'e\\$$\\'e$$\\'e"},
        {"\\[", "\\\\]\\'e\\)$\\'e\\]\\'e"},
        {"\\(", "\\\\)\\'e\\]\\e)\\'e\\)\\'e"},
        {"\\begin{equation}", "\\endgroup\\'e\\\\end{equation}\\'e\\end{x}$\\end {equation}\\'e"},
        {"\\begin{equation}", "\\end\\'e\\end{equation*}\\'e\\end{equation}\\'e"}};
    for (const auto& [ouverture, piece] : pieces)
        for (std::size_t avant = 0; avant < 140; ++avant)
            for (std::size_t apres : {std::size_t{0}, std::size_t{60}, std::size_t{300}}) {
                const std::string entree =
                    ouverture + std::string(avant, 'x') + piece + std::string(apres, 'y');
                for (sens s : {tex_vers_utf8, tex_vers_latin1}) {
                    const std::string attendu =
                        lecture_simple::lire(entree, s.ecrit == codage::latin1);
                    ASSERT_EQ(un_a_un(s, entree), attendu) << "the byte loop, input " << entree;
                    for (const noyau& n : noyaux_disponibles())
                        for (std::size_t taille : {1, 64, 191, 256, 65536})
                            ASSERT_EQ(par_blocs(s, entree, taille, n), attendu)
                                << n.nom << ", blocks of " << taille << ", input " << entree;
                }
            }
}

TEST(Unescapers, ReadTextMathAndTextAgainAtEveryPlaceOfAWindow)
{
    // Math, verbatim environments, tabbing and the code of a .dtx file,
    // opened in text after what stands before them, read on, and ended
    // before what reads what they leave, comments in math among them, and
    // what opens them in a comment, where it opens nothing: each piece at
    // every place of the first windows and of the last bytes the fast path
    // takes.
    const std::string longue(70, 'x');
    const std::string pieces[] = {
        // What opens math and what ends it, right before a form.
        "\\(\\)\\'e", "\\[\\]\\'e", "$$\\'e", "$$$$\\'e", "$x$$y$\\'e", "$$x$y$$\\'e",
        "\\begin{equation}\\end{equation}\\'e", "\\begin{align*}x\\end{align*}{\\'e}x",
        "\\begin {equation}\\'e\\end{equation}\\'e", "\\begin{equationx}\\'e",
        "\\(" + longue + "\\alpha\\)\\'e", "$" + longue + "\\$$\\'e",
        // What stands before it: commands and braces passed over, text, a
        // form, a bracket.
        "\\relax$x$\\'e", "{x}$\\'e$\\'e", "\\foo $a$ {\\'e}x", "a$b$\\'e", "\\'e$x$\\'e",
        "x{$\\'e$}{\\'e}", "\\foo[$]$]{\\'e}", "\\foo{$x$}{\\'e}", "\\foo\\[x\\]{\\'e}",
        "\\verb|$|\\'e$\\'e$\\'e", "\\index{$}\\'e$\\'e", "%$\n\\'e$\\'e$",
        // Comments in math, which end at their line end, with what counts
        // in them.
        "$x%\\'e\n\\'e$\\'e", "$x%{\\'e}\n$\\'e", "\\(%\n\\)\\'e", "$%\r\n$\\'e", "$x%\\\n$\\'e",
        "$%$\n$\\'e", "\\begin{equation}%\\end{equation}\n\\end{equation}\\'e",
        "$%" + longue + "\n%\\'e\r$\\'e", "$%\\relax\n$ {\\'e}x", "$%\\'e\n%\n$\\'e",
        // Verbatim environments and tabbing, opened in text.
        "\\begin{verbatim}\\'e\\end{verbatim}\\'e", "\\relax\\begin{verbatim}x\\end{verbatim}\\'e",
        "\\begin{verbatim}\\end{verbatim*}\\'e\\end{verbatim}{\\'e}x",
        "\\begin{verbatim}" + longue + "\\end {verbatim}\\end{verbatim}\\'e",
        "\\begin{lstlisting}$\\'e\\end{lstlisting}$\\'e$",
        "\\relax\\begin{tabbing}\\a'e\\end{tabbing}\\'e",
        "\\begin{tabbing}\\'e\\=\\a=e\\end{tabbing}\\'e", "\\end{tabbing}\\'e",
        // The code of a .dtx file, and the lines that only start as it
        // does.
        "\n%    \\begin{macrocode}\n\\'e\n%    \\end{macrocode}\n\\'e",
        "\r%    \\begin{macrocode*}\\'e%    \\end{macrocode*}\r%    \\end{macrocode*}{\\'e}x",
        "\n%    \\begin{macrocode}$\\'e$[%\n%    \\end{macrocode}\n\\'e",
        "}\n%    \\begin{macro}\n{\\'e}x", "\n%    \\begin{macrocodex}\\'e\n\\'e",
        "x%    \\begin{macrocode}\\'e\n\\'e",
        // What changes the mode in text, in a comment, where it changes
        // nothing.
        "%\\(\\'e\n\\'e", "%\\[\\'e\n$\\'e$", "%\\begin{equation}\\'e\n\\'e",
        "%\\begin{verbatim}\\'e\n\\'e", "%\\begin{tabbing}\n\\'e", "%\\verb|\\'e|\\'e\n\\'e",
        "%\\index{\\'e}\n\\'e", "%\\detokenize{\\'e}\\'e\n\\'e", "$%\\begin{verbatim}\n$\\'e",
        "$%\\)\\'e\n\\'e$\\'e", "%\\(" + longue + "\\'e\n\\'e"};
    lire_a_chaque_place(pieces);
}

TEST(Unescapers, TakeUpWhatABlockLeftOpenAtEveryPlaceOfAWindow)
{
    // Math, its comments, comments in text, in \detokenize and between the
    // arguments left as written, verbatim environments, tabbing and the
    // code of a .dtx file, long enough that blocks end inside them, each
    // after every number of bytes up to two windows: the next block takes
    // up the mode where the one before left it.
    const std::string longue(700, 'z');
    const std::string pieces[] = {"$" + longue + "\\'e$\\'e",
                                  "$" + longue + "%\\'e\n\\'e$\\'e",
                                  "$%" + longue + "\\'e\n$\\'e",
                                  "$%" + longue + "\n$\\'e",
                                  "%" + longue + "\\'e\n\\'e",
                                  "%" + longue + "\n{\\'e}x",
                                  "\\index{a%" + longue + "\n\\'e}\\'e",
                                  "\\detokenize{a%" + longue + "\n\\'e}\\'e",
                                  "\\newunicodechar{\\'e}%" + longue + "\n{\\'e}\\'e",
                                  "\\index{a" + longue + "\\'e}\\'e",
                                  "\\begin{verbatim}" + longue + "\\'e\\end{verbatim}\\'e",
                                  "\\begin{tabbing}" + longue + "\\'e\\end{tabbing}\\'e",
                                  "\n%    \\begin{macrocode}\n" + longue
                                      + "\\'e\n%    \\end{macrocode}\n\\'e"};
    for (const std::string& piece : pieces)
        for (std::size_t avant = 0; avant < 140; ++avant) {
            const std::string entree = std::string(avant, 'x') + piece + std::string(300, 'y');
            for (sens s : {tex_vers_utf8, tex_vers_latin1}) {
                const std::string attendu = lecture_simple::lire(entree, s.ecrit == codage::latin1);
                for (const noyau& n : noyaux_disponibles())
                    for (std::size_t taille : {200, 256, 333, 512})
                        ASSERT_EQ(par_blocs(s, entree, taille, n), attendu)
                            << n.nom << ", blocks of " << taille << ", input " << entree;
            }
        }
}

TEST(Unescapers, ReadWordsOneByteAwayFromTheListAtEveryPlaceOfAWindow)
{
    // Control words that are a word of the list but for one byte, the last,
    // the first or one between, or one byte longer or shorter; and the
    // names of environments after \begin and \end, with a star, with a
    // blank before them, empty, and ending right before the reach of a
    // command or right at it. Each piece at every place of the first
    // windows and of the last bytes the fast path takes.
    const std::string lettres(112, 'a');
    const std::string pieces[] = {
        "\\verc|\\'e|\\'e", "\\vexb|\\'e|\\'e", "\\werb|\\'e|\\'e", "\\Verc+\\'e+",
        "\\verbs|\\'e|\\'e", "\\ver|\\'e|\\'e", "\\begim{verbatim}\\'e", "\\bxgin{verbatim}\\'e",
        "\\beginn{verbatim}\\'e", "\\enf{tabbing}\\'e", "\\end{tabbing}\\'e", "\\ene\\'e",
        "\\poundt{}\\'e", "\\poun{}\\'e", "{\\pounde}\\'e", "\\oa{}\\'e", "\\OF{}\\'e", "\\Sa\\'e",
        "\\urm{\\'e}\\'e", "\\patg|\\'e|\\'e", "\\lstinlinf!\\'e!", "\\lstinlines!\\'e!",
        "\\mintinlinf{c}|\\'e|", "\\mintinlin{c}|\\'e|", "\\detokenizf{\\'e}\\'e",
        "\\detokeniz{\\'e}\\'e",
        // Environments.
        "\\begin{verbatim*}\\'e\\end{verbatim*}\\'e", "\\begin{verbatim}\\'e\\end{verbatim}\\'e",
        "\\begin {verbatim}\\'e\\end{verbatim}\\'e", "\\begin{}\\'e", "\\begin{x y}\\'e",
        "\\begin{equation}\\'e\\end{equation}\\'e", "\\begin{tabbing}\\'e\\end{tabbing}\\'e",
        "\\begin{tabbin}\\'e", "\\begin{verbatimx}\\'e\\end{verbatimx}\\'e",
        "\\begin{" + lettres + "verbatim}\\'e\\end{" + lettres + "verbatim}\\'e",
        "\\begin{" + lettres + "averbatim}\\'e\\end{" + lettres + "averbatim}\\'e"};
    lire_a_chaque_place(pieces);
}

TEST(Unescapers, ReadEveryWordOfTheListAndThoseOneByteAwayAcrossAWindow)
{
    // Each control word of vocabulaire_tex as written, one byte short, one
    // longer and with its last byte changed, before a verbatim text, an
    // argument and options, at places around the ends of the first windows:
    // a word that the decoder took for another of the list, or for none, in
    // any of its paths, would read what follows otherwise than the second
    // reader.
    std::vector<std::string> pieces;
    for (const commande_connue& c : vocabulaire_tex) {
        if (!est_lettre_ascii(static_cast<unsigned char>(c.nom[0])))
            continue;
        const std::string nom(c.nom);
        std::string change = nom;
        change.back() = static_cast<char>(change.back() ^ 1);
        for (const std::string& mot : {nom, nom.substr(0, nom.size() - 1), nom + "x", change})
            for (const char* suite : {"|\\'e|\\'e", "[a]{c}{\\'e}\\'e"})
                if (!mot.empty())
                    pieces.push_back("\\" + mot + suite);
    }
    for (const std::string& piece : pieces)
        for (std::size_t avant : {0, 1, 62, 63, 64, 100})
            for (std::size_t apres : {0, 300}) {
                const std::string entree =
                    std::string(avant, 'x') + piece + std::string(apres, 'y');
                for (sens s : {tex_vers_utf8, tex_vers_latin1}) {
                    const std::string attendu =
                        lecture_simple::lire(entree, s.ecrit == codage::latin1);
                    ASSERT_EQ(un_a_un(s, entree), attendu) << "the byte loop, input " << entree;
                    for (const noyau& n : noyaux_disponibles())
                        for (std::size_t taille : {1, 65536})
                            ASSERT_EQ(par_blocs(s, entree, taille, n), attendu)
                                << n.nom << ", blocks of " << taille << ", input " << entree;
                }
            }
}

TEST(Unescapers, EveryKernelFindsWhatTheByteLoopFinds)
{
    const cibles c = {{'\\', '{', '%', '\n', '$'}};
    for (const noyau& n : noyaux_disponibles()) {
        const chercheur chercher = n.chercher;
        for (std::size_t longueur = 0; longueur < 200; ++longueur)
            for (std::size_t ici = 0; ici <= longueur; ++ici)
                for (unsigned char cible : c.octets) {
                    // Bytes that differ from a target by one bit, and the
                    // target at ici (or none).
                    std::vector<unsigned char> octets(longueur, '\\' ^ 0x80);
                    for (std::size_t i = 0; i < longueur; ++i)
                        octets[i] = static_cast<unsigned char>(c.octets[i % 5] ^ (1u << (i % 8)));
                    if (ici < longueur)
                        octets[ici] = cible;
                    const unsigned char* debut = octets.data();
                    const unsigned char* fin = debut + longueur;
                    ASSERT_EQ(chercher(debut, fin, c), chercher_octet_par_octet(debut, fin, c))
                        << n.nom << ", " << longueur << " bytes, target at " << ici;
                }
    }
}

TEST(Unescapers, EveryKernelFindsInMathWhatTheByteLoopFinds)
{
    // A run of backslashes, of each length up to four, before each byte
    // that may end math and a byte that may not, at every place of the
    // first windows, in plain text or backslashes, with backslashes before
    // where the search starts, which no kernel may count.
    const unsigned char apres_la_suite[] = {'$', '%', 'e', ')', ']', 'x', '\\'};
    for (const noyau& n : noyaux_disponibles())
        for (std::size_t longueur = 0; longueur < 140; ++longueur)
            for (std::size_t ici = 0; ici <= longueur; ++ici)
                for (std::size_t suite = 0; suite <= 4 && suite <= ici; ++suite)
                    for (unsigned char octet : apres_la_suite)
                        for (unsigned char fond : {'x', '\\'}) {
                            std::vector<unsigned char> octets(3 + longueur + 1, '\\');
                            std::fill(octets.begin() + 3, octets.end(), fond);
                            std::fill_n(octets.begin()
                                            + static_cast<std::ptrdiff_t>(3 + ici - suite),
                                        suite, '\\');
                            octets[3 + ici] = octet;
                            const unsigned char* debut = octets.data() + 3;
                            const unsigned char* fin = debut + longueur;
                            ASSERT_EQ(n.chercher_math(debut, fin),
                                      chercher_math_octet_par_octet(debut, fin))
                                << n.nom << ", " << longueur << " bytes, " << suite
                                << " backslashes and " << octet << " at " << ici << " in " << fond;
                        }
    // Every byte, alone and after a backslash, at every place of the first
    // windows.
    for (const noyau& n : noyaux_disponibles())
        for (unsigned c = 0; c < 256; ++c)
            for (std::size_t ici = 0; ici < 130; ++ici)
                for (bool apres_barre : {false, true}) {
                    std::vector<unsigned char> octets(140, 'x');
                    octets[ici + 1] = static_cast<unsigned char>(c);
                    if (apres_barre)
                        octets[ici] = '\\';
                    const unsigned char* debut = octets.data();
                    const unsigned char* fin = debut + octets.size();
                    ASSERT_EQ(n.chercher_math(debut, fin),
                              chercher_math_octet_par_octet(debut, fin))
                        << n.nom << ", byte " << c << " at " << ici + 1
                        << (apres_barre ? " after a backslash" : "");
                }
    // Random runs of backslashes among the bytes that may end math and
    // their neighbours, where few of them stop the search, across windows.
    const unsigned char melange[] = {'\\', '\\', '\\', '\\', 'x',         'e',        ')',
                                     ']',  'E',  '(',  '[',  '\\' ^ 0x80, '$' ^ 0x80, '%' ^ 0x80};
    std::mt19937 hasard(36);
    std::uniform_int_distribution<std::size_t> parmi(0, std::size(melange) - 1);
    std::uniform_int_distribution<std::size_t> taille(0, 300);
    for (const noyau& n : noyaux_disponibles())
        for (int essai = 0; essai < 20000; ++essai) {
            std::vector<unsigned char> octets(taille(hasard) + 1);
            for (unsigned char& o : octets)
                o = melange[parmi(hasard)];
            if (essai % 3 == 0)
                octets[taille(hasard) % octets.size()] = essai % 2 == 0 ? '$' : '%';
            const unsigned char* debut = octets.data();
            const unsigned char* fin = debut + octets.size() - 1;
            ASSERT_EQ(n.chercher_math(debut, fin), chercher_math_octet_par_octet(debut, fin))
                << n.nom << ", trial " << essai;
        }
}

TEST(Unescapers, EveryKernelMasksWhatTheByteLoopMasks)
{
    // Each byte that matters, and the bytes one bit away from it, at every
    // place of a window, alone and among others; and backslashes among
    // every byte, which tell the commands that stay.
    std::vector<unsigned char> octets;
    for (unsigned char c : octets_du_texte)
        for (unsigned bit = 0; bit < 8; ++bit)
            octets.push_back(static_cast<unsigned char>(c ^ (1u << bit)));
    octets.insert(octets.end(), std::begin(octets_du_texte), std::end(octets_du_texte));
    for (unsigned c = 0; c < 256; ++c)
        octets.insert(octets.end(), {static_cast<unsigned char>(c), '\\'});
    std::mt19937 hasard(64);
    std::uniform_int_distribution<std::size_t> parmi(0, octets.size() - 1);
    for (const noyau& n : noyaux_disponibles()) {
        const masqueur masquer = n.masquer;
        for (int essai = 0; essai < 20000; ++essai) {
            // The window and the two bytes after it, which the masks read.
            unsigned char fenetre[66];
            for (unsigned char& o : fenetre)
                o = essai % 2 == 0 ? 'x' : octets[parmi(hasard)];
            fenetre[essai % 66] = octets[static_cast<std::size_t>(essai) % octets.size()];
            const masques attendus = masque_octet_par_octet(fenetre);
            const masques trouves = masquer(fenetre);
            ASSERT_EQ(trouves.octets, attendus.octets) << n.nom << ", trial " << essai;
            // The portable kernel leaves every command to the decoder's steps.
            if (trouves.restent != 0 || n.nom != std::string("portable")) {
                ASSERT_EQ(trouves.restent, attendus.restent) << n.nom << ", trial " << essai;
            }
        }
    }
}

TEST(Unescapers, EveryKernelMasksEveryTwoBytesAfterABackslashAsTheByteLoop)
{
    for (const noyau& n : noyaux_disponibles())
        for (unsigned premier = 0; premier < 256; ++premier)
            for (unsigned second = 0; second < 256; ++second) {
                unsigned char fenetre[66];
                std::fill(std::begin(fenetre), std::end(fenetre), 'x');
                const std::size_t ici = (premier * 7 + second) % 64;
                fenetre[ici] = '\\';
                fenetre[ici + 1] = static_cast<unsigned char>(premier);
                fenetre[ici + 2] = static_cast<unsigned char>(second);
                const masques attendus = masque_octet_par_octet(fenetre);
                const masques trouves = n.masquer(fenetre);
                ASSERT_EQ(trouves.octets, attendus.octets)
                    << n.nom << ", " << premier << " " << second;
                if (trouves.restent != 0 || n.nom != std::string("portable")) {
                    ASSERT_EQ(trouves.restent, attendus.restent)
                        << n.nom << ", " << premier << " " << second;
                }
            }
}

// The first stage of `fenetres` windows of 64 bytes at p, one after the
// other, the carry passed from each to the next, as the reader takes them.
struct marques {
    std::vector<reperes> fenetres;
    std::vector<std::uint64_t> echappes;
};

marques reperer_fenetres(repereur reperer, const unsigned char* p, std::size_t fenetres,
                         std::uint64_t echappe)
{
    marques m;
    for (std::size_t k = 0; k < fenetres; ++k) {
        m.fenetres.push_back(reperer(p + 64 * k, echappe));
        m.echappes.push_back(echappe);
    }
    return m;
}

// Every kernel's first stage marks what the plain loop marks in the windows
// of `octets` (three, and the two bytes after them), from both carries.
void reperer_comme_la_boucle(const std::vector<unsigned char>& octets, const std::string& cas)
{
    for (const noyau& n : noyaux_disponibles())
        for (std::uint64_t echappe : {0, 1}) {
            const marques attendues =
                reperer_fenetres(reperer_octet_par_octet, octets.data(), 3, echappe);
            const marques trouvees = reperer_fenetres(n.reperer, octets.data(), 3, echappe);
            for (std::size_t k = 0; k < 3; ++k) {
                const reperes& a = attendues.fenetres[k];
                const reperes& t = trouvees.fenetres[k];
                const auto ou = [&] {
                    return std::string(n.nom) + ", window " + std::to_string(k) + ", carry in "
                           + std::to_string(echappe) + ", " + cas;
                };
                ASSERT_EQ(t.a_lire, a.a_lire) << "the bytes to read, " << ou();
                ASSERT_EQ(t.restent, a.restent) << "the commands that stay, " << ou();
                ASSERT_EQ(trouvees.echappes[k], attendues.echappes[k]) << "the carry, " << ou();
            }
        }
}

TEST(Unescapers, EveryKernelsFirstStageMarksWhatTheByteLoopMarks)
{
    // A run of backslashes of each length up to five before each byte that
    // the first stage marks or classes, and their neighbours, at every place
    // of three windows, across their ends, in plain text or in backslashes.
    const unsigned char apres_la_suite[] = {'$', '%', '{', '[', ']', '\\', '\n', '\r', 'x', 'e',
                                            '(', ')', ' ', '&', 'a', 'p',  'v',  'b',  'S', '\''};
    for (std::size_t ici = 0; ici < 3 * 64; ++ici)
        for (std::size_t suite = 0; suite <= 5 && suite <= ici; ++suite)
            for (unsigned char octet : apres_la_suite)
                for (unsigned char fond : {'x', '\\'}) {
                    std::vector<unsigned char> octets(3 * 64 + 2, fond);
                    std::fill_n(octets.begin() + static_cast<std::ptrdiff_t>(ici - suite), suite,
                                '\\');
                    octets[ici] = octet;
                    ASSERT_NO_FATAL_FAILURE(reperer_comme_la_boucle(
                        octets, std::to_string(suite) + " backslashes and "
                                    + std::string(1, static_cast<char>(octet)) + " at "
                                    + std::to_string(ici)));
                }
    // Every two bytes after a backslash, at a place of the first window that
    // they set, up to its end, where the second lies past it.
    for (unsigned premier = 0; premier < 256; ++premier)
        for (unsigned second = 0; second < 256; ++second) {
            std::vector<unsigned char> octets(3 * 64 + 2, 'x');
            const std::size_t ici = (premier * 7 + second) % 64;
            octets[ici] = '\\';
            octets[ici + 1] = static_cast<unsigned char>(premier);
            octets[ici + 2] = static_cast<unsigned char>(second);
            ASSERT_NO_FATAL_FAILURE(reperer_comme_la_boucle(
                octets, std::to_string(premier) + " " + std::to_string(second) + " at "
                            + std::to_string(ici)));
        }
    // Random runs of backslashes among what the first stage marks and what
    // it passes over.
    const unsigned char melange[] = {'\\', '\\', '\\', '\\', '{', '{', '%',  '$', '[',
                                     ']',  '\n', '\r', 'x',  'e', 'c', 'S',  ')', ' ',
                                     '\'', 'p',  'o',  'u',  'v', 'b', 0xDC, '*', '#'};
    std::mt19937 hasard(65);
    std::uniform_int_distribution<std::size_t> parmi(0, std::size(melange) - 1);
    for (int essai = 0; essai < 20000; ++essai) {
        std::vector<unsigned char> octets(3 * 64 + 2);
        for (unsigned char& o : octets)
            o = melange[parmi(hasard)];
        ASSERT_NO_FATAL_FAILURE(reperer_comme_la_boucle(octets, "trial " + std::to_string(essai)));
    }
}

// Text with no backslash, brace or dollar sign, through an escaper and back.
std::string texte_au_hasard(std::mt19937& hasard, std::size_t longueur, bool latin1)
{
    std::string choisis = "abcdefghijklmnopqrstuvwxyzEIi '`^\"%*#_&~[]()!?.,;:\t\n\r\0\x80\xFF"s;
    for (const accent& a : table_accents)
        choisis += latin1 ? std::string(1, static_cast<char>(a.octet_latin1))
                          : std::string(reinterpret_cast<const char*>(a.octets_utf8), 2);
    std::uniform_int_distribution<std::size_t> parmi(0, choisis.size() - 1);
    std::string texte;
    while (texte.size() < longueur) {
        const std::size_t i = parmi(hasard);
        const bool tete = est_octet_de_tete(static_cast<unsigned char>(choisis[i]));
        texte += tete ? choisis.substr(i, 2) : choisis.substr(i, 1);
    }
    return texte;
}

TEST(Unescapers, GiveBackWhatTheEscapersWrote)
{
    // An escaper that writes \^\i and \"\i with a closing space before a
    // blank loses that blank in TeX, and here: such texts wait for the
    // escapers' forms that end with an empty group there.
    const bool i_avant_blanc = par_blocs(utf8_vers_tex, "\xC3\xAE ") == "\\^\\i{} ";
    std::mt19937 hasard(20);
    for (int essai = 0; essai < 400; ++essai) {
        const bool latin1 = essai % 2 == 1;
        std::string texte = texte_au_hasard(hasard, 1 + static_cast<std::size_t>(essai), latin1);
        if (!i_avant_blanc)
            for (std::size_t i = 0; i < texte.size(); ++i) {
                const auto octet = static_cast<unsigned char>(texte[i]);
                if (octet == 0xEE || octet == 0xEF || octet == 0xAE || octet == 0xAF)
                    texte[i] = 'x';
            }
        const sens aller = latin1 ? latin1_vers_tex : utf8_vers_tex;
        const sens retour = latin1 ? tex_vers_latin1 : tex_vers_utf8;
        const std::string tex = par_blocs(aller, texte);
        for (const noyau& n : noyaux_disponibles())
            for (std::size_t taille : {1, 7, 64, 65536})
                ASSERT_EQ(par_blocs(retour, tex, taille, n), texte)
                    << n.nom << ", blocks of " << taille << ", TeX " << tex;
    }
}

}  // namespace
