/*
 * Splits a recorded position at its last "#" and decides whether the tail is a number.
 */
#include "platform/ui/ScrollOffsetRestoring.h"

#include <cmath>
#include <cstdlib>

namespace vyra {

ObjectOffsetPair ObjectOffsetPair::split(std::string_view text)
{
    ObjectOffsetPair pair;
    // The last "#": an identifier may hold one of its own.
    size_t hash = text.rfind('#');
    pair.object = std::string(text.substr(0, hash));
    if (hash == std::string_view::npos)
        return pair;
    pair.offsetItem = std::string(text.substr(hash + 1));
    if (pair.offsetItem.empty())
        return pair;
    char* end = nullptr;
    double value = std::strtod(pair.offsetItem.c_str(), &end);
    // Parsing must consume the whole item: "120" is a number, "12px" stays an identifier, and
    // "inf" or "nan" fails the finite check.
    pair.offsetIsNumber = end && *end == '\0' && std::isfinite(value);
    pair.offsetValue = pair.offsetIsNumber ? value : 0;
    return pair;
}

}
