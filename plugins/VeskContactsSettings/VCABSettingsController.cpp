/*
 * Runs the contacts pane, which shows either the watch's own sort and name order rows or a footer
 * that sums up the phone's settings. The rows reach their getters and setters by name through the
 * method table, and those read and write through m_domain. A change of the mirror setting pushes
 * all the contact keys from one side or the other. The contact store is watched from didCreate
 * until the destructor, and an outside change reloads the rows.
 */
#include "plugins/VeskContactsSettings/VCABSettingsController.h"

#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/FormattedText.h"
#include "plugins/VeskContactsSettings/VCABSettingsShortNameController.h"

using namespace vyra;

VCABSettingsController::VCABSettingsController()
    : m_addressBook(ContactsStore::create())
{
}

// Kept out of the constructor because shared_from_this works only once a shared pointer owns the
// object.
void VCABSettingsController::didCreate()
{
    if (!m_addressBook)
        return;
    // The store keeps the callback and the page keeps the store, so a strong pointer here would
    // form a cycle and the destructor that unregisters would not run.
    std::weak_ptr<ListController> weakSelf = std::static_pointer_cast<ListController>(shared_from_this());
    m_changeToken = m_addressBook->registerExternalChangeCallback([weakSelf] {
        auto self = std::static_pointer_cast<VCABSettingsController>(weakSelf.lock());
        if (!self)
            return;
        self->m_addressBook->revert();
        self->reloadSpecifiers();
    });
}

VCABSettingsController::~VCABSettingsController()
{
    // A token of zero means that nothing was registered, as when didCreate has not run.
    if (m_addressBook && m_changeToken)
        m_addressBook->unregisterExternalChangeCallback(m_changeToken);
}

const MethodTable& VCABSettingsController::classMethodTable()
{
    static const MethodTable table = [] {
        // Chained to the base pane's table, so only the accessors added here need listing.
        MethodTable t("VCABSettingsController", &CompanionPaneController::classMethodTable());
        t.add("contactsSortOrder:", &VCABSettingsController::contactsSortOrder);
        t.add("setContactsSortOrder:specifier:", &VCABSettingsController::setContactsSortOrderSpecifier);
        t.add("personNameOrder:", &VCABSettingsController::personNameOrder);
        t.add("setPersonNameOrder:specifier:", &VCABSettingsController::setPersonNameOrderSpecifier);
        return t;
    }();
    return table;
}

std::string VCABSettingsController::localizedPaneTitle() const
{
    return text("CONTACTS");
}

void VCABSettingsController::mirrorSettingsChanged(MirrorSetting setting)
{
    // Only MirrorPhone pushes the phone's values; any other setting pushes the watch copy.
    synchronizeContactsSettings(setting != MirrorSetting::MirrorPhone);
}

void VCABSettingsController::synchronizeContactsSettings(bool fromWatchCopy)
{
    if (fromWatchCopy)
        (void)m_domain.syncManager()->synchronizeVeskDomain(ContactsStore::kSettingsDomain, contactsKeys());
    else
        (void)m_domain.syncManager()->synchronizePhoneDomain(ContactsStore::kSettingsDomain, contactsKeys());
}

SpecifierList VCABSettingsController::mirroredApplicationGroupSpecifiers()
{
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    auto rows = loadSpecifiersFromListFile("VCABSettings", self);
    // Cleared before the search, so that a list without one of these rows does not leave a pointer
    // to a row of an earlier list.
    m_contactsSortOrderSpecifier.reset();
    m_personNameOrderSpecifier.reset();
    // From last to first, so the first row of each identifier in the file is the one kept.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const auto& row = *it;
        if (row->identifier() == "ContactsSortOrder") {
            row->setTarget(self);
            m_contactsSortOrderSpecifier = row;
        } else if (row->identifier() == "PersonNameOrder") {
            row->setTarget(self);
            m_personNameOrderSpecifier = row;
        }
    }
    return rows;
}

std::string VCABSettingsController::localizedMirroringDetailFooter()
{
    auto phone = ContactsStore::phoneDisplaySettings();
    // Any value but zero counts as last name first: a sort ordering of 1 with a name format of 0
    // gives "LAST" for sorting and "FIRST" for display.
    std::string sort = text(phone.sortOrdering != 0 ? "LAST" : "FIRST");
    std::string display = text(phone.compositeNameFormat != 0 ? "LAST" : "FIRST");
    std::string line = text("SETTING_DESCRIPTION_LINE_FORMAT_WITH_COLON");
    std::string plain = text("SETTING_DESCRIPTION_NO_COLON");
    std::string footer = formatText(plain, { text("PULL_FROM_FAVORITES") });
    footer += formatText(line, { text("Sort Order"), sort });
    footer += formatText(line, { text("Display Order"), display });
    if (phone.shortNameFormatEnabled == 1) {
        // The fallback for format 2 and for any value not tested below.
        const char* format = "SHORT_NAME_FORMAT_FIRST_ONLY";
        if (phone.shortNameFormat == 3)
            format = "SHORT_NAME_FORMAT_LAST_ONLY";
        else if (phone.shortNameFormat == 1)
            format = "SHORT_NAME_FORMAT_INITIAL_FIRST";
        else if (phone.shortNameFormat == 0)
            format = "SHORT_NAME_FORMAT_INITIAL_LAST";
        footer += formatText(line, { text("Short Name"), text(format) });
    }
    // Tested apart from the short name format, so the nickname line can appear when that format is
    // off.
    if (phone.shortNameFormatPrefersNicknames == 1)
        footer += formatText(plain, { text("Prefer Nicknames") });
    return footer;
}

Value VCABSettingsController::contactsSortOrder(Specifier&)
{
    // With nothing usable stored, sorting falls back to 1, whereas the name order below falls back
    // to 0.
    return m_domain.integerForKey(ContactsStore::kSortOrderKey, 1);
}

void VCABSettingsController::setContactsSortOrderSpecifier(const Value& value, Specifier&)
{
    // Stored as an integer because integerForKey ignores strings and would answer with its
    // default.
    m_domain.setValueForKeySyncWithClient(Value(value.toInteger()), ContactsStore::kSortOrderKey, true);
}

Value VCABSettingsController::personNameOrder(Specifier&)
{
    return m_domain.integerForKey(ContactsStore::kNameOrderingKey, 0);
}

void VCABSettingsController::setPersonNameOrderSpecifier(const Value& value, Specifier&)
{
    m_domain.setValueForKeySyncWithClient(Value(value.toInteger()), ContactsStore::kNameOrderingKey, true);
}

// The short name page is listed as well, since pages are created from their class names.
VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(VCABSettingsController), VYRA_BUNDLE_CLASS(VCABSettingsShortNameController));
