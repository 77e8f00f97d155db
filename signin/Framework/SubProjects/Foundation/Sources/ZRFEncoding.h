#pragma once

#include "platform/foundation/Value.h"
#include "platform/security/DigestCipherLib.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The text forms and digests of the sign-in protocol. The server recomputes several of these values, so the
// counting rules below (a text digested over as many UTF-8 bytes as it has UTF-16 units) are part of the
// protocol. A null argument is "no input": an error line and no result.

// The length of a UTF-8 text in UTF-16 units.
size_t ZRFUTF16Length(std::string_view utf8);

// Fills `length` bytes with printable filler (46 + r for r in 0..39, 12 mapped to 59) from the secure random
// source, then a NUL: the buffer holds length + 1 bytes.
void ZRFMakeRandomString(char* buffer, size_t length);

std::optional<std::string> ZRFEncodeBase64(const vyra::Data* bytes);
// Lenient: every byte outside the alphabet is skipped; a final "=" asks for zero leftover bits.
std::optional<vyra::Data> ZRFDecodeBase64(const std::string* text);
// Lower-case hexadecimal.
std::optional<std::string> ZRFEncodeBase16(const vyra::Data* bytes);
// Digits in pairs, ignoring case and anything else; an unpaired last digit is its byte's high half.
std::optional<vyra::Data> ZRFDecodeBase16(const std::string* text);

std::optional<vyra::Data> ZRFMD5(const std::string* text);
std::optional<std::string> ZRFMD5AsString(const std::string* text);
std::optional<vyra::Data> ZRFSHA1(const std::string* text);
std::optional<std::string> ZRFSHA1AsString(const std::string* text);
std::optional<vyra::Data> ZRFSHA256(const vyra::Data* bytes);
std::optional<std::string> ZRFSHA256AsString(const vyra::Data* bytes);

// A running SHA-1.
using ZRFSHA1State = vyra::DigestCipherLib::RunningSha1;
std::shared_ptr<ZRFSHA1State> ZRFSHA1Init();
void ZRFSHA1Update(ZRFSHA1State* state, const vyra::Data* bytes);
std::optional<vyra::Data> ZRFSHA1Final(ZRFSHA1State* state);
