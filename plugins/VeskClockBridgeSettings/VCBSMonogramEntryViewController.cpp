#include "plugins/VeskClockBridgeSettings/VCBSMonogramEntryViewController.h"

#include "platform/watch/WatchFaceSettings.h"
#include "plugins/VeskClockBridgeSettings/VCBSEntryText.h"

using namespace vyra;

const MethodTable& VCBSMonogramEntryViewController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("VCBSMonogramEntryViewController", &ListController::classMethodTable());
        t.add("setCustomMonogram:specifier:", &VCBSMonogramEntryViewController::setCustomMonogram);
        t.add("customMonogram:", &VCBSMonogramEntryViewController::customMonogram);
        return t;
    }();
    return table;
}

size_t VCBSMonogramEntryViewController::entryMaximumLength() const
{
    return MonogramMaxLength;
}

bool VCBSMonogramEntryViewController::containsOnlyValidEntryCharacters(std::string_view text) const
{
    return VCBSEntryText::containsOnlyValidMonogramCharacters(text);
}

void VCBSMonogramEntryViewController::setCustomMonogram(const Value& text, Specifier&)
{
    // The field is normalised before the row hears its text, so the text is judged as given.
    auto monogram = text.toString();
    if (!VCBSEntryText::isValidMonogram(monogram)) {
        // _resetEntryField: a refused entry must not look saved.
        resetEntryField();
        return;
    }
    // The row's own report follows the page's store of the same text.
    if (monogram == WatchFaceSettings::shared().customMonogram())
        return;
    (void)WatchFaceSettings::shared().setCustomMonogram(monogram);
}

Value VCBSMonogramEntryViewController::customMonogram(Specifier&)
{
    return Value(WatchFaceSettings::shared().customMonogram());
}
