#include "cadre.h"

#include <sys/stat.h>

#include <string>

#include "image.h"

namespace {

int echouer(int statut)
{
    const char* message = statut == statut_arguments ? "Il manque le nom du fichier\n"
                          : statut == statut_source  ? "Le fichier source est inexistant\n"
                                                     : "Le fichier image ne peut etre ecrit\n";
    std::fputs(message, stdout);
    return statut;
}

// A directory opens for reading on some systems but cannot be read: it is
// refused here, before any output exists.
std::FILE* ouvrir_source(const char* nom1, struct stat& source)
{
    std::FILE* f = std::fopen(nom1, "rb");
    if (f == nullptr)
        return nullptr;
    if (fstat(fileno(f), &source) != 0 || S_ISDIR(source.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    // The conversions read whole blocks into buffers of their own.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

}  // namespace

int lancer_conversion(int argc, char* argv[], const char* extension, fonction_conversion convertir)
{
    if (argc != 2)
        return echouer(statut_arguments);
    const char* nom1 = argv[1];
    image sortie;
    sortie.nom2 = std::string(nom1) + extension;

    struct stat source {};
    std::FILE* f = ouvrir_source(nom1, source);
    if (f == nullptr)
        return echouer(statut_source);
    if (!ouvrir_image(sortie, fileno(f), source)) {
        std::fclose(f);
        return echouer(statut_image);
    }

    convertir(f, sortie.g);

    // A read error must not pass for the end of the input, nor a full disk
    // for a written file: either leaves the previous output as it was.
    bool lecture_complete = !std::ferror(f);
    lecture_complete = std::fclose(f) == 0 && lecture_complete;
    if (!lecture_complete) {
        abandonner_image(sortie);
        return echouer(statut_source);
    }
    if (!publier_image(sortie))
        return echouer(statut_image);
    return statut_succes;
}
