/*
 * Shows the watch's blocked addresses as rows and keeps them in step with two sources: the block
 * list manager and the address book that supplies names. A change in either leads to
 * reloadContent, which rebuilds the rows from the manager's entries and renews the edit button.
 * Rows carry their raw address and contact record identifier, which removal and the detail card
 * read back. Additions start in the contact picker, whose callbacks collect a person's values and
 * pass them to the manager. The editing flag drives the button, the table and the add row
 * together, and didCreate has to run before changes are observed.
 */
#include "plugins/QJSettings/QJBlockListController.h"

#include "platform/store/ContactViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "plugins/QJSettings/QJSettingsController.h"

#include <algorithm>

using namespace vyra;

// The revert has to come first: the reload looks up each title in this same store and would
// otherwise find the contacts as they were read before.
void QJBlockListControllerABChanged(ContactsStore& addressBook, const Value&, QJBlockListController& page)
{
    addressBook.revert();
    page.reloadContent();
}

// The names here are the strings that rows use as actions: "_entryDetail:" and "_deleteEntry:" in
// specifierForBlockedAddress, "_addEntry:" in specifiers. Change both places together. The
// parent's table is chained in, so inherited actions still resolve.
const MethodTable& QJBlockListController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("QJBlockListController", &ListController::classMethodTable());
        t.add("_deleteEntry:", &QJBlockListController::deleteEntry);
        t.add("_addEntry:", &QJBlockListController::addEntry);
        t.add("_entryDetail:", &QJBlockListController::entryDetail);
        return t;
    }();
    return table;
}

QJBlockListController::QJBlockListController()
    : m_blocklist(TouchBlockListManager::create())
{
}

QJBlockListController::~QJBlockListController()
{
    // Both members are empty when didCreate has not run, and the address book may be absent even
    // after it, hence the checks.
    if (m_blockListToken)
        m_blockListToken->remove();
    if (m_addressBook)
        m_addressBook->unregisterExternalChangeCallback(m_addressBookToken);
}

// Kept out of the constructor because shared_from_this works only once a shared pointer owns the
// object. Both callbacks capture the page weakly, so being registered does not keep it alive.
void QJBlockListController::didCreate()
{
    std::weak_ptr<QJBlockListController> weakSelf = std::static_pointer_cast<QJBlockListController>(shared_from_this());
    m_addressBook = QJSettingsController::makeAddressBook(
        [weakSelf](ContactsStore& book) {
            if (auto self = weakSelf.lock())
                QJBlockListControllerABChanged(book, Value(), *self);
        },
        m_addressBookToken);
    // Any sender: another page's manager may change the list too.
    m_blockListToken = EventCenter::defaultCenter().observe(
        TouchBlockListManager::kBlockListChangedNotification, [weakSelf](const Notification&) {
            // The flag is set while deleteEntry removes an entry, as that method updates the rows
            // itself.
            auto self = weakSelf.lock();
            if (self && !self->m_ignoreBlockListChangedNotification)
                self->reloadContent();
        });
}

// Searches phone numbers or e-mail addresses according to the kind of address. Without an address
// book, or for an address of unknown kind, there is no match.
std::optional<ContactsStore::Match> QJBlockListController::personForBlockedAddress(const std::string& address) const
{
    auto type = TouchFriendsDirectory::destinationType(address);
    if (!m_addressBook || type == TouchFriendsDirectory::kDestinationUnknown)
        return std::nullopt;
    return m_addressBook->personForValue(type == TouchFriendsDirectory::kDestinationPhoneNumber
            ? ContactsStore::Property::PhoneNumber
            : ContactsStore::Property::EmailAddress,
        address);
}

