#pragma once

#include <functional>
#include <string>
#include <string_view>

// The naming rules the attachments share: the submission folder's unique names and the archive's flat entry
// names follow one rule, and a text from the portal becomes a file name only through PLXSafePathComponent.

// `name` when it is not taken and no index is forced, else the first of "<stem>_01.<extension>",
// "<stem>_02.<extension>", ... ("%.2d": two digits up to 99, more beyond) that is not taken. A name without an
// extension gets none ("README_01").
std::string PLXUniqueFileName(
    const std::string& name, bool alwaysIndex, const std::function<bool(const std::string&)>& isTaken);

// PLXUniqueFileName's first free name for `name` (itself, then "<stem>_01.<extension>", ...), each candidate cut to
// at most `limit` bytes after its index is added: the stem is cut at a character boundary, an extension of up to
// kMaxKeptExtensionBytes stays whole (a longer one is cut as part of the name). `limit` is at least 32.
inline constexpr size_t kMaxKeptExtensionBytes = 16;
std::string PLXUniqueFittedFileName(
    const std::string& name, size_t limit, const std::function<bool(const std::string&)>& isTaken);

// One path component made of any text: "/", "\", control characters and leading dots become "_", so the
// result never climbs, nests or hides; an empty text gives "Attachment"; a long one is cut (at a character
// boundary) to kMaxPathComponentBytes.
inline constexpr size_t kMaxPathComponentBytes = 200;
std::string PLXSafePathComponent(std::string_view text);

// Whether an item name another party handed over may be used as one: never "", "." or "..".
bool PLXIsUsableItemName(std::string_view name);
