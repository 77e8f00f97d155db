#pragma once

#include <cstdint>

// -1 for x < 0; the exact floor of the root for 0 <= x <= 65535; above that an estimate within about 4 %.
int IntegerSqrt(int32_t x);