// A phone number with a named contact reads "Name (label)", or "Name (formatted number)" when the
// matching value has no label. Without a name it is the formatted number, or the raw address if
// formatting gives nothing. An e-mail address reads "Name (address)" or stands alone. An address
// of unknown kind is shown as it is, even with a match.
std::string QJBlockListController::titleForBlockedAddress(
    const std::string& address, const std::optional<ContactsStore::Match>& match) const
{
    auto type = TouchFriendsDirectory::destinationType(address);
    std::string name = match ? ContactsStore::compositeName(match->person) : std::string();
    if (type == TouchFriendsDirectory::kDestinationPhoneNumber) {
        std::string formatted = TouchFriendsDirectory::formattedPhoneNumber(address);
        if (name.empty())
            return formatted.empty() ? address : formatted;
        return name + " (" + (match->label.empty() ? formatted : text(match->label)) + ")";
    }
    if (type == TouchFriendsDirectory::kDestinationEmailAddress)
        return name.empty() ? address : name + " (" + address + ")";
    return address;
}

std::string QJBlockListController::titleForBlockedAddress(const std::string& address) const
{
    return titleForBlockedAddress(address, personForBlockedAddress(address));
}

int64_t QJBlockListController::recordIDForBlockedAddress(const std::string& address) const
{
    auto match = personForBlockedAddress(address);
    return match ? match->person.identifier : ContactsStore::kInvalidRecordID;
}

SpecifierPtr QJBlockListController::specifierForBlockedAddress(const std::string& address)
{
    // One lookup gives the title and the record identifier: the list may hold thousands of addresses.
    auto match = personForBlockedAddress(address);
    auto self = std::static_pointer_cast<QJBlockListController>(shared_from_this());
    auto row = Specifier::create(titleForBlockedAddress(address, match), self, {}, {}, {}, CellType::Link);
    row->setAction("_entryDetail:");
    // The title is display text and may not contain the address at all, so the raw address travels
    // as the row's value; deleteEntry and entryDetail depend on it.
    row->setValue(Value(address));
    row->setProperty("deletionAction", Value("_deleteEntry:"));
    // Saves entryDetail a second search. The invalid identifier leads it to the card for an
    // unknown contact.
    row->setProperty(kRecordIDProperty, Value(match ? match->person.identifier : ContactsStore::kInvalidRecordID));
    return row;
}

// The group comes first, then the entries in the manager's order, then the add row.
// specifierForRowIndex relies on the single group at index 0. While a cached list exists it is
// returned as it is, so changes show up only after a reload.
SpecifierList QJBlockListController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows { Specifier::groupSpecifierWithIdentifier(text("BLOCKED")) };
    for (const auto& address : m_blocklist->entries())
        rows.push_back(specifierForBlockedAddress(address));
    auto self = std::static_pointer_cast<QJBlockListController>(shared_from_this());
    m_addNewSpecifier = Specifier::buttonSpecifier(text("ADD_NEW_BLOCKED_PERSON"), self, "_addEntry:");
    m_addNewSpecifier->setIdentifier(kAddRowID);
    // A rebuild can happen in the middle of editing, so the new add row has to take over the
    // current state.
    m_addNewSpecifier->setEnabled(!m_editing);
    rows.push_back(m_addNewSpecifier);
    setCachedSpecifiers(rows);
    return rows;
}

void QJBlockListController::viewDidLoad()
{
    ListController::viewDidLoad();
    updateEditDoneButton();
}

void QJBlockListController::viewWillAppear(bool animated)
{
    reloadSpecifiers();
    ListController::viewWillAppear(animated);
}

// The button is renewed as well, because the change may have emptied the list or given it its
// first entry.
void QJBlockListController::reloadContent()
{
    reloadSpecifiers();
    updateEditDoneButton();
}

size_t QJBlockListController::addEntriesFromValues(const std::set<std::string>& values)
{
    size_t added = 0;
    for (const auto& value : values) {
        // The manager compares canonical forms, so another spelling of a blocked value is no new entry.
        if (!m_blocklist->isBlocked(value) && m_blocklist->addEntry(value))
            ++added;
    }
    // No rows are built here: the ignore flag stays off, so the observer set up in didCreate does
    // that when the manager reports the change.
    if (added > 0) {
        if (auto table = this->table()) {
            // Layout runs first so that the content height includes the new rows. With content 900
            // high in a table 600 high the offset is 300, the very end. With content only 200 high
            // and a top inset of 64, the larger of -64 and -400 is -64, which keeps a short list
            // at its top.
            table->layoutIfNeeded();
            double y = std::max(-table->contentInset().top, table->contentSize().height - table->bounds().height());
            table->setContentOffset(Point { 0, y });
        }
    }
    return added;
}

