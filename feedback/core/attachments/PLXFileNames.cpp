/*
 * Turns a wanted name into one that is free or fit for a path. The two unique-name functions try
 * candidates with a growing index and ask the caller's isTaken about each one. They keep no state
 * and reserve nothing, so the caller must record an answer before asking again or may get the same
 * name twice. The path-component function works on the text alone. Both byte limits go through one
 * UTF-8 cut, so shortened text keeps whole characters.
 */
#include "feedback/core/attachments/PLXFileNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The byte length of `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
size_t utf8Prefix(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    size_t end = limit;
    // Bytes of the form 10xxxxxx continue a character, so the cut steps back to that character's
    // first byte: "aé" (3 bytes) at limit 2 gives 1.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

}

std::string PLXUniqueFileName(
    const std::string& name, bool alwaysIndex, const std::function<bool(const std::string&)>& isTaken)
{
    if (!alwaysIndex && !isTaken(name))
        return name;
    size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    bool hasExtension = dot != std::string::npos && dot > 0;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot) : "";
    for (unsigned index = 1;; ++index) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%.2u", index);
        std::string candidate = stem + suffix + extension;
        if (!isTaken(candidate))
            return candidate;
    }
}

std::string PLXUniqueFittedFileName(
    const std::string& name, size_t limit, const std::function<bool(const std::string&)>& isTaken)
{
    size_t dot = name.rfind('.');
    bool hasExtension = dot != std::string::npos && dot > 0;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot) : "";
    bool keepsExtension = extension.size() <= kMaxKeptExtensionBytes;
    const std::string& cutBase = keepsExtension ? stem : name;
    const std::string& keptEnd = keepsExtension ? extension : std::string();
    for (unsigned index = 0;; ++index) {
        char suffix[16] = "";
        if (index)
            std::snprintf(suffix, sizeof suffix, "_%.2u", index);
        std::string candidate = stem + suffix + extension;
        // Fitted after the index is added, so an index never pushes a name past the limit.
        if (candidate.size() > limit) {
            // An index takes at most 11 bytes and a kept extension 16, so a limit of 32 cannot
            // make this subtraction wrap. With limit 100, 94 letters plus ".log" at index 1 leave
            // room for 93 letters, and the result is exactly 100 bytes.
            size_t room = limit - std::strlen(suffix) - keptEnd.size();
            size_t keep = utf8Prefix(cutBase, room);
            // A name that is no UTF-8 has no character boundary to respect.
            if (keep == 0)
                keep = std::min(room, cutBase.size());
            candidate = cutBase.substr(0, keep) + suffix + keptEnd;
        }
        if (!isTaken(candidate))
            return candidate;
    }
}

std::string PLXSafePathComponent(std::string_view text)
{
    std::string safe(text.substr(0, utf8Prefix(text, kMaxPathComponentBytes)));
    bool leading = true;
    // Replaced characters do not end the leading run, so "../.a" becomes "____a", while the dot in
    // "a.b" stays.
    for (auto& c : safe) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F || (leading && c == '.'))
            c = '_';
        else
            leading = false;
    }
    return safe.empty() ? "Attachment" : safe;
}

bool PLXIsUsableItemName(std::string_view name)
{
    return !name.empty() && name != "." && name != "..";
}
