/*
 * Reads and writes the watch's language, region and calendar around one locales info dictionary
 * fetched through m_channel. create() builds the two selectors and sends the query;
 * handleLocalesInfoError stores the reply in the member lists, or empties them, and sets the two
 * flags that decide whether a row may open. Row getters and setters are listed by name in the
 * method table and work through the selectors, while the locale rules at the end compute on the
 * stored lists.
 */
#include "companion/settings/BRVInternationalController.h"

#include "companion/settings/BRVInternationalLanguageSetupController.h"
#include "companion/settings/BRVPaneRegistration.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/CompanionPaneController.h"

#include <algorithm>
#include <cctype>

using namespace vyra;

namespace {

BRVCreatedPaneRegistrar<BRVInternationalController> s_registrar("BRVInternationalController");

bool contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The calendar row offers the calendars the watch supports.
void setCalendarChoices(Specifier& row, const std::vector<std::string>& calendars)
{
    // Values keep the watch's identifiers and only the titles are capitalised, so "japanese" stays
    // the value and "Japanese" is what the row shows. Both lists are filled in step and pair up by
    // index.
    Array values;
    std::vector<std::string> titles;
    for (std::string calendar : calendars) {
        values.push_back(Value(calendar));
        // The empty check guards calendar[0], and the cast matters because std::toupper is
        // undefined for negative char values.
        if (!calendar.empty())
            calendar[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(calendar[0])));
        titles.push_back(calendar);
    }
    row.setValuesAndTitles(std::move(values), std::move(titles));
}

}

const MethodTable& BRVInternationalController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVInternationalController", &ListController::classMethodTable());
        t.add("pindleLanguage:", &BRVInternationalController::pindleLanguage);
        t.add("setPindleLanguage:specifier:", &BRVInternationalController::setPindleLanguageSpecifier);
        t.add("showLanguageSheet:", &BRVInternationalController::showLanguageSheet);
        t.add("countryForCurrentLocale:", &BRVInternationalController::countryForCurrentLocale);
        t.add("setCountryForLocale:", &BRVInternationalController::setCountryForLocale);
        t.add("calendar:", &BRVInternationalController::calendar);
        t.add("setCalendar:specifier:", &BRVInternationalController::setCalendarSpecifier);
        return t;
    }();
    return table;
}

std::shared_ptr<BRVInternationalController> BRVInternationalController::create()
{
    // The selectors take a shared pointer to the pane and the query uses shared_from_this(),
    // neither of which works inside the constructor, so this is done once make_shared has
    // returned.
    auto pane = std::make_shared<BRVInternationalController>();
    pane->m_languageSelector = std::make_shared<BRVLanguageSelector>(pane);
    pane->m_localeSelector = std::make_shared<BRVLocaleSelector>(pane);
    pane->m_channel = WatchSystemSettings::create(TaskQueues::main());
    pane->queryPindleForLocalesInfo();
    return pane;
}

BRVInternationalController::BRVInternationalController()
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

SpecifierList BRVInternationalController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = loadSpecifiersFromListFile("International");
    for (const auto& row : rows) {
        // Rows loaded before the watch replies get an empty choice list here, and
        // handleLocalesInfoError fills it later; rows loaded after a good reply get their choices
        // at once.
        if (row->identifier() == kCalendarRowID)
            setCalendarChoices(*row, m_supportedCalendars);
    }
    return rows;
}

void BRVInternationalController::queryPindleForLocalesInfo()
{
    if (!m_channel)
        m_channel = WatchSystemSettings::create(TaskQueues::main());
    // The weak pointer lets the pane go away while the query is out; a reply arriving afterwards
    // is dropped.
    std::weak_ptr<BRVInternationalController> weakSelf
        = std::static_pointer_cast<BRVInternationalController>(shared_from_this());
    m_channel->requestLocalesInfo([weakSelf](std::optional<Dictionary> info, std::optional<Error> error) {
        // The channel answers on the main queue.
        if (auto self = weakSelf.lock())
            self->handleLocalesInfoError(std::move(info), std::move(error));
    });
}

