#pragma once

#include "platform/foundation/Value.h"

#include <ostream>
#include <string>

namespace vyra {

// A failure that crosses a component boundary: a domain, a code within it, and details.
struct Error {
    std::string domain;
    int64_t code = 0;
    Dictionary details;

    static constexpr const char* kDescriptionKey = "description";
    static constexpr const char* kUnderlyingErrorKey = "underlyingError";
    static constexpr const char* kPathKey = "path";
    static constexpr const char* kOffsetKey = "offset";

    Error() = default;
    Error(std::string domain_, int64_t code_, Dictionary details_ = {})
        : domain(std::move(domain_))
        , code(code_)
        , details(std::move(details_))
    {
    }
    static Error withDescription(std::string domain, int64_t code, std::string description)
    {
        return Error(std::move(domain), code, Dictionary { { kDescriptionKey, Value(std::move(description)) } });
    }

    bool is(std::string_view d, int64_t c) const { return domain == d && code == c; }
    // The description detail when there is one, otherwise "<domain> <code>".
    std::string description() const;

    friend bool operator==(const Error&, const Error&) = default;
};

// Domain of the platform's own failures (files, codecs, archives).
inline constexpr const char* kPlatformErrorDomain = "vyra";
enum PlatformErrorCode : int64_t {
    kErrorIO = 1,
    kErrorParse = 2,
    kErrorNotFound = 3,
    kErrorInvalidArgument = 4,
    kErrorUnsupported = 5,
    kErrorNotAllowed = 6,
};

std::ostream& operator<<(std::ostream&, const Error&);

}
