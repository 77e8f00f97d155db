#pragma once

#include <cstdint>
#include <string>

namespace vyra::Uuid {

// 16 bytes as the canonical text: upper-case hexadecimal, 8-4-4-4-12 with hyphens.
std::string text(const uint8_t bytes[16]);
// A new random (version 4) identifier's text, from the system's secure random source.
std::string randomText();

}
