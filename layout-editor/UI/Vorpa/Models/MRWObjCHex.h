#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHex.h"
#include "platform/foundation/ArchivableObject.h"

#include <memory>
#include <string>

namespace vyra {
class KeyedDecoder;
}

// The object form of a cell, as stored arrangements hold it: "q" and "r" as 32-bit integers.
class MRWObjCHex : public vyra::ArchivableObject {
public:
    MRWObjCHex() = default;
    explicit MRWObjCHex(MRW::Hex hex)
        : m_hex(hex)
    {
    }
    static std::shared_ptr<MRWObjCHex> createWithHex(MRW::Hex hex) { return std::make_shared<MRWObjCHex>(hex); }

    std::string className() const override { return "MRWObjCHex"; }
    // True for this class and its subclasses' names up the chain.
    virtual bool isKindOfClass(const std::string& name) const { return name == "MRWObjCHex"; }

    int32_t q() const { return m_hex.q; }
    void setQ(int32_t q) { m_hex.q = q; }
    int32_t r() const { return m_hex.r; }
    void setR(int32_t r) { m_hex.r = r; }
    MRW::Hex hex() const { return m_hex; }
    void setHex(MRW::Hex hex) { m_hex = hex; }

    // q * 65536 + r.
    int64_t hash() const { return int64_t(m_hex.q) * 65536 + m_hex.r; }
    // The same object, or one of the receiver's class or a subclass with equal q and r.
    bool isEqual(const MRWObjCHex& other) const;
    // "hex{%d,%d}".
    std::string description() const;
    // A new instance of the receiver's class with the same cell.
    virtual std::shared_ptr<MRWObjCHex> copy() const { return std::make_shared<MRWObjCHex>(m_hex); }

    void encodeWithCoder(vyra::KeyedEncoder&) const override;
    static vyra::ArchivableObjectPtr decode(vyra::KeyedDecoder&);

protected:
    static MRW::Hex decodeHex(vyra::KeyedDecoder&);

private:
    MRW::Hex m_hex;
};