void BRVInternationalController::handleLocalesInfoError(std::optional<Dictionary> info, std::optional<Error> error)
{
    // Set on failure too: the flag means that a reply came, so it must be read together with
    // m_errorHasOccurred.
    m_hasFetchedLocalesInfo = true;
    if (!info || error) {
        m_errorHasOccurred = true;
        PAIRING_LOG_WARNING("Error has occured: %s", error ? error->description().c_str() : "(null)");
        // Emptying the lists keeps values of an earlier reply from feeding the locale rules.
        m_systemLanguages.clear();
        m_availableLocaleIdentifiers.clear();
        m_supportedCalendars.clear();
        m_defaultCalendars.clear();
        CompanionPaneController::presentWatchUnreachableAlert(*this);
        stopSpinner();
        return;
    }
    // Must be cleared before the waiting row is selected again below; a selection reaching
    // tableViewDidSelectRowAtIndexPath with the flag still set would show the spinner and send
    // another query.
    m_errorHasOccurred = false;
    m_systemLanguages = WatchSystemSettings::strings(*info, WatchSystemSettings::kSystemLanguagesKey);
    m_availableLocaleIdentifiers
        = WatchSystemSettings::strings(*info, WatchSystemSettings::kAvailableLocaleIdentifiersKey);
    m_supportedCalendars = WatchSystemSettings::strings(*info, WatchSystemSettings::kSupportedCalendarsKey);
    m_defaultCalendars = WatchSystemSettings::stringDictionary(*info, WatchSystemSettings::kDefaultCalendarsKey);
    if (auto calendarRow = specifierForID(kCalendarRowID)) {
        setCalendarChoices(*calendarRow, m_supportedCalendars);
        reloadSpecifier(calendarRow);
    }
    if (auto waiting = remoteLoadingSpecifier())
        reselect(waiting);
    stopSpinner();
}

void BRVInternationalController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    auto row = specifierAtIndexPath(indexPath);
    if (!row)
        return;
    // Three cases: a good reply lets the row open; with no reply yet the row only shows the
    // spinner, since the first query is still out; after a failed reply it shows the spinner and
    // the query is sent again.
    if (m_hasFetchedLocalesInfo && !m_errorHasOccurred) {
        stopSpinner();
        ListController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
        return;
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
    startSpinnerInCellForSpecifier(row);
    if (m_errorHasOccurred)
        queryPindleForLocalesInfo();
}

Value BRVInternationalController::pindleLanguage(Specifier&)
{
    std::string language = m_languageSelector->deviceLanguageIdentifier();
    return Value(LocaleServices::displayNameForLanguage(language).value_or(language));
}

void BRVInternationalController::setPindleLanguageSpecifier(const Value& language, Specifier& row)
{
    if (!language.isString())
        return;
    // The locale is set from the new language as well, so one pick writes both.
    m_languageSelector->setLanguage(language.string());
    m_localeSelector->setLocaleFromLanguageIdentifier(language.string());
    reloadSpecifier(std::static_pointer_cast<Specifier>(row.shared_from_this()));
}

void BRVInternationalController::showLanguageSheet(Specifier& row)
{
    auto self = std::static_pointer_cast<BRVInternationalController>(shared_from_this());
    auto rowPtr = std::static_pointer_cast<Specifier>(row.shared_from_this());
    auto sheet = std::make_shared<BRVInternationalLanguageSetupController>();
    sheet->setParentController(self);
    sheet->setSpecifier(rowPtr);
    // The sheet's commit() runs the row's setter on this target and writes nothing when there is
    // none.
    rowPtr->setTarget(self);
    CompanionPalette::styleNavigationBar(*sheet->navigationBar());
    sheet->showFrom(*this);
}

Value BRVInternationalController::countryForCurrentLocale(Specifier&)
{
    auto locale = m_localeSelector->currentLocale();
    // A missing locale and a locale without a region both end as "US"; a region with no display
    // name is shown as its code.
    std::string region = locale ? LocaleServices::regionCodeOfIdentifier(*locale) : std::string();
    if (region.empty())
        region = "US";
    std::string name = LocaleServices::displayNameForRegion(region, {}, LocaleServices::CapitalizationContext::ListItem)
                           .value_or(region);
    PAIRING_LOG_WARNING(
        "locale %s region %s localized %s", locale.value_or("(null)").c_str(), region.c_str(), name.c_str());
    return Value(name);
}

