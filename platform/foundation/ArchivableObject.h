#pragma once

#include "platform/foundation/Object.h"

#include <memory>

namespace vyra {

class KeyedEncoder;

// An object that ObjectArchiver can write. Its class is registered in ArchivableClassRegistry under
// className(), with the factory that rebuilds it from a KeyedDecoder.
class ArchivableObject : public Object {
public:
    virtual void encodeWithCoder(KeyedEncoder&) const = 0;
};

using ArchivableObjectPtr = std::shared_ptr<ArchivableObject>;

}
