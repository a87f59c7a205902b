// A row of the table of the letters that the TeX decoder reads back
// (lettres_tex.h, generated from LaTeX's own files).
#ifndef FORME_LETTRE_H
#define FORME_LETTRE_H

#include <string_view>

struct forme_lettre {
    char32_t code;  // the character, in NFC
    // The accent's name, a control symbol's byte (' ` ^ " ~ = .) or a
    // word's letter (u v H c k r d b); empty where the letter is one
    // control word of its own.
    std::string_view accent;
    // The letter the accent is on, an ASCII letter or \i or \j; or the
    // control word, without its backslash.
    std::string_view lettre;
    // LaTeX has the form's commands only with \usepackage[T1]{fontenc}.
    bool t1;
};

#endif
