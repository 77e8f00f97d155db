#pragma once

#include <atomic>

namespace brindlowd {

// The daemon's lines in the system log.
constexpr const char* kLogSubsystem = "brindlowd";

void brindlowLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Written only when the daemon's log level is at least `level`.
void brindlowLogAt(const std::atomic<int>* logLevel, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}
