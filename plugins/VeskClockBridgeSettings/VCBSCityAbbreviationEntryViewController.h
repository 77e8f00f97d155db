/*
 * Declares the page that edits one city's abbreviation on top of the general text-entry page. The
 * base class is given the setter and getter names, the length limit and the character check
 * through overrides, while this class holds the city model and the city being edited.
 */
#pragma once

#include "plugins/VeskClockBridgeSettings/VCBSEntryViewController.h"
#include "plugins/VeskClockBridgeSettings/VCBSWorldCityDisplayListModel.h"

#include <optional>

// The watch face's abbreviation of one world-clock city (the city of the row that opened the page).
class VCBSCityAbbreviationEntryViewController : public VCBSEntryViewController {
public:
    explicit VCBSCityAbbreviationEntryViewController(
        std::shared_ptr<VCBSWorldCityDisplayListModel> model = VCBSWorldCityDisplayListModel::sharedInstance());
    std::string className() const override { return "VCBSCityAbbreviationEntryViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // Has to be called before viewDidLoad, which takes the city from the model; a later call would
    // leave the earlier city in place.
    void setModel(std::shared_ptr<VCBSWorldCityDisplayListModel> model) { m_model = std::move(model); }
    void viewDidLoad() override;

    void setCustomAbbreviation(const vyra::Value& text, vyra::Specifier& row);
    vyra::Value customAbbreviation(vyra::Specifier& row);
    std::shared_ptr<vyra::TextField> abbrevEntry() const { return entryField(); }
    const std::optional<vyra::WorldClockCity>& worldCity() const { return m_worldCity; }

protected:
    // These strings are looked up in classMethodTable(), so a rename must be made in both places.
    const char* entrySetter() const override { return "setCustomAbbreviation:specifier:"; }
    const char* entryGetter() const override { return "customAbbreviation:"; }
    size_t entryMaximumLength() const override;
    bool containsOnlyValidEntryCharacters(std::string_view text) const override;

private:
    std::optional<size_t> cityIndex() const;

    std::shared_ptr<VCBSWorldCityDisplayListModel> m_model;
    // Filled by viewDidLoad and empty until then, or when the opening row names no city.
    std::optional<vyra::WorldClockCity> m_worldCity;
};
