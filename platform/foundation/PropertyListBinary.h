#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

// The binary form of property lists ("bplist00"): objects, an offset table and a trailer.
namespace vyra::PropertyListBinary {

inline constexpr char kMagic[] = "bplist00";

Result<Value> parse(const Data& bytes);
Result<Data> serialize(const Value& value);

}
