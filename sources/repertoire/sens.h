// The conversions the tools make: which form is read, which form is written.
#ifndef SENS_H
#define SENS_H

enum class codage { latin1, utf8, tex };

struct sens {
    codage lu;
    codage ecrit;
};

constexpr sens utf8_vers_tex{codage::utf8, codage::tex};
constexpr sens latin1_vers_tex{codage::latin1, codage::tex};
constexpr sens latin1_vers_utf8{codage::latin1, codage::utf8};
constexpr sens utf8_vers_latin1{codage::utf8, codage::latin1};
// TeX accent commands back into characters (decodage_tex.h).
constexpr sens tex_vers_utf8{codage::tex, codage::utf8};
constexpr sens tex_vers_latin1{codage::tex, codage::latin1};

#endif
