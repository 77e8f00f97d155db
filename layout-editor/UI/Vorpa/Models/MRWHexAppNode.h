#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHex.h"
#include "platform/foundation/ArchivableObject.h"

#include <memory>
#include <string>

namespace vyra {
class KeyedDecoder;
}

// One app on the grid: its cell now, and the cell it was committed to before the drag in progress. Archived
// as "Bundle" (the identifier) and "Position" (an MRWObjCHex of the current cell).
class MRWHexAppNode : public vyra::ArchivableObject {
public:
    // A placeholder app ("com.quelm.unknown.<UUID>") on the centre.
    MRWHexAppNode();
    MRWHexAppNode(std::string bundleIdentifier, MRW::Hex hex);
    static std::shared_ptr<MRWHexAppNode> createWithBundleIdentifierHex(std::string bundleIdentifier, MRW::Hex hex)
    {
        return std::make_shared<MRWHexAppNode>(std::move(bundleIdentifier), hex);
    }
    static std::string fakeBundle();

    std::string className() const override { return "MRWHexAppNode"; }

    const std::string& bundleIdentifier() const { return m_bundleIdentifier; }
    void setBundleIdentifier(std::string bundleIdentifier) { m_bundleIdentifier = std::move(bundleIdentifier); }
    MRW::Hex hex() const { return m_hex; }
    void setHex(MRW::Hex hex) { m_hex = hex; }
    MRW::Hex savedHex() const { return m_savedHex; }
    void setSavedHex(MRW::Hex hex) { m_savedHex = hex; }

    void commitHex() { m_savedHex = m_hex; }
    bool moved() const { return !(m_hex == m_savedHex); }

    // Nodes are the same app when their identifiers are equal.
    bool isEqual(const MRWHexAppNode& other) const;
    size_t hash() const;
    // "App: %@: hex: {%d, %d}".
    std::string description() const;
    virtual std::shared_ptr<MRWHexAppNode> copy() const;

    void encodeWithCoder(vyra::KeyedEncoder&) const override;
    // A node without a "Bundle" string is refused: the decode fails.
    static vyra::ArchivableObjectPtr decode(vyra::KeyedDecoder&);

private:
    std::string m_bundleIdentifier;
    MRW::Hex m_hex;
    MRW::Hex m_savedHex;
};

using MRWHexAppNodePtr = std::shared_ptr<MRWHexAppNode>;
