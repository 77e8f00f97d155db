#pragma once

#include <cstddef>

// The library's string tables as built into it: the bytes of each ".strings" file of signin/Resources, by
// table identifier (ZRMLocale_<identifier>.strings), in identifier order. Made at build time.
struct ZRMEmbeddedTable {
    const char* identifier;
    const unsigned char* bytes;
    size_t size;
};

extern const ZRMEmbeddedTable kZRMEmbeddedTables[];
extern const size_t kZRMEmbeddedTableCount;