void QJBlockListController::deleteEntry(Specifier& row)
{
    if (&row == m_addNewSpecifier.get())
        return;
    // Finds the shared pointer that belongs to the row, which removeSpecifier needs and which
    // keeps the row alive while the list is rebuilt. A row that is not in the current list is
    // ignored.
    SpecifierPtr shared;
    for (const auto& candidate : cachedSpecifiers())
        if (candidate.get() == &row)
            shared = candidate;
    if (!shared || shared->isGroup())
        return;
    // Without the flag, a change notification arriving during the removal would rebuild the rows,
    // and the one to be removed with animation below would already be gone.
    m_ignoreBlockListChangedNotification = true;
    m_blocklist->removeEntry(shared->value().toString());
    m_ignoreBlockListChangedNotification = false;
    removeSpecifier(shared, true);
    reloadSpecifiers();
    // Goes through updateEditDoneButton, which ends editing when the last entry has been removed.
    updateForEditingState();
}

void QJBlockListController::updateEditDoneButton()
{
    if (m_blocklist->entries().empty()) {
        navigationItem()->setRightBarButtonItem(nullptr);
        if (m_editing) {
            // Cleared before the call, since updateForEditingState comes back into this method. On
            // that second pass the flag is false, so the two methods stop calling each other.
            m_editing = false;
            updateForEditingState();
        }
        return;
    }
    std::weak_ptr<QJBlockListController> weakSelf = std::static_pointer_cast<QJBlockListController>(shared_from_this());
    // A new item is made each time, because title and style follow the editing flag.
    auto item = std::make_shared<BarButtonItem>(text(m_editing ? "PEOPLE_DONE" : "PEOPLE_EDIT"),
        m_editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain, [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->editDoneButtonTapped();
        });
    navigationItem()->setRightBarButtonItem(item);
}

void QJBlockListController::editDoneButtonTapped()
{
    m_editing = !m_editing;
    updateForEditingState();
}

void QJBlockListController::updateForEditingState()
{
    updateEditDoneButton();
    navigationItem()->setHidesBackButton(m_editing, true);
    if (auto table = this->table())
        table->setEditing(m_editing, true);
    // The add row does not exist until specifiers has run, and only a row now in the list can be
    // reloaded.
    if (m_addNewSpecifier && containsSpecifier(m_addNewSpecifier)) {
        m_addNewSpecifier->setEnabled(!m_editing);
        reloadSpecifier(m_addNewSpecifier);
    }
}

SpecifierPtr QJBlockListController::specifierForRowIndex(long row)
{
    // Skips the group, which is part of the list but is no table row. With two entries the list is
    // group, first, second, add row: row 0 gives index 1, and row 2 gives index 3, the add row.
    // Negative rows count as 0, and rows past the end give null.
    size_t index = size_t(kSpecifierStartIndex) + size_t(std::max(0L, row));
    return index < cachedSpecifiers().size() ? cachedSpecifiers()[index] : nullptr;
}

bool QJBlockListController::tableViewCanEditRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    auto row = specifierForRowIndex(indexPath.row);
    // The add row is the one row that cannot be removed.
    return row && row != m_addNewSpecifier;
}

TableViewCellEditingStyle QJBlockListController::tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath&)
{
    return TableViewCellEditingStyle::Delete;
}

bool QJBlockListController::tableViewShouldIndentWhileEditingRowAtIndexPath(
    TableView& table, const IndexPath& indexPath)
{
    return tableViewCanEditRowAtIndexPath(table, indexPath);
}

std::optional<std::string> QJBlockListController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    TableView&, const IndexPath&)
{
    return text("BLOCKLIST_REMOVE");
}

void QJBlockListController::tableViewCommitEditingStyleForRowAtIndexPath(
    TableView&, TableViewCellEditingStyle style, const IndexPath& indexPath)
{
    auto row = specifierForRowIndex(indexPath.row);
    if (style == TableViewCellEditingStyle::Delete && row && row != m_addNewSpecifier)
        deleteEntry(*row);
}

