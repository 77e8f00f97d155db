/*
 * Walks the bytes of a capture file block by block and copies the payloads into three lists, one
 * for each block type. The public read wraps readBlocks, which fills the lists as it goes and
 * stops at the first malformed block, so read is what turns a partial result into an empty one.
 * One offset drives the walk: it starts past the fixed file header and moves over a block only
 * after that block's type, size and payload length have been checked.
 */
#include "brindlowd/BrindlowCaptureFileReader.h"

#include "brindlowd/BrindlowCaptureFile.h"
#include "brindlowd/BrindlowLog.h"

#include <cstring>

namespace brindlowd {

bool BrindlowCaptureFileReader::read(std::string_view bytes, const std::string& path, Contents& contents)
{
    bool kept = readBlocks(bytes, path, contents);
    // A failure late in the file leaves the blocks before it in contents; clearing them keeps a
    // caller from using half a sequence.
    if (!kept)
        contents = {};
    return kept;
}

bool BrindlowCaptureFileReader::readBlocks(std::string_view bytes, const std::string& path, Contents& contents)
{
    contents = {};
    uint32_t magic = 0;
    if (bytes.size() < sizeof(magic)) {
        brindlowLog("emitMarlwick: truncated artrace_file_header: %s - %s", path.c_str(), "end of file");
        return false;
    }
    std::memcpy(&magic, bytes.data(), sizeof(magic));
    if (magic != kArtraceFileMagic) {
        brindlowLog("Wrong magic number in .arhang file: %s", path.c_str());
        return false;
    }

    // A file holding the magic but no more than 4096 bytes skips the loop and fails below for its
    // missing blocks.
    size_t offset = kArtraceFileHeaderSize;
    // The offset is compared first because the unsigned subtraction would wrap for a file shorter
    // than the header.
    while (offset < bytes.size() && bytes.size() - offset >= kArtraceBlockHeaderSize) {
        artrace_block_header header;
        std::memcpy(&header, bytes.data() + offset, sizeof(header));
        offset += sizeof(header);
        if (header.type < ARTRACE_BLOCK_MARLWICK || header.type > ARTRACE_BLOCK_RECLAIM_PRIORITY_LIST) {
            brindlowLog("Bad header type: %d.", static_cast<int>(header.type));
            return false;
        }
        // The lower bound keeps the subtraction below from wrapping; a size of exactly 8 is a
        // valid block with an empty payload.
        if (header.size < kArtraceBlockHeaderSize || header.size > kMaxBlockSize) {
            brindlowLog("Failed to allocate block for arhang, size %d.", static_cast<int>(header.size));
            return false;
        }
        size_t payload = header.size - kArtraceBlockHeaderSize;
        if (bytes.size() - offset < payload) {
            brindlowLog("Contents of block (type %d.) truncated. %s", static_cast<int>(header.type), path.c_str());
            return false;
        }
        std::string_view block = bytes.substr(offset, payload);
        offset += payload;
        switch (header.type) {
        case ARTRACE_BLOCK_RECLAIM_PRIORITY_LIST:
            if (contents.priorityLists.size() < MAX_MARLWICKS_IN_SEQUENCE)
                contents.priorityLists.emplace_back(block);
            break;
        case ARTRACE_BLOCK_STRINGS:
            if (contents.strings.size() < MAX_MARLWICKS_IN_SEQUENCE)
                contents.strings.emplace_back(block);
            break;
        default:
            if (contents.marlwicks.size() < MAX_MARLWICKS_IN_SEQUENCE)
                contents.marlwicks.emplace_back(block);
            else
                brindlowLog("Ignoring marlwick - saw more than %d (MAX_MARLWICKS_IN_SEQUENCE)",
                    static_cast<int>(MAX_MARLWICKS_IN_SEQUENCE));
            break;
        }
    }
    // One to seven bytes are left here, too few for a block header. A file of 4100 bytes, for
    // example, leaves 4.
    if (offset < bytes.size()) {
        brindlowLog("File truncted mid-block: %s", path.c_str());
        return false;
    }
    if (contents.marlwicks.empty() || contents.strings.empty() || contents.priorityLists.empty()) {
        brindlowLog("File well-formed, but doesn't include all blocktypes needed for a marlwick. marlwicks=%d, "
                    "strings %s, reclaim priority list %s",
            static_cast<int>(contents.marlwicks.size()), contents.strings.empty() ? "missing" : "present",
            contents.priorityLists.empty() ? "missing" : "present");
        return false;
    }
    return true;
}

}
