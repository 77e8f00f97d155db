/*
 * Supplies the entry page with what is particular to the monogram. The setter and getter strings
 * must match the names registered in classMethodTable(), because the row refers to both methods by
 * name.
 */
#pragma once

#include "plugins/VeskClockBridgeSettings/VCBSEntryViewController.h"

// The watch face's monogram: one text row, cut to four letters and upper-cased when editing ends.
class VCBSMonogramEntryViewController : public VCBSEntryViewController {
public:
    std::string className() const override { return "VCBSMonogramEntryViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // Expects text already normalised. An invalid one puts the stored monogram back in the field,
    // and one equal to it is not written again.
    void setCustomMonogram(const vyra::Value& text, vyra::Specifier& row);
    vyra::Value customMonogram(vyra::Specifier& row);
    std::shared_ptr<vyra::TextField> monogramEntry() const { return entryField(); }

protected:
    const char* entrySetter() const override { return "setCustomMonogram:specifier:"; }
    const char* entryGetter() const override { return "customMonogram:"; }
    size_t entryMaximumLength() const override;
    bool containsOnlyValidEntryCharacters(std::string_view text) const override;
};
