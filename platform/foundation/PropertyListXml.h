#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>
#include <utility>
#include <vector>

// The XML form of property lists; PropertyListCodec picks between this and the binary form.
namespace vyra::PropertyListXml {

Result<Value> parse(const Data& bytes);
Result<Data> serialize(const Value& value);
// A dictionary whose keys are written in the given order (a later duplicate key is written too: the caller's
// keys are distinct).
Result<Data> serializeOrderedDictionary(const std::vector<std::pair<std::string, Value>>& entries);

}
