#pragma once

#include <string_view>

namespace vyra {

// Orders texts the way a person reading the current locale expects: accents sort beside their base letter
// ("Éclair" between "Dune" and "Fig"), case does not matter ("apple" before "Banana"), and texts that differ
// only in case or in nothing keep a fixed order (byte order breaks the tie). Thread-safe.
class Collation {
public:
    // Negative, zero or positive as `a` sorts before, with or after `b` (zero only for equal bytes).
    static int compare(std::string_view a, std::string_view b);
    static bool less(std::string_view a, std::string_view b) { return compare(a, b) < 0; }
};

}
