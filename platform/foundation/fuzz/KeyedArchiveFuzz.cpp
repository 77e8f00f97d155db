// The keyed archiver over any bytes, opened for one class and its subclasses: it gives an object of an allowed
// class, no object or an error, and never builds an object of a class the list leaves out.
#include "platform/foundation/ArchivableClassRegistry.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

using namespace vyra;

namespace {

// Decodes each input twice as a keyed archive, first allowing only FuzzShape, then with no class
// list. The registrations tie class names to factories, and the forbidden class's factory raises a
// flag, so a build is noticed even if the object is dropped before anything is returned. Whatever
// the first decode returns is walked by checkAllowed. The flag is cleared at the start of each run
// and has to be read before the second decode, which may rightly raise it.
class FuzzShape : public ArchivableObject {
public:
    int64_t sides = 0;
    std::string name;
    ArchivableObjectPtr next;
    std::vector<ArchivableObjectPtr> parts;

    std::string className() const override { return "FuzzShape"; }
    void encodeWithCoder(KeyedEncoder& coder) const override
    {
        coder.encodeIntegerForKey(sides, "sides");
        coder.encodeStringForKey(name, "name");
        coder.encodeObjectForKey(next, "next");
        coder.encodeObjectsForKey(parts, "parts");
    }
    // One body serves both registered shapes: T decides which object is made, while the fields
    // filled are those of FuzzShape. A name or list that does not decode becomes an empty one, so
    // damaged fields still leave an object to check.
    template <typename T> static ArchivableObjectPtr decodeAs(KeyedDecoder& coder)
    {
        auto shape = std::make_shared<T>();
        shape->sides = coder.decodeIntegerForKey("sides");
        shape->name = coder.decodeStringForKey("name").value_or("");
        shape->next = coder.decodeObjectForKey("next");
        shape->parts = coder.decodeObjectsOfClassesForKey({ "FuzzShape" }, "parts")
                           .value_or(std::vector<ArchivableObjectPtr> {});
        return shape;
    }
};

class FuzzSquare : public FuzzShape {
public:
    std::string className() const override { return "FuzzSquare"; }
};

// Registered, never allowed: its factory running at all is the finding.
class FuzzForbidden : public ArchivableObject {
public:
    std::string className() const override { return "FuzzForbidden"; }
    void encodeWithCoder(KeyedEncoder& coder) const override { coder.encodeStringForKey("never", "payload"); }
};

bool s_forbiddenBuilt = false;

// The second text names the superclass, which is how FuzzSquare passes as a kind of FuzzShape.
const ArchivableClassRegistration registrations[] = {
    { "FuzzShape", "", &FuzzShape::decodeAs<FuzzShape> },
    { "FuzzSquare", "FuzzShape", &FuzzShape::decodeAs<FuzzSquare> },
    { "FuzzForbidden", "",
        [](KeyedDecoder&) -> ArchivableObjectPtr {
            s_forbiddenBuilt = true;
            return std::make_shared<FuzzForbidden>();
        } },
};

void checkAllowed(const ArchivableObjectPtr& object, int depth)
{
    // Archives can hold cycles, so the depth limit is what ends the walk: an object whose next is
    // itself is checked at depths 0 to 64 and dropped at 65.
    if (!object || depth > 64)
        return;
    VYRA_FUZZ_CHECK(ArchivableClassRegistry::shared().isKindOfClass(object->className(), "FuzzShape"));
    // The check above trusts the class name; the cast proves the C++ type as well, and must hold
    // before next and parts are read.
    auto shape = std::dynamic_pointer_cast<FuzzShape>(object);
    VYRA_FUZZ_CHECK(shape);
    checkAllowed(shape->next, depth + 1);
    for (auto& part : shape->parts)
        checkAllowed(part, depth + 1);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    s_forbiddenBuilt = false;
    auto object = ObjectArchiver::unarchivedObjectOfClasses({ "FuzzShape" }, Data(data, data + size));
    VYRA_FUZZ_CHECK(!s_forbiddenBuilt);
    if (object)
        checkAllowed(*object, 0);
    // Unrestricted, any registered class may come back, and nothing else.
    auto any = ObjectArchiver::unarchiveObjectWithData(Data(data, data + size));
    // Success can still carry a null object, as a null root is among the seeds, so both the result
    // and its pointer are tested before className() is called.
    if (any && *any)
        VYRA_FUZZ_CHECK(ArchivableClassRegistry::shared().isRegistered((*any)->className()));
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    auto square = std::make_shared<FuzzSquare>();
    square->sides = 4;
    square->name = "square";
    auto shape = std::make_shared<FuzzShape>();
    shape->sides = 3;
    shape->name = "triangle";
    shape->next = square;
    // The square is reached through both next and parts, which puts a shared object in the
    // archive.
    shape->parts = { square, std::make_shared<FuzzShape>() };
    // A cycle through `next`.
    auto ring = std::make_shared<FuzzShape>();
    ring->name = "ring";
    ring->next = ring;
    std::vector<ArchivableObjectPtr> roots = { shape, square, std::make_shared<FuzzForbidden>(), nullptr, ring };
    std::vector<std::string> result;
    for (auto& root : roots) {
        for (auto format : { PropertyListCodec::Format::Binary, PropertyListCodec::Format::Xml }) {
            auto bytes = ObjectArchiver::archivedDataWithRootObject(root, format);
            if (bytes)
                result.push_back(fuzz::bytesText(*bytes));
        }
    }
    // The ring owns itself through a shared_ptr, so it would never be freed unless the link is
    // cut, and only after the loop has archived it.
    ring->next = nullptr;
    return result;
}
