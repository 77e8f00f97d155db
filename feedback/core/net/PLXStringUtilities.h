#pragma once

#include <string>
#include <string_view>

// Every byte outside RFC 3986's unreserved set (letters, digits, "-", ".", "_", "~") as "%XX" (upper case).
std::string PLXStringByPercentEncodingForHTTP(std::string_view text);
