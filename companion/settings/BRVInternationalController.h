/*
 * Keeps one snapshot of the watch's locales info and serves the pane's rows from it and from two
 * selectors. The lists and flags change together in handleLocalesInfoError; the tap handler reads
 * the flags to open a row or make it wait, and the locale rules read the lists.
 */
#pragma once

#include "companion/settings/BRVLanguageSelector.h"
#include "companion/settings/BRVLocaleSelector.h"
#include "companion/settings/BRVRemoteLoadingListController.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/watch/WatchSystemSettings.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The watch's language, region format and calendar. The locales info is asked of the watch at creation; rows
// that open a list wait for it (a spinner in the row) and open by themselves once it is in.
class BRVInternationalController : public BRVRemoteLoadingListController {
public:
    static constexpr const char* kLocaleRowID = "LOCALE";
    static constexpr const char* kCalendarRowID = "CALENDAR";
    static constexpr const char* kLanguageRowID = "LANGUAGE";

    // Creates the pane with its writers and sends the first query.
    static std::shared_ptr<BRVInternationalController> create();
    // Leaves the selectors null; create() sets them, and getters such as pindleLanguage and
    // calendar rely on them.
    BRVInternationalController();
    std::string className() const override { return "BRVInternationalController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    const std::shared_ptr<BRVLanguageSelector>& languageSelector() const { return m_languageSelector; }
    const std::shared_ptr<BRVLocaleSelector>& localeSelector() const { return m_localeSelector; }

    // The two lists here, the calendars and the default calendars are empty until a good reply and
    // again after a failed one.
    const std::vector<std::string>& systemLanguages() const { return m_systemLanguages; }
    const std::vector<std::string>& availableLocaleIdentifiers() const { return m_availableLocaleIdentifiers; }
    const std::vector<std::string>& supportedCalendars() const { return m_supportedCalendars; }
    const std::map<std::string, std::string>& defaultCalendars() const { return m_defaultCalendars; }
    // True after a failed reply as well; the info is usable only when errorHasOccurred() is false
    // too.
    bool hasFetchedLocalesInfo() const { return m_hasFetchedLocalesInfo; }
    bool errorHasOccurred() const { return m_errorHasOccurred; }

    vyra::SpecifierList specifiers() override;
    void queryPindleForLocalesInfo();
    void handleLocalesInfoError(std::optional<vyra::Dictionary> info, std::optional<vyra::Error> error);
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;

    vyra::Value pindleLanguage(vyra::Specifier&);
    void setPindleLanguageSpecifier(const vyra::Value& language, vyra::Specifier&);
    void showLanguageSheet(vyra::Specifier&);
    vyra::Value countryForCurrentLocale(vyra::Specifier&);
    void setCountryForLocale(const vyra::Value&);
    vyra::Value calendar(vyra::Specifier&);
    void setCalendarSpecifier(const vyra::Value& calendar, vyra::Specifier&);

    // Locale rules, on the watch's locales info.
    std::string validateLocale(const std::string& identifier);
    // Falls back to the Gregorian calendar when the watch's table has no entry for the country or
    // the locale.
    std::string defaultCalendarForLocaleID(const std::string& identifier);
    // Edits components in place, so the caller's copy matches the returned identifier.
    std::string canonicalLocaleIdentifierWithValidCalendarForComponents(vyra::LocaleServices::Components& components);

private:
    std::shared_ptr<BRVLanguageSelector> m_languageSelector;
    std::shared_ptr<BRVLocaleSelector> m_localeSelector;
    std::shared_ptr<vyra::WatchSystemSettings> m_channel;
    std::vector<std::string> m_systemLanguages;
    std::vector<std::string> m_availableLocaleIdentifiers;
    std::vector<std::string> m_supportedCalendars;
    // Calendar identifiers keyed by locale identifier, or by "*_" and a country code for a whole
    // country, such as "*_TH".
    std::map<std::string, std::string> m_defaultCalendars;
    bool m_hasFetchedLocalesInfo = false;
    // Stays set until the next good reply, also while a retry is out.
    bool m_errorHasOccurred = false;
};
