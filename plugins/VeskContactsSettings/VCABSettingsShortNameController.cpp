/*
 * Builds the short-name settings page and carries its switch and radio choices to and from the
 * contacts domain. specifiers() makes the rows once and ties them by method name to the getters
 * and setters registered in classMethodTable(). It also keeps the switch and the block of format
 * rows in members, which setShortNameEnabled() later uses to take the block out or put it back
 * without rebuilding the page. Getters supply a default when nothing is stored, and setters write
 * through the domain's syncing call.
 */
#include "plugins/VeskContactsSettings/VCABSettingsShortNameController.h"

#include "platform/store/ContactsStore.h"

using namespace vyra;

namespace {

// The position is the stored code: 0 is initial and last name, 2 first name only, 3 last name
// only. Reordering the entries would change what codes already stored mean. Each string serves
// both as the label's lookup key and as the row's identifier.
constexpr const char* kFormatKeys[] = { "SHORT_NAME_FORMAT_INITIAL_LAST", "SHORT_NAME_FORMAT_INITIAL_FIRST",
    "SHORT_NAME_FORMAT_FIRST_ONLY", "SHORT_NAME_FORMAT_LAST_ONLY" };

}

const MethodTable& VCABSettingsShortNameController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("VCABSettingsShortNameController", &ListController::classMethodTable());
        // These strings must match the getter and setter names given to the rows in specifiers(),
        // including the colon that ends each setter.
        t.add("shortNameEnabled", &VCABSettingsShortNameController::shortNameEnabled);
        t.add("setShortNameEnabled:", &VCABSettingsShortNameController::setShortNameEnabled);
        t.add("shortNameFormat", &VCABSettingsShortNameController::shortNameFormat);
        t.add("setShortNameFormat:", &VCABSettingsShortNameController::setShortNameFormat);
        t.add("preferNicknames", &VCABSettingsShortNameController::preferNicknames);
        t.add("setPreferNicknames:", &VCABSettingsShortNameController::setPreferNicknames);
        return t;
    }();
    return table;
}

SpecifierList VCABSettingsShortNameController::specifiers()
{
    // Building again would replace the member specifiers, and setShortNameEnabled() would then
    // look for objects that are not in the cached rows.
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    SpecifierList rows;
    rows.push_back(Specifier::emptyGroupSpecifier());
    m_shortNameEnabledSpecifier
        = Specifier::create(text("Short Name"), self, "setShortNameEnabled:", "shortNameEnabled", {}, CellType::Switch);
    m_shortNameEnabledSpecifier->setIdentifier("SHORT_NAME_ENABLED_ID");
    m_shortNameEnabledSpecifier->setDefaultValue(Value(true));
    rows.push_back(m_shortNameEnabledSpecifier);

    // The radio group's value is the stored code, so a code outside 0-3 ticks no row.
    m_shortNameFormatsGroup = Specifier::groupSpecifierWithIdentifier("SHORT_NAME_FORMAT_GROUP_ID");
    m_shortNameFormatsGroup->setRadioGroup(true);
    m_shortNameFormatsGroup->setFooterText(text("SHORT_NAME_FORMAT_EXPLANATORY"));
    m_shortNameFormatsGroup->setTarget(self);
    m_shortNameFormatsGroup->setGetter("shortNameFormat");
    m_shortNameFormatsGroup->setSetter("setShortNameFormat:");
    // The group header comes first and the four choices follow, so the block is one run of five
    // rows.
    m_shortNameFormatsSpecifiers = { m_shortNameFormatsGroup };
    for (int64_t code = 0; code < 4; ++code) {
        auto choice = Specifier::create(text(kFormatKeys[code]), self, {}, {}, {}, CellType::ListItem);
        choice->setIdentifier(kFormatKeys[code]);
        choice->setValue(Value(code));
        choice->setUserInfo(code);
        m_shortNameFormatsSpecifiers.push_back(choice);
    }
    // The block is built even while short names are off, so that switching them on has rows to
    // insert.
    if (shortNameEnabled().toBool())
        rows.insert(rows.end(), m_shortNameFormatsSpecifiers.begin(), m_shortNameFormatsSpecifiers.end());

    auto nicknamesGroup = Specifier::emptyGroupSpecifier();
    nicknamesGroup->setFooterText(text("PREFER_NICKNAMES_EXPLANTORY"));
    rows.push_back(nicknamesGroup);
    auto nicknames = Specifier::create(
        text("Prefer Nicknames"), self, "setPreferNicknames:", "preferNicknames", {}, CellType::Switch);
    nicknames->setIdentifier("PREFER_NICKNAMES_ID");
    nicknames->setDefaultValue(Value(true));
    rows.push_back(nicknames);
    setCachedSpecifiers(rows);
    return rows;
}

Value VCABSettingsShortNameController::shortNameEnabled()
{
    return m_domain.boolForKey(ContactsStore::kShortNameFormatEnabledKey, true);
}

void VCABSettingsShortNameController::setShortNameEnabled(const Value& value)
{
    bool enabled = value.toBool();
    m_domain.setValueForKeySyncWithClient(Value(enabled), ContactsStore::kShortNameFormatEnabledKey, true);
    // Before specifiers() has run there is no block to move. The value is already stored, so rows
    // built later will follow it.
    if (m_shortNameFormatsSpecifiers.empty())
        return;
    // The group header stands for the whole block. Comparing it with the new state means that
    // setting true twice inserts the rows only once.
    bool shown = containsSpecifier(m_shortNameFormatsGroup);
    if (!enabled && shown) {
        removeContiguousSpecifiers(m_shortNameFormatsSpecifiers, true);
    } else if (enabled && !shown) {
        // The first build puts the switch at index 1, below an empty group, so the block goes in
        // at index 2.
        if (auto index = indexOfSpecifier(m_shortNameEnabledSpecifier))
            insertContiguousSpecifiers(m_shortNameFormatsSpecifiers, *index + 1, true);
    }
}

Value VCABSettingsShortNameController::shortNameFormat()
{
    // With nothing stored the format is 2, the first-name-only row.
    return m_domain.integerForKey(ContactsStore::kShortNameFormatKey, 2);
}

void VCABSettingsShortNameController::setShortNameFormat(const Value& value)
{
    m_domain.setValueForKeySyncWithClient(Value(value.toInteger()), ContactsStore::kShortNameFormatKey, true);
}

Value VCABSettingsShortNameController::preferNicknames()
{
    return m_domain.boolForKey(ContactsStore::kShortNamePreferNicknamesKey, true);
}

void VCABSettingsShortNameController::setPreferNicknames(const Value& value)
{
    m_domain.setValueForKeySyncWithClient(value, ContactsStore::kShortNamePreferNicknamesKey, true);
}