void BRVInternationalController::setCountryForLocale(const Value&)
{
    // The passed value is ignored: the region list writes through localeSelector(), and this only
    // reloads the row.
    reloadSpecifierID(kLocaleRowID);
}

Value BRVInternationalController::calendar(Specifier& row)
{
    // The first hit wins: the row's own value, then a calendar named in the locale identifier,
    // then the default for that locale.
    if (Value set = row.value(); set.isString() && !set.string().empty())
        return set;
    std::string identifier = m_localeSelector->localeIdentifierForDerivation();
    auto components = LocaleServices::componentsFromLocaleIdentifier(identifier);
    if (auto it = components.find(LocaleServices::kCalendarKey); it != components.end())
        return Value(it->second);
    return Value(defaultCalendarForLocaleID(identifier));
}

void BRVInternationalController::setCalendarSpecifier(const Value& calendar, Specifier&)
{
    if (!calendar.isString())
        return;
    m_localeSelector->setLocaleFromCalendarID(calendar.string());
    reloadSpecifierID(kCalendarRowID);
}

std::string BRVInternationalController::validateLocale(const std::string& identifier)
{
    // Only the language code is looked up, so with "fr" available "fr_CH" passes unchanged. If
    // "xx_CH" fails and the language list is "de", "fr", the loop passes over "de" and puts "fr"
    // in place of "xx".
    if (contains(m_availableLocaleIdentifiers, LocaleServices::languageCodeOfIdentifier(identifier)))
        return identifier;
    // The language list always reads as at least "en", so there is always a first entry to try.
    for (const auto& language : m_languageSelector->quelmLanguages()) {
        if (contains(m_availableLocaleIdentifiers, LocaleServices::languageCodeOfIdentifier(language)))
            return LocaleServices::replacingLanguage(identifier, language);
    }
    // Reached when no language matches, which includes an empty locale list before the first good
    // reply or after a failure.
    return LocaleServices::canonicalLocaleIdentifier(m_localeSelector->localeIdentifierForDerivation());
}

std::string BRVInternationalController::defaultCalendarForLocaleID(const std::string& identifier)
{
    auto components = LocaleServices::componentsFromLocaleIdentifier(identifier);
    // A country-wide entry goes before one for the exact locale: for "th_TH" the key "*_TH" is
    // tried first, whatever the language.
    if (auto country = components.find(LocaleServices::kCountryCodeKey); country != components.end()) {
        if (auto it = m_defaultCalendars.find("*_" + country->second); it != m_defaultCalendars.end())
            return it->second;
    }
    // The calendar is left out of this key, so a locale that names one still finds the default of
    // its plain form.
    LocaleServices::Components base;
    for (const char* key : { LocaleServices::kLanguageCodeKey, LocaleServices::kCountryCodeKey,
             LocaleServices::kScriptCodeKey, LocaleServices::kVariantCodeKey }) {
        if (auto it = components.find(key); it != components.end())
            base[key] = it->second;
    }
    if (auto it = m_defaultCalendars.find(LocaleServices::localeIdentifierFromComponents(base));
        it != m_defaultCalendars.end())
        return it->second;
    return LocaleServices::kGregorianCalendar;
}

// Drops a calendar that is the default anyway and names one where the default is not supported;
// the caller's components change along with the returned identifier. With default "buddhist", a
// named "buddhist" is removed, a named "japanese" stays, and a locale naming none is left alone
// while "buddhist" is supported.
std::string BRVInternationalController::canonicalLocaleIdentifierWithValidCalendarForComponents(
    LocaleServices::Components& components)
{
    std::string identifier = LocaleServices::localeIdentifierFromComponents(components);
    std::string defaultCalendar = defaultCalendarForLocaleID(identifier);
    if (auto it = components.find(LocaleServices::kCalendarKey); it != components.end()) {
        if (it->second == defaultCalendar) {
            components.erase(it);
            identifier = LocaleServices::localeIdentifierFromComponents(components);
        }
        return identifier;
    }
    // A default outside the supported list must not stay implicit, so Gregorian is named outright;
    // with an empty list this happens to every locale that names no calendar.
    if (!contains(m_supportedCalendars, defaultCalendar)) {
        components[LocaleServices::kCalendarKey] = LocaleServices::kGregorianCalendar;
        identifier = LocaleServices::localeIdentifierFromComponents(components);
    }
    return identifier;
}
