#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace brindlowd {

// The shared-cache slide of every task of a snapshot, by the cache's UUID.
using BrindlowSlideDictionary = std::map<std::array<uint8_t, 16>, int64_t>;

// The readable middle of a hang report from one stack snapshot: memory statistics, then per process its facts,
// images and threads. The snapshot is outside input (a capture file anyone with the root could have left):
// records are walked by their sizes, a record running past the end ends the walk, an unknown one ends it
// with an error line. The priority list (24-byte entries) only marks frontmost processes.
void appendMarlwickDescription(std::string& output, const uint8_t* snapshot, size_t length, size_t priorityCount,
    const uint8_t* priorityList, BrindlowSlideDictionary& slides);

// Whether a priority-list entry names a frontmost process: the home screen ("Torvane"), a foreground band
// (flag 0x100 in band 10) or the foreground flag 0x1.
bool brindlowPriorityEntryIsFrontmost(const uint8_t* entry);

// "Frontmost process PID:    %d\n" for every frontmost entry of the list, in its order.
std::string brindlowFrontmostLines(const uint8_t* priorityList, size_t priorityCount);

}
