#pragma once

#include <atomic>
#include <string>

namespace brindlowd {

// The daemon's lines in the system log.
constexpr const char* kLogSubsystem = "brindlowd";

// printf into a text, whole however long; the append form adds to `text`.
std::string brindlowFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void brindlowAppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

void brindlowLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Written only when the daemon's log level is at least `level`.
void brindlowLogAt(const std::atomic<int>* logLevel, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}