void QJBlockListController::addEntry(Specifier&)
{
    presentPeoplePicker(*this, std::static_pointer_cast<QJBlockListController>(shared_from_this()), m_addressBook,
        text("CHOOSE_CONTACT_TO_BLOCK"));
}

// The set folds together values stored twice. A missing address book, the invalid identifier and a
// failed read all give an empty set, which callers treat as nothing to block.
std::set<std::string> QJBlockListController::allPhoneAndEmailValuesForRecord(int64_t recordID)
{
    std::set<std::string> result;
    if (!m_addressBook || recordID == ContactsStore::kInvalidRecordID)
        return result;
    if (auto values = m_addressBook->values(recordID); values.ok()) {
        for (const auto& value : values.value())
            result.insert(value.value);
    }
    return result;
}

void QJBlockListController::addEntryFromPeoplePickerForPersonAnimateView(const ContactsStore::Person* person, bool)
{
    if (person)
        addEntriesFromValues(allPhoneAndEmailValuesForRecord(person->identifier));
    dismissPeoplePicker();
}

bool QJBlockListController::peoplePickerShouldContinueAfterSelectingPerson(
    ContactPickerController&, const ContactsStore::Person& person, TableViewCell* cell)
{
    if (cell)
        cell->setHighlighted(true, false);
    addEntryFromPeoplePickerForPersonAnimateView(&person, true);
    // The choice is complete at this point: the values were added and the picker dismissed, so it
    // has nothing to continue with.
    return false;
}

bool QJBlockListController::peoplePickerCanSelectPerson(ContactPickerController&, int64_t recordID)
{
    // One unblocked value is enough: a contact with two numbers, one of them blocked, can still be
    // chosen. A contact without values cannot, as any_of is false for an empty set.
    auto values = allPhoneAndEmailValuesForRecord(recordID);
    return std::any_of(
        values.begin(), values.end(), [this](const std::string& value) { return !m_blocklist->isBlocked(value); });
}

void QJBlockListController::entryDetail(Specifier& row)
{
    std::string address = row.value().toString();
    // An address of unknown kind is treated as an e-mail address here, since the card needs one of
    // the two properties.
    auto property = TouchFriendsDirectory::destinationType(address) == TouchFriendsDirectory::kDestinationPhoneNumber
        ? ContactsStore::Property::PhoneNumber
        : ContactsStore::Property::EmailAddress;
    int64_t recordID = row.property(kRecordIDProperty).toInteger(ContactsStore::kInvalidRecordID);
    std::shared_ptr<ContactViewController> card;
    // The person is read again by identifier, so a contact that can no longer be found gets the
    // card for an unknown one.
    if (auto person = m_addressBook ? m_addressBook->person(recordID) : std::nullopt) {
        card = ContactViewController::createForPerson(m_addressBook, *person);
        card->setAllowsEditing(false);
        // The first value that is the address once no-break spaces are plain ones. Entries are kept in their
        // canonical form, which a value's text rarely is, so canonical forms are compared too.
        std::string canonical = TouchFriendsDirectory::canonicalRawForm(address);
        // Counts only values of the chosen property. Among phone, e-mail, phone, the second phone
        // number has index 1, not 2.
        size_t index = 0;
        for (const auto& value : card->displayedValues()) {
            if (value.property != property)
                continue;
            std::string plain = value.value;
            // A no-break space takes two bytes in UTF-8, so two are replaced by one plain space.
            // Each pass removes one, which ends the loop.
            for (size_t at; (at = plain.find("\u00a0")) != std::string::npos;)
                plain.replace(at, 2, " ");
            if (plain == address || TouchFriendsDirectory::canonicalRawForm(plain) == canonical) {
                card->setHighlightedValue(property, index);
                break;
            }
            ++index;
        }
    } else {
        // With no contact to show, the card is built from the address alone, under the main phone
        // label for either kind.
        card = ContactViewController::createForUnknownPerson(
            m_addressBook, { { property, ContactsStore::kMainPhoneLabel, address } });
    }
    QJStyleContactViewForBridge(*card);
    card->setTintColor(CompanionPalette::tintColor());
    if (auto navigation = navigationController())
        navigation->pushViewController(card, true);
}
