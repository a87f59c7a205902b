#include "cadre.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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
    return f;
}

// Opens the output without truncating it first, so that an output path that
// leads back to the input (a link, say) is found and refused while the input
// is still whole.
std::FILE* ouvrir_image(const char* nom2, const struct stat& source)
{
    const int fd = open(nom2, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat image;
    // A file that is empty already is not truncated: on some file systems
    // truncating marks the file for a forced flush when it is closed.
    const bool refusee = fstat(fd, &image) != 0
                         || (image.st_dev == source.st_dev && image.st_ino == source.st_ino)
                         || (S_ISREG(image.st_mode) && image.st_size > 0 && ftruncate(fd, 0) != 0);
    std::FILE* g = refusee ? nullptr : fdopen(fd, "wb");
    if (g == nullptr) {
        close(fd);
        return nullptr;
    }
    // The conversions write whole blocks; a stream buffer would only copy
    // them once more and split each into two writes.
    std::setvbuf(g, nullptr, _IONBF, 0);
    return g;
}

}  // namespace

int lancer_conversion(int argc, char* argv[], const char* extension, fonction_conversion convertir)
{
    if (argc != 2)
        return echouer(statut_arguments);
    const char* nom1 = argv[1];
    const std::string nom2 = std::string(nom1) + extension;

    struct stat source;
    std::FILE* f = ouvrir_source(nom1, source);
    if (f == nullptr)
        return echouer(statut_source);
    std::FILE* g = ouvrir_image(nom2.c_str(), source);
    if (g == nullptr) {
        std::fclose(f);
        return echouer(statut_image);
    }

    convertir(f, g);

    // A read error must not pass for the end of the input, nor a full disk
    // for a written file; what was written so far stays.
    bool lecture_complete = !std::ferror(f);
    lecture_complete = std::fclose(f) == 0 && lecture_complete;
    bool ecriture_complete = !std::ferror(g);
    ecriture_complete = std::fclose(g) == 0 && ecriture_complete;
    if (!lecture_complete)
        return echouer(statut_source);
    if (!ecriture_complete)
        return echouer(statut_image);
    return statut_succes;
}
