#pragma once

#include "platform/ui/ListController.h"

#include <optional>

// The watch's secure-element identifier, one copyable row; no rows when the watch has none.
class BRVSEIDDetailsController : public vyra::ListController {
public:
    std::string className() const override { return "BRVSEIDDetailsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    // The identifier from the parent about pane's device record.
    std::optional<std::string> SEIDString() const;
    vyra::Value SEIDStringForSpecifier(vyra::Specifier&);
};
