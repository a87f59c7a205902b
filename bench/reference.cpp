// The plain one-byte conversion, on standard input and output, against which
// the benchmark checks what each tool wrote.
// Usage: reference TOOL < input > output
#include <cstdio>

#include "moteur.h"
#include "outils.h"

int main(int argc, char* argv[])
{
    const sens* s = argc == 2 ? sens_de(argv[1]) : nullptr;
    if (s == nullptr) {
        std::fputs("usage: reference TOOL < input > output\n", stderr);
        return 2;
    }
    convertir_octet_par_octet(stdin, stdout, *s);
    return std::ferror(stdin) || std::fclose(stdout) != 0 ? 1 : 0;
}
