#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vyra {

// The entries of a folder as its own listing gives them: names and types, sorted by name, without "." and
// "..". A folder read again and again (a list of plug-ins built for every screen) is read from the disk only
// when the system reported a change to it since the last reading; one folder is kept, the last one asked for.
class FolderListing {
public:
    struct Entry {
        std::string name;
        // The listing's type of the entry (DT_DIR, DT_LNK, DT_REG, ...; DT_UNKNOWN when the file system gives none).
        unsigned char type = 0;
        bool operator==(const Entry&) const = default;
    };

    // Empty when the folder cannot be read.
    static std::vector<Entry> entries(const std::filesystem::path& folder);
    // How many times a folder was read from the disk (for tests of the keeping).
    static size_t readCount();
};

}
