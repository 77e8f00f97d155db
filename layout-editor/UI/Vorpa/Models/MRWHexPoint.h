#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWObjCHex.h"

// An older name of the stored cell, accepted wherever an MRWObjCHex is read.
class MRWHexPoint : public MRWObjCHex {
public:
    using MRWObjCHex::MRWObjCHex;

    std::string className() const override { return "MRWHexPoint"; }
    bool isKindOfClass(const std::string& name) const override
    {
        return name == "MRWHexPoint" || MRWObjCHex::isKindOfClass(name);
    }
    std::shared_ptr<MRWObjCHex> copy() const override { return std::make_shared<MRWHexPoint>(hex()); }

    static vyra::ArchivableObjectPtr decode(vyra::KeyedDecoder&);
};
