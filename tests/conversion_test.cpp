// Each tool's conversion on in-memory streams, through the block loop (with
// blocks of several sizes, so that every case also falls across a boundary)
// and through the plain one-byte loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memoire.h"

using namespace std::string_literals;

namespace {

// Both texts are std::string so that they can hold zero bytes. A case with one needs the s suffix
// on its literal, since a plain literal would end at the first zero.
struct cas {
    const char* nom;
    std::string entree;
    std::string attendu;
};

// Holds the block loop and the one-byte loop to the same expected text, so they can't agree on a
// wrong answer. The checks don't stop at a failure, and the trace names the case.
void verifier(sens s, const std::vector<cas>& table)
{
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(par_blocs(s, c.entree), c.attendu);
        EXPECT_EQ(un_a_un(s, c.entree), c.attendu);
        // Blocks of 1 separate every pair from its second byte, and the other sizes move the
        // boundary. In caf C3 A9, blocks of 2 end between C3 and A9, while blocks of 3 end just
        // before C3.
        for (std::size_t taille : {1, 2, 3, 5})
            EXPECT_EQ(par_blocs(s, c.entree, taille), c.attendu) << "blocks of " << taille;
    }
}

// The fifteen characters in the order of their Latin-1 bytes, in each form.
const std::string quinze_latin1 = "\xA3\xA7\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xEE\xEF\xF4\xF9\xFB\xFC";
const std::string quinze_utf8 = "\xC2\xA3\xC2\xA7\xC3\xA0\xC3\xA2\xC3\xA7\xC3\xA8\xC3\xA9\xC3\xAA"
                                "\xC3\xAB\xC3\xAE\xC3\xAF\xC3\xB4\xC3\xB9\xC3\xBB\xC3\xBC";
// The space that ends the i circumflex form stays a space here, because a backslash follows it.
// The one inside the c cedilla form belongs to the form itself.
const std::string quinze_tex =
    "{\\pounds}{\\S}\\`a\\^a\\c c\\`e\\'e\\^e\\\"e\\^\\i \\\"\\i \\^o\\`u\\^u\\\"u";

// Pure ASCII, so each converter must return it unchanged: TeX's own characters aren't escaped, an
// accent already written as a command stays, and neither kind of line end is altered.
const std::string ascii_special = "Text, TeX: \\{}$%&#_^~ and \\'e stay.\n\r\n";

// clang-format off
TEST(UnicodeEscaper, WritesTheFormsAndKeepsEveryOtherByte)
{
    // A form ending in \i depends on the byte after it. TeX skips blanks after a control word, so
    // before a space, tab, LF, CR or the end of input the form closes with {} to keep the blank;
    // elsewhere a space closes it. With small blocks that next byte can lie in a later block. Some
    // literals are cut in two because a hex escape would otherwise swallow a following letter such
    // as f.
    verifier(utf8_vers_tex, {
        {"empty", "", ""},
        {"ASCII and TeX's own characters", ascii_special, ascii_special},
        {"the fifteen", quinze_utf8, quinze_tex},
        {"cafe", "caf\xC3\xA9", "caf\\'e"},
        {"closing space of i diaeresis", "na\xC3\xAF" "f", "na\\\"\\i f"},
        {"i diaeresis before a space", "bonsa\xC3\xAF vert", "bonsa\\\"\\i{} vert"},
        {"i circumflex and diaeresis before a tab, a line end, CR LF and the end",
         "\xC3\xAE\tHawa\xC3\xAF\nou\xC3\xAF\r\nsamoura\xC3\xAF",
         "\\^\\i{}\tHawa\\\"\\i{}\nou\\\"\\i{}\r\nsamoura\\\"\\i{}"},
        {"i diaeresis before what TeX does not skip", "a\xC3\xAF.a\xC3\xAF\fa\xC3\xAF{",
         "a\\\"\\i .a\\\"\\i \fa\\\"\\i {"},
        {"i diaeresis before a lead byte and a space", "\xC3\xAF\xC3 ", "\\\"\\i \xC3 "},
        {"inner space of c cedilla", "\xC3\xA7" "a", "\\c ca"},
        {"two forms back to back", "\xC3\xAE\xC3\xA9", "\\^\\i \\'e"},
        {"capital E acute is kept", "\xC3\x89" "cole", "\xC3\x89" "cole"},
        {"pairs outside the fifteen are kept",
         "\xC2\xA0\xC2\xAB\xC2\xBB\xC2\xB0\xC3\xA6\xC3\xBF\xC3\x80",
         "\xC2\xA0\xC2\xAB\xC2\xBB\xC2\xB0\xC3\xA6\xC3\xBF\xC3\x80"},
        {"same second byte, two lead bytes", "\xC3\xA7\xC2\xA7\xC3\xA0\xC2\xA0",
         "\\c c{\\S}\\`a\xC2\xA0"},
        {"lead byte before a line end", "fin\xC3\nsuite", "fin\xC3\nsuite"},
        {"lead byte before a lead byte", "\xC3\xC3\xA9", "\xC3\\'e"},
        {"lead byte before ASCII", "\xC3" "A\xC2" "b", "\xC3" "A\xC2" "b"},
        {"lead byte at the very end", "a\xC3", "a\xC3"},
        {"lone lead byte", "\xC2", "\xC2"},
        {"longer sequences and other leads", "\xEF\xBB\xBF\xC5\x93\xE2\x82\xAC\xE2\x80\x99",
         "\xEF\xBB\xBF\xC5\x93\xE2\x82\xAC\xE2\x80\x99"},
        {"stray continuation and Latin-1 bytes", "\xA9 caf\xE9", "\xA9 caf\xE9"},
        {"zero and FF are data", "a\0\xFF\xC3\xA9"s, "a\0\xFF\\'e"s},
    });
}

