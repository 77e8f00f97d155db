#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// The library's own string encryption: a three-step DES transform keyed by a password's MD5 around the
// deployment's shared key, over an obscured form of the text. The shared key exists only in a fresh 8-byte buffer
// for the length of one DES call and is wiped after it.

// Sets the buffer's length to 8 and writes the shared key into it; false when the deployment has no 8-byte key.
bool ZRCFillSharedKey(vyra::Data& buffer);
// Zeroes and empties a buffer of exactly 8 bytes; other lengths are left alone.
void ZRCClearSharedKey(vyra::Data& buffer);

// The key must hold at least 16 bytes; its first 16 are used. The data: a non-empty multiple of 8 bytes.
std::optional<vyra::Data> ZRCEncryptData(const vyra::Data& data, const vyra::Data& key);
std::optional<vyra::Data> ZRCDecryptData(const vyra::Data& data, const vyra::Data& key);

std::optional<vyra::Data> ZRCEncryptStringAsData(const std::string& text, const std::string& password);
std::optional<std::string> ZRCEncryptString(const std::string& text, const std::string& password);
std::optional<std::string> ZRCDecryptString(const std::string& text, const std::string& password);
