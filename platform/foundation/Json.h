#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

namespace vyra {

// JSON to and from Value. Integers stay integers, reals reals; data is written as base64 text and dates as
// ISO 8601 text (JSON has neither, so they read back as strings).
class Json {
public:
    static Result<Value> parse(std::string_view text);
    static std::string serialize(const Value& value, bool pretty = false);
};

}
