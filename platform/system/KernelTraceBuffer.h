#pragma once

#include <cstdint>

namespace vyra {

// Adds a point to the system-wide trace buffer when background tracing is on (KernelTrace::point calls it).
void recordInSystemBuffer(uint32_t code, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4);

}
