// Bytes in memory seen as text, to compare them with strings.
#ifndef OCTETS_H
#define OCTETS_H

#include <cstddef>
#include <string_view>

inline std::string_view octets(const unsigned char* debut, std::size_t longueur)
{
    return {reinterpret_cast<const char*>(debut), longueur};
}

#endif
