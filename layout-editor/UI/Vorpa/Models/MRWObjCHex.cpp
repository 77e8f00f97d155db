/*
 * Compares, prints and archives the object form of a cell, and registers the names under which
 * archived cells are decoded. Both registered classes read the same two integers through decodeHex
 * and differ only in the class they construct.
 */
#include "layout-editor/UI/Vorpa/Models/MRWObjCHex.h"

#include "layout-editor/UI/Vorpa/Models/MRWHexPoint.h"
#include "platform/foundation/ArchivableClassRegistry.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"

namespace {

const vyra::ArchivableClassRegistration registrations[] = {
    { "MRWObjCHex", "", &MRWObjCHex::decode },
    { "MRWHexPoint", "MRWObjCHex", &MRWHexPoint::decode },
};

}

// The receiver's class name is tested on the other object, so the answer for a base object and a
// subclass object can depend on which of them is asked.
bool MRWObjCHex::isEqual(const MRWObjCHex& other) const
{
    if (&other == this)
        return true;
    return other.isKindOfClass(className()) && other.m_hex == m_hex;
}

std::string MRWObjCHex::description() const
{
    return "hex{" + std::to_string(m_hex.q) + "," + std::to_string(m_hex.r) + "}";
}

void MRWObjCHex::encodeWithCoder(vyra::KeyedEncoder& coder) const
{
    coder.encodeInt32ForKey(m_hex.q, "q");
    coder.encodeInt32ForKey(m_hex.r, "r");
}

MRW::Hex MRWObjCHex::decodeHex(vyra::KeyedDecoder& coder)
{
    return { coder.decodeInt32ForKey("q"), coder.decodeInt32ForKey("r") };
}

vyra::ArchivableObjectPtr MRWObjCHex::decode(vyra::KeyedDecoder& coder)
{
    return std::make_shared<MRWObjCHex>(decodeHex(coder));
}

vyra::ArchivableObjectPtr MRWHexPoint::decode(vyra::KeyedDecoder& coder)
{
    return std::make_shared<MRWHexPoint>(decodeHex(coder));
}
