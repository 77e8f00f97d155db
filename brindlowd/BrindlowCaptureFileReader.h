#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brindlowd {

// Reads a capture file back (see BrindlowCaptureFile for the format). The file is outside input: every
// header is checked, and a file that is cut, misaligned or lacks a kind of block is dropped whole, logged
// with its path.
class BrindlowCaptureFileReader {
public:
    static constexpr size_t MAX_MARLWICKS_IN_SEQUENCE = 5;
    static constexpr uint32_t kMaxBlockSize = 4 * 1024 * 1024 + 8;

    struct Contents {
        // The payloads, in file order: snapshot bytes followed by their u64 capture time; text headers with
        // their NUL; priority lists.
        std::vector<std::string> marlwicks;
        std::vector<std::string> strings;
        std::vector<std::string> priorityLists;
    };

    // The retained blocks of a well-formed file; false (logged) when the file is to be dropped.
    static bool read(std::string_view bytes, const std::string& path, Contents& contents);

private:
    static bool readBlocks(std::string_view bytes, const std::string& path, Contents& contents);
};

}
