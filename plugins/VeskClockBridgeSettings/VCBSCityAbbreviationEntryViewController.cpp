/*
 * Edits the abbreviation of one world-clock city. The opening row's user info gives an index into
 * the shared model, which supplies the city and the text to show. Accepted text is stored in
 * WatchFaceSettings under the city's identifier, not its index.
 */
#include "plugins/VeskClockBridgeSettings/VCBSCityAbbreviationEntryViewController.h"

#include "platform/watch/WatchFaceSettings.h"
#include "plugins/VeskClockBridgeSettings/VCBSCityAbbreviationsListViewController.h"
#include "plugins/VeskClockBridgeSettings/VCBSEntryText.h"

using namespace vyra;

VCBSCityAbbreviationEntryViewController::VCBSCityAbbreviationEntryViewController(
    std::shared_ptr<VCBSWorldCityDisplayListModel> model)
    : m_model(std::move(model))
{
}

const MethodTable& VCBSCityAbbreviationEntryViewController::classMethodTable()
{
    using C = VCBSCityAbbreviationEntryViewController;
    static const MethodTable table = [] {
        MethodTable t("VCBSCityAbbreviationEntryViewController", &ListController::classMethodTable());
        // Both names must match what entrySetter() and entryGetter() return.
        t.add("setCustomAbbreviation:specifier:", &C::setCustomAbbreviation);
        t.add("customAbbreviation:", &C::customAbbreviation);
        return t;
    }();
    return table;
}

void VCBSCityAbbreviationEntryViewController::viewDidLoad()
{
    VCBSEntryViewController::viewDidLoad();
    auto index = cityIndex();
    // The city is looked up once, on load, so the model has to be set before then. With no usable
    // index or no such city this stays empty and every entry is refused.
    m_worldCity = index ? m_model->cityForIndex(*index) : std::nullopt;
}

std::optional<size_t> VCBSCityAbbreviationEntryViewController::cityIndex() const
{
    auto row = specifier();
    return row ? VCBSCityAbbreviationsListViewController::cityIndexOfSpecifier(*row) : std::nullopt;
}

size_t VCBSCityAbbreviationEntryViewController::entryMaximumLength() const
{
    return WatchFaceSettings::kWorldCityAbbreviationMaximumLength;
}

bool VCBSCityAbbreviationEntryViewController::containsOnlyValidEntryCharacters(std::string_view text) const
{
    return VCBSEntryText::containsOnlyValidCityAbbreviationCharacters(text);
}

void VCBSCityAbbreviationEntryViewController::setCustomAbbreviation(const Value& text, Specifier& row)
{
    auto abbreviation = text.toString();
    // Text is checked again as a whole here, and a valid text is still refused when no city was
    // found.
    if (!VCBSEntryText::isValidCityAbbreviation(abbreviation) || !m_worldCity) {
        // _resetAbbrevEntryField: a refused entry must not look saved.
        resetEntryField();
        return;
    }
    // The row's own report follows the page's store of the same text.
    if (abbreviation == customAbbreviation(row).toString())
        return;
    (void)WatchFaceSettings::shared().setCustomAbbreviationForCityIdentifier(
        abbreviation, std::to_string(m_worldCity->identifier));
}

// The index is resolved on each call, so the text follows the model rather than the city kept at
// load. Without an index it is empty.
Value VCBSCityAbbreviationEntryViewController::customAbbreviation(Specifier&)
{
    auto index = cityIndex();
    return Value(index ? m_model->cityDisplayAbbreviationForIndex(*index) : std::string());
}