// Each input byte is decided alone, except that the two i forms still need the next byte to choose
// between a closing space and {}.
TEST(LatinEscaper, WritesTheFormsAndCopiesEveryOtherByte)
{
    // The last case shows that no UTF-8 is recognised here: in C3 A7, C3 is outside the fifteen
    // and is copied, while A7 becomes {\S}. Likewise E2 82 AC gives \^a and then the two bytes 82
    // AC.
    verifier(latin1_vers_tex, {
        {"empty", "", ""},
        {"ASCII and TeX's own characters", ascii_special, ascii_special},
        {"the fifteen", quinze_latin1, quinze_tex},
        {"ete", "\xE9t\xE9", "\\'et\\'e"},
        {"naif and garcon", "na\xEF" "f gar\xE7on", "na\\\"\\i f gar\\c con"},
        {"i diaeresis before a space", "bonsa\xEF vert", "bonsa\\\"\\i{} vert"},
        {"i circumflex and diaeresis before a tab, a line end, CR and the end",
         "\xEE\tHawa\xEF\nou\xEF\rsamoura\xEF",
         "\\^\\i{}\tHawa\\\"\\i{}\nou\\\"\\i{}\rsamoura\\\"\\i{}"},
        {"i diaeresis before what TeX does not skip", "a\xEF.a\xEF\va\xEF\xE9",
         "a\\\"\\i .a\\\"\\i \va\\\"\\i \\'e"},
        {"two forms back to back", "\xEE\xE9", "\\^\\i \\'e"},
        {"other high bytes are copied", "\xC9\xC0\xC7\xE6\xAB\xBB\xA0\xFF",
         "\xC9\xC0\xC7\xE6\xAB\xBB\xA0\xFF"},
        {"zero is data", "a\0b"s, "a\0b"s},
        {"UTF-8 read as Latin-1", "\xC3\xA9\xC3\xA7\xC2\xA3\xE2\x82\xAC\xEF\xBB\xBF",
         "\xC3\xA9\xC3{\\S}\xC2{\\pounds}\\^a\x82\xAC\\\"\\i \xBB\xBF"},
    });
}

// High bytes outside the fifteen stay single, so the output is valid UTF-8 only if the input has
// none of them.
TEST(LatinWidener, WidensTheFifteenAndCopiesEveryOtherByte)
{
    // Widening text that is already UTF-8 changes it again: C3 A7 becomes C3 C2 A7, and EF BB BF
    // becomes C3 AF BB BF.
    verifier(latin1_vers_utf8, {
        {"empty", "", ""},
        {"ASCII", ascii_special, ascii_special},
        {"the fifteen", quinze_latin1, quinze_utf8},
        {"ete", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"other high bytes stay one byte", "\xC9" "a\xAB" "b\xFF\xE9",
         "\xC9" "a\xAB" "b\xFF\xC3\xA9"},
        {"zero is data", "\0\xE0"s, "\0\xC3\xA0"s},
        {"UTF-8 read as Latin-1", "\xC3\xA9\xC3\xA7\xC2\xA3\xEF\xBB\xBF\xE2\x82\xAC",
         "\xC3\xA9\xC3\xC2\xA7\xC2\xC2\xA3\xC3\xAF\xBB\xBF\xC3\xA2\x82\xAC"},
    });
}

// A lead byte can't be written until the next byte is known. If the two form no known pair, the
// lead is kept and the next byte is examined afresh, so C3 C3 A9 gives C3 E9. A lead left at the
// end of input must still come out.
TEST(UnicodeNarrower, NarrowsTheFifteenAndKeepsEveryOtherByte)
{
    // C3 A7 C2 A7 gives E7 A7, while C2 A0 stays two bytes since it is outside the fifteen. A
    // stray A9 is copied too, so different inputs can narrow to the same output and the conversion
    // can't always be undone.
    verifier(utf8_vers_latin1, {
        {"empty", "", ""},
        {"ASCII", ascii_special, ascii_special},
        {"the fifteen", quinze_utf8, quinze_latin1},
        {"cafe", "caf\xC3\xA9", "caf\xE9"},
        {"same second byte, two lead bytes", "\xC3\xA7\xC2\xA7\xC3\xA0\xC2\xA0",
         "\xE7\xA7\xE0\xC2\xA0"},
        {"capital E acute is kept", "\xC3\x89" "cole", "\xC3\x89" "cole"},
        {"other pairs are kept", "\xC2\xAB\xC2\xBB\xC2\xB0", "\xC2\xAB\xC2\xBB\xC2\xB0"},
        {"longer sequences are kept", "\xEF\xBB\xBF\xE2\x82\xAC\xE2\x80\x99\xC5\x93",
         "\xEF\xBB\xBF\xE2\x82\xAC\xE2\x80\x99\xC5\x93"},
        {"stray continuation", "\xA9", "\xA9"},
        {"lead byte before a line end", "\xC3\n", "\xC3\n"},
        {"lead byte before a lead byte", "\xC3\xC3\xA9", "\xC3\xE9"},
        {"Latin-1 capital A circumflex", "\xC2GE", "\xC2GE"},
        {"lead byte at the very end", "caf\xC3\xA9\xC3", "caf\xE9\xC3"},
        {"zero is data", "\0\xC3\xA9"s, "\0\xE9"s},
    });
}

// clang-format on

}  // namespace
