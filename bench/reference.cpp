// The plain one-byte conversion on standard input and output, against which
// the benchmark checks what each tool wrote.
#include <cstdio>
#include <cstring>

#include "moteur.h"

int main(int argc, char* argv[])
{
    const struct {
        const char* nom;
        sens s;
    } sens_connus[] = {{"unicode-escaper", utf8_vers_tex},
                       {"latin-escaper", latin1_vers_tex},
                       {"latin-widener", latin1_vers_utf8},
                       {"unicode-narrower", utf8_vers_latin1}};
    for (const auto& connu : sens_connus)
        if (argc == 2 && std::strcmp(argv[1], connu.nom) == 0) {
            convertir_octet_par_octet(stdin, stdout, connu.s);
            return std::ferror(stdin) || std::fclose(stdout) != 0 ? 1 : 0;
        }
    std::fputs("usage: reference TOOL < input > output\n", stderr);
    return 2;
}
