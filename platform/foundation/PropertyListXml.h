#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

// The XML form of property lists; PropertyListCodec picks between this and the binary form.
namespace vyra::PropertyListXml {

Result<Value> parse(const Data& bytes);
Result<Data> serialize(const Value& value);

}
