/*
 * Builds two single-choice lists, one of languages and one of regions, as a radio group followed
 * by a row for each choice. The group finds its getter and setter by name through the controller's
 * method table: the getter supplies the value of the checked row, the setter receives the value of
 * a tapped one. A language pick is only remembered and passed to the sheet. A region pick is
 * written through the selector at once, repeated to the opening row, and closes the list.
 */
#include "platform/ui/LanguageListController.h"

#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SetupSheetController.h"

#include <algorithm>
#include <set>

namespace vyra {

namespace {

// The code serves as both value and identifier, so the group's getter and setter deal in codes
// such as "fr" while the title is only for show.
SpecifierPtr choiceRow(const std::string& title, const std::string& value)
{
    auto row = Specifier::create(title, nullptr, {}, {}, {}, CellType::ListItem);
    row->setValue(Value(value));
    row->setIdentifier(value);
    return row;
}

// The getter and setter names must match entries in the target's classMethodTable.
SpecifierPtr radioGroup(
    const char* identifier, const std::shared_ptr<MethodTarget>& target, const char* getter, const char* setter)
{
    auto group = Specifier::groupSpecifierWithIdentifier(identifier);
    group->setRadioGroup(true);
    group->setTarget(target);
    group->setGetter(getter);
    group->setSetter(setter);
    return group;
}

}

// Built on first use and then shared; ListController's table is passed in as the parent.
const MethodTable& LanguageListController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("LanguageListController", &ListController::classMethodTable());
        t.add("selectedLanguage:", &LanguageListController::selectedLanguage);
        t.add("setSelectedLanguage:specifier:", &LanguageListController::setSelectedLanguage);
        return t;
    }();
    return table;
}

// The static makes this one selector common to all controllers that don't override the method.
std::shared_ptr<LanguageSelector> LanguageListController::languageSelector()
{
    static auto phone = std::make_shared<LanguageSelector>();
    return phone;
}

std::shared_ptr<RegionSelector> LanguageListController::localeSelector()
{
    static auto phone = std::make_shared<RegionSelector>();
    return phone;
}

SpecifierList LanguageListController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows;
    auto self = std::static_pointer_cast<LanguageListController>(shared_from_this());
    rows.push_back(radioGroup(kLanguageGroupID, self, "selectedLanguage:", "setSelectedLanguage:specifier:"));
    for (const auto& language : languageSelector()->systemLanguages()) {
        // Each language by its own name, the way a reader of that language finds it.
        auto name = LocaleServices::displayNameForLanguage(
            language, language, LocaleServices::CapitalizationContext::ListItem);
        // Without a display name the bare code becomes the title, so the language can still be
        // picked.
        rows.push_back(choiceRow(name.value_or(language), language));
    }
    return rows;
}

void LanguageListController::viewWillAppear(bool animated)
{
    ListController::viewWillAppear(animated);
    updateNavigationItem();
}

void LanguageListController::updateNavigationItem()
{
    setTitle("Language");
}

// The pick comes before the selector's language, so the check mark moves although nothing has been
// written yet.
Value LanguageListController::selectedLanguage(Specifier&)
{
    return Value(m_picked.value_or(languageSelector()->deviceLanguageIdentifier()));
}

void LanguageListController::setSelectedLanguage(const Value& value, Specifier&)
{
    if (!value.isString())
        return;
    m_picked = value.string();
    // The sheet is held weakly; once it is gone the pick lives on only in m_picked.
    if (auto sheet = m_sheet.lock())
        sheet->setLanguageSpecifier(*m_picked, specifier());
}

const MethodTable& RegionListController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("RegionListController", &ListController::classMethodTable());
        t.add("selectedRegion:", &RegionListController::selectedRegion);
        t.add("setSelectedRegion:specifier:", &RegionListController::setSelectedRegion);
        return t;
    }();
    return table;
}

std::shared_ptr<RegionSelector> RegionListController::localeSelector()
{
    static auto phone = std::make_shared<RegionSelector>();
    return phone;
}

SpecifierList RegionListController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    // Several locales can share a region; the set keeps one row for each code, so "de_CH" and
    // "fr_CH" would give a single CH.
    std::set<std::string> codes;
    for (const auto& identifier : localeSelector()->availableLocaleIdentifiers()) {
        auto code = LocaleServices::regionCodeOfIdentifier(identifier);
        if (!code.empty())
            codes.insert(code);
    }
    // The name comes first in the pair so that the sort orders by what is shown, with the code
    // settling equal names.
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& code : codes)
        named.emplace_back(LocaleServices::displayNameForRegion(code).value_or(code), code);
    std::sort(named.begin(), named.end());
    SpecifierList rows;
    auto self = std::static_pointer_cast<RegionListController>(shared_from_this());
    rows.push_back(radioGroup(kRegionGroupID, self, "selectedRegion:", "setSelectedRegion:specifier:"));
    for (const auto& [name, code] : named)
        rows.push_back(choiceRow(name, code));
    setTitle("Region");
    return rows;
}

Value RegionListController::selectedRegion(Specifier&)
{
    // With no current locale the value is empty, which matches no row because empty codes were
    // skipped, so nothing is checked.
    auto identifier = localeSelector()->currentLocaleIdentifier();
    return Value(identifier ? LocaleServices::regionCodeOfIdentifier(*identifier) : std::string());
}

void RegionListController::setSelectedRegion(const Value& value, Specifier&)
{
    if (!value.isString())
        return;
    // The selector is written first, so the row's setter already finds the new region in place.
    localeSelector()->setLocaleFromRegionCode(value.string());
    if (auto row = specifier())
        row->performSetter(value);
    // Back to the page that opened the list once this selection has finished.
    std::weak_ptr<ViewController> weakSelf = std::static_pointer_cast<ViewController>(shared_from_this());
    TaskQueues::main()->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // Pops only while this list is still on top; otherwise the pop would take away some other
        // page.
        if (auto navigation = self->navigationController(); navigation && navigation->topViewController() == self)
            navigation->popViewControllerAnimated(true);
    });
}

}
