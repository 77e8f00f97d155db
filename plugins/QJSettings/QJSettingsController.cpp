/*
 * Shows the friend slots as table rows and turns taps, deletions, drags and contact choices into
 * calls on the friend list manager. The manager holds the truth: its change notification reaches
 * reloadFriends, which rebuilds the rows, ignores the change or puts the rebuild off, depending on
 * two flags set by deletions and drags. Rows are found by their place in the cached specifier
 * list, so slot, table row and clock image share one index. didCreate must run after construction
 * to connect the address book and the notification. The editing flag decides the kind of the empty
 * rows, the bar button and whether the blocked link works.
 */
#include "plugins/QJSettings/QJSettingsController.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Transaction.h"

#include <cstdio>

using namespace vyra;

// The extern declarations in the header give these constants external linkage; without them const
// would keep them private to this file and QJFriendCell.cpp could not link to them. Padding,
// indicator and padding add up to 15 + 32 + 15 = 62, the cell's left margin.
const float iconImageSize = 32.0f;
const float positionIndicatorPadding = 15.0f;
const float positionIndicatorSize = 32.0f;

namespace {

constexpr const char* kQJLogSubsystem = "com.quelm.QJSettings";
constexpr const char* kPickerPredicate = "(emailAddresses.@count > 0) OR (phoneNumbers.@count > 0)";

}

void QJSettingsControllerABChanged(ContactsStore& addressBook, const Value&, QJSettingsController& page)
{
    // The revert comes before the reload, because the rebuilt rows take their monograms from this
    // same book.
    addressBook.revert();
    page.reloadFriends();
}

void QJStyleContactViewForBridge(ContactViewController& view)
{
    // The style is filled in completely and set once; fields not named here keep their defaults.
    ContactViewController::Style style;
    style.backgroundColor = CompanionPalette::backgroundColor();
    style.sectionBackgroundColor = CompanionPalette::backgroundColor();
    style.selectedCellBackgroundColor = CompanionPalette::cellHighlightColor();
    style.separatorColor = CompanionPalette::separatorColor();
    style.singleLineSeparators = true;
    style.valueTextColor = CompanionPalette::textColor();
    view.setStyle(style);
}

const MethodTable& QJSettingsController::classMethodTable()
{
    // Built once, on first use, and chained to the parent's table. The names must match the
    // strings the rows carry: "_addPerson:" as the action of an empty slot and "_deletePerson:" as
    // the deletion action of a friend.
    static const MethodTable table = [] {
        MethodTable t("QJSettingsController", &CompanionPaneController::classMethodTable());
        t.add("_deletePerson:", &QJSettingsController::deletePerson);
        t.add("_addPerson:", &QJSettingsController::addPerson);
        return t;
    }();
    return table;
}

std::shared_ptr<ContactsStore> QJSettingsController::makeAddressBook(
    std::function<void(ContactsStore&)> onChange, int& token)
{
    // Missing authorization is only logged. The book is still created, so callers must be ready
    // for reads that give nothing.
    auto status = ContactsStore::authorizationStatus();
    if (status != ContactsStore::AuthorizationStatus::Authorized)
        SystemConsoleLog::logf(
            LogLevel::Warning, kQJLogSubsystem, "No access to the address book (status %lld)", (long long)status);
    auto book = ContactsStore::create();
    if (!book) {
        SystemConsoleLog::log(
            LogLevel::Error, kQJLogSubsystem, "Could not create the address book: the file cannot be opened");
        return nullptr;
    }
    // The callback is registered with the book itself, so it holds the book weakly; a strong
    // pointer in it could keep the book alive for good. The token is written only when a book was
    // made.
    std::weak_ptr<ContactsStore> weakBook = book;
    token = book->registerExternalChangeCallback([weakBook, onChange = std::move(onChange)] {
        if (auto book = weakBook.lock())
            onChange(*book);
    });
    return book;
}

QJSettingsController::QJSettingsController()
    : m_manager(TouchFriendListManager::create())
    , m_blockList(TouchBlockListManager::create())
{
}

// Saves the list a last time, then undoes both registrations made in didCreate. Either may be
// absent: the token when didCreate never ran, the book also when it could not be created.
QJSettingsController::~QJSettingsController()
{
    (void)m_manager->save();
    if (m_friendsToken)
        m_friendsToken->remove();
    if (m_addressBook)
        m_addressBook->unregisterExternalChangeCallback(m_addressBookToken);
}

void QJSettingsController::didCreate()
{
    // This can't be done in the constructor, where shared_from_this has no owner yet. Both
    // callbacks hold the page weakly, so being registered doesn't keep it alive and a late call
    // finds nothing to do.
    std::weak_ptr<QJSettingsController> weakSelf = std::static_pointer_cast<QJSettingsController>(shared_from_this());
    m_addressBook = makeAddressBook(
        [weakSelf](ContactsStore& book) {
            if (auto self = weakSelf.lock())
                QJSettingsControllerABChanged(book, Value(), *self);
        },
        m_addressBookToken);
    m_friendsToken = EventCenter::defaultCenter().observe(
        TouchFriendListManager::kFriendListChangedNotification,
        [weakSelf](const Notification&) {
            if (auto self = weakSelf.lock())
                self->reloadFriends();
        },
        m_manager.get());
}

std::string QJSettingsController::localizedPaneTitle() const
{
    return text("PEOPLE_PANE_TITLE");
}

bool QJSettingsController::isEmptySlot(const SpecifierPtr& row)
{
    // A null row counts as not empty, so callers that need a real row must test for null
    // themselves.
    return row && row->property(kEmptySlotProperty).toBool();
}

SpecifierPtr QJSettingsController::emptySlotSpecifier()
{
    auto self = std::static_pointer_cast<QJSettingsController>(shared_from_this());
    // A button outside edit mode (it opens the contact picker), a plain row while editing.
    auto row = Specifier::create(
        text("ADD_NEW_PERSON"), self, {}, {}, {}, m_editing ? CellType::StaticText : CellType::Button);
    if (!m_editing)
        row->setAction("_addPerson:");
    row->setCellClass("QJFriendCell");
    row->setProperty(kEmptySlotProperty, true);
    return row;
}

SpecifierPtr QJSettingsController::slotSpecifier(size_t position)
{
    auto person = m_manager->friendAtPosition(position);
    if (!person)
        return emptySlotSpecifier();
    auto self = std::static_pointer_cast<QJSettingsController>(shared_from_this());
    auto row = Specifier::create(person->displayName, self, {}, {}, {}, CellType::StaticText);
    row->setCellClass("QJFriendCell");
    row->setProperty("deletionAction", Value("_deletePerson:"));
    // The icon needs the person's card. Without a book, or when the person is no longer in it, the
    // row still shows the name stored with the friend.
    if (auto card = m_addressBook ? m_addressBook->person(person->personID) : std::nullopt)
        row->setIcon(m_monogrammer.monogramForPerson(*card));
    return row;
}

SpecifierList QJSettingsController::specifiers()
{
    // The other methods compare rows by pointer, so the same objects must be handed out until a
    // reload drops the cache.
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    // The order is fixed, and slotPositionOfRow and specifierForRowIndex rely on it: the group at
    // index 0, the slots from index 1, then the blocked group and its link. With twelve slots
    // these are 0, 1 to 12, 13 and 14.
    SpecifierList rows;
    auto friends = Specifier::groupSpecifier(text("MY_PEOPLE_HEADER"));
    friends->setFooterText(text(m_manager->isFull() ? "FRIENDS_FULL" : "FRIENDS_LIST_EXPLANATION"));
    rows.push_back(friends);
    for (size_t i = 0; i < m_manager->slotCount(); ++i)
        rows.push_back(slotSpecifier(i));
    auto blockedGroup = Specifier::groupSpecifierWithIdentifier(kBlockedGroupID);
    blockedGroup->setFooterText(text("FOOTER_TEXT"));
    rows.push_back(blockedGroup);
    auto self = std::static_pointer_cast<QJSettingsController>(shared_from_this());
    m_blockedSpecifier = Specifier::create(text("BLOCKED"), self, {}, {}, "QJBlockListController", CellType::Link);
    m_blockedSpecifier->setIdentifier(kBlockedRowID);
    // Rows can be rebuilt while editing, so the link starts in the state updateForEditingState
    // would give it.
    m_blockedSpecifier->setEnabled(!m_editing);
    rows.push_back(m_blockedSpecifier);
    setCachedSpecifiers(rows);
    return rows;
}

void QJSettingsController::viewWillAppear(bool animated)
{
    // The rows are rebuilt on each appearance, which picks up changes made while another page was
    // in front.
    reloadSpecifiers();
    updateEditDoneButton();
    CompanionPaneController::viewWillAppear(animated);
}

std::string QJSettingsController::positionImageName(size_t slot)
{
    // Slot 0 is the top of the dial and takes the number 12; other slots use their own, padded to
    // two digits, so slot 3 gives "position-03".
    char name[32];
    std::snprintf(name, sizeof name, "position-%02zu", slot == 0 ? size_t(12) : slot);
    return name;
}

void QJSettingsController::viewDidLoad()
{
    CompanionPaneController::viewDidLoad();
    updateEditDoneButton();
    auto table = this->table();
    // An image is stored for each slot even when there is no table to add it to, so the vector's
    // index stays equal to the slot number. The images belong to the places on the dial, not to
    // the friends, and don't travel with a dragged row.
    for (size_t i = 0; i < m_manager->slotCount(); ++i) {
        auto indicator = std::make_shared<ImageView>(
            Image::named(positionImageName(i), bundleResourcePath(), Screen::mainScreen().scale()));
        indicator->setFrame(Rect(0, 0, positionIndicatorSize, positionIndicatorSize));
        if (table)
            table->addSubview(indicator);
        m_positionIndicatorImageViews.push_back(indicator);
    }
}

void QJSettingsController::viewDidLayoutSubviews()
{
    CompanionPaneController::viewDidLayoutSubviews();
    auto table = this->table();
    if (!table)
        return;
    for (size_t i = 0; i < m_positionIndicatorImageViews.size(); ++i) {
        // Each image is centred on its row, with 31 as the middle of the 62 wide margin (15 + 32 /
        // 2). An image 32 wide gets x = 31 - 16 = 15; for a row at y 100 with height 44 its y is
        // 100 + 22 - 16 = 106.
        Rect row = table->rectForRowAtIndexPath({ 0, long(i) });
        auto& indicator = m_positionIndicatorImageViews[i];
        Rect f = indicator->frame();
        indicator->setFrame(
            Rect(31 - f.width() / 2, row.y() + row.height() / 2 - f.height() / 2, f.width(), f.height()));
    }
}

void QJSettingsController::reloadFriends()
{
    // Ignoring wins over postponing: during a deletion nothing is done at all, not even a mark for
    // later. During a drag the change is only marked, since a rebuild would replace the rows under
    // the finger, but the button is still brought up to date.
    if (m_ignorePeopleDidChangeNotification)
        return;
    if (m_postponeTableReloadFromPeopleChange)
        m_needsTableReloadFromPeopleChange = true;
    else
        reloadSpecifiers();
    updateEditDoneButton();
}

void QJSettingsController::updateEditDoneButton()
{
    if (m_manager->friendCount() == 0) {
        navigationItem()->setRightBarButtonItem(nullptr);
        // With no friend left there is nothing to edit, so editing ends here. The flag must be
        // cleared before the call, because updateForEditingState calls this method again; that
        // second pass finds the flag false and returns, which ends the recursion.
        if (m_editing) {
            m_editing = false;
            updateForEditingState();
        }
        return;
    }
    std::weak_ptr<QJSettingsController> weakSelf = std::static_pointer_cast<QJSettingsController>(shared_from_this());
    // Title and style follow the editing flag, so a new item is made on each call. Its action
    // holds the page weakly, because the page's own navigation item keeps the button.
    auto item = std::make_shared<BarButtonItem>(text(m_editing ? "PEOPLE_DONE" : "PEOPLE_EDIT"),
        m_editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain, [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->editDoneButtonTapped();
        });
    navigationItem()->setRightBarButtonItem(item);
}

void QJSettingsController::editDoneButtonTapped()
{
    m_editing = !m_editing;
    updateForEditingState();
    // Tapping Done saves the list at once. Editing that ends because the last friend was removed
    // doesn't pass through here; the destructor's save covers it.
    if (!m_editing)
        (void)m_manager->save();
}

void QJSettingsController::updateForEditingState()
{
    // This may clear m_editing when the list is empty, so it runs first and the lines below read
    // the flag afterwards.
    updateEditDoneButton();
    navigationItem()->setHidesBackButton(m_editing, true);
    if (auto table = this->table())
        table->setEditing(m_editing, true);
    CellType slotKind = m_editing ? CellType::StaticText : CellType::Button;
    for (const auto& row : cachedSpecifiers()) {
        // Friends keep their kind in both modes. An empty slot that already fits the mode is
        // skipped, so calling this again reloads no slot row needlessly.
        if (!isEmptySlot(row) || row->cellType() == slotKind)
            continue;
        row->setCellType(slotKind);
        // The empty string takes the action away, so a tap during editing doesn't open the picker.
        row->setAction(m_editing ? "" : "_addPerson:");
        reloadSpecifier(row, true);
    }
    if (m_blockedSpecifier) {
        m_blockedSpecifier->setEnabled(!m_editing);
        reloadSpecifier(m_blockedSpecifier, true);
    }
}

std::optional<size_t> QJSettingsController::slotPositionOfRow(const Specifier& row)
{
    const auto& rows = cachedSpecifiers();
    // Rows are matched by identity, not by title, since the empty slots all look alike. Index 5 is
    // slot 4; the upper bound leaves out the blocked group and its link.
    for (size_t index = size_t(kSpecifierStartIndex); index < rows.size() && index <= m_manager->slotCount(); ++index) {
        if (rows[index].get() == &row)
            return index - kSpecifierStartIndex;
    }
    return std::nullopt;
}

void QJSettingsController::deletePerson(Specifier& row)
{
    auto slot = slotPositionOfRow(row);
    if (!slot)
        return;
    size_t position = *slot;
    // Holds a shared reference to the row, since `row` is only a reference and the replacement
    // below takes the object out of the list.
    SpecifierPtr shared = cachedSpecifiers()[position + kSpecifierStartIndex];
    // The manager's notification would rebuild the whole list through reloadFriends. The flag is
    // set just around the removal, so that later changes are heard again.
    m_ignorePeopleDidChangeNotification = true;
    m_manager->removeFriendAtPosition(position);
    m_ignorePeopleDidChangeNotification = false;
    // The slot stays in place as an empty one; the other rows are not reloaded.
    replaceContiguousSpecifiers({ shared }, { emptySlotSpecifier() }, true);
    // Needed when this was the last friend: editing then ends, and the empty row just inserted as
    // plain text becomes a button again.
    updateForEditingState();
    if (position < m_positionIndicatorImageViews.size()) {
        auto indicator = m_positionIndicatorImageViews[position];
        // The delete confirmation may have faded the slot's image out, and the new empty row has
        // no confirmation to close. Running animations are removed first, so an unfinished fade
        // doesn't compete with this one.
        if (indicator->alpha() < 1) {
            indicator->layer()->removeAllAnimations();
            View::animate(0.3, [indicator] { indicator->setAlpha(1); });
        }
    }
}

SpecifierPtr QJSettingsController::specifierForRowIndex(const IndexPath& indexPath)
{
    if (indexPath.section == 0) {
        // Skips the group at index 0: row 0 is index 1. With twelve slots row 11 is index 12, the
        // last one accepted; row 12 would be index 13, the blocked group, and gives null.
        size_t index = size_t(kSpecifierStartIndex) + size_t(indexPath.row);
        return index < cachedSpecifiers().size() && index <= m_manager->slotCount() ? cachedSpecifiers()[index]
                                                                                    : nullptr;
    }
    if (indexPath.section == 1)
        return m_blockedSpecifier;
    return nullptr;
}

bool QJSettingsController::tableViewCanEditRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    // Empty slots count as editable too, because tableViewCanMoveRowAtIndexPath uses this answer
    // and they can be dragged like friends. The editing style keeps the delete control off them.
    return specifierForRowIndex(indexPath) != m_blockedSpecifier;
}

bool QJSettingsController::tableViewCanMoveRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    return tableViewCanEditRowAtIndexPath(table, indexPath);
}

TableViewCellEditingStyle QJSettingsController::tableViewEditingStyleForRowAtIndexPath(
    TableView&, const IndexPath& indexPath)
{
    auto row = specifierForRowIndex(indexPath);
    // The blocked row would get Delete here, but tableViewCanEditRowAtIndexPath refuses it and the
    // commit checks the row again.
    return isEmptySlot(row) ? TableViewCellEditingStyle::None : TableViewCellEditingStyle::Delete;
}

bool QJSettingsController::tableViewShouldIndentWhileEditingRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    auto row = specifierForRowIndex(indexPath);
    // An empty slot has no delete control, so its text needs no room for one.
    return row != m_blockedSpecifier && !isEmptySlot(row);
}

bool QJSettingsController::tableViewShouldHighlightRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    auto row = specifierForRowIndex(indexPath);
    // Only rows that do something on a tap light up. A friend's card opens from its detail button
    // instead.
    return row == m_blockedSpecifier || isEmptySlot(row);
}

std::optional<std::string> QJSettingsController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    TableView&, const IndexPath&)
{
    return text("FRIEND_REMOVE");
}

void QJSettingsController::tableViewCommitEditingStyleForRowAtIndexPath(
    TableView&, TableViewCellEditingStyle style, const IndexPath& indexPath)
{
    // The row is looked up again at the commit, so a position that has no friend row is left
    // alone.
    auto row = specifierForRowIndex(indexPath);
    if (style == TableViewCellEditingStyle::Delete && row && row != m_blockedSpecifier && !isEmptySlot(row))
        deletePerson(*row);
}

IndexPath QJSettingsController::tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
    TableView&, const IndexPath& from, const IndexPath& proposed)
{
    // Friend-list changes wait while a row is dragged; the drop applies them.
    m_postponeTableReloadFromPeopleChange = true;
    // Returning `from` sends the row back to its own place. With a maximum of twelve, row 11
    // passes (11 + 1 is not above 12) and row 12 is refused, as is anything in the blocked
    // section.
    if (proposed.section != 0 || size_t(proposed.row) + 1 > m_manager->maximumFriendCount())
        return from;
    return proposed;
}

void QJSettingsController::tableViewMoveRowAtIndexPathToIndexPath(
    TableView&, const IndexPath& from, const IndexPath& to)
{
    if (from != to) {
        // The manager's notification comes back while the flag is still set: it only marks the reload.
        m_manager->moveFriend(size_t(from.row), size_t(to.row));
    }
    // Every drop ends the drag, also one on its own place or a refused one, so later changes reload again.
    m_postponeTableReloadFromPeopleChange = false;
    // The mark can come from this move or from another change during the drag, so it is tested
    // even when the row was dropped where it started.
    if (m_needsTableReloadFromPeopleChange) {
        m_needsTableReloadFromPeopleChange = false;
        reloadSpecifiers();
    }
}

void QJSettingsController::addPerson(Specifier& row)
{
    auto position = slotPositionOfRow(row);
    if (!position)
        return;
    // Contact values may have changed since the last picker, so they are read anew. This must come
    // before presenting, because the picker then asks which people can be chosen.
    m_addPersonValueCache.clear();
    // The picker's answer doesn't name a slot; this index carries it to
    // addEntryFromPeoplePickerForPersonAnimateView.
    m_activeAddIndex = uint32_t(*position);
    presentPeoplePicker(*this, std::static_pointer_cast<QJSettingsController>(shared_from_this()), m_addressBook,
        text("CHOOSE_CONTACT_TO_ADD"));
}

void QJSettingsController::addEntryFromPeoplePickerForPersonAnimateView(const ContactsStore::Person* person, bool)
{
    if (person) {
        // The first value the watch can reach the person at: not blocked, not another friend's.
        std::string destination;
        std::vector<ContactsStore::LabeledValue> values;
        // Without a book, or when the read fails, the list stays empty and no friend is added.
        if (auto stored = m_addressBook ? m_addressBook->values(person->identifier)
                                        : Result<std::vector<ContactsStore::LabeledValue>>(values);
            stored.ok())
            values = std::move(stored.value());
        // If the first value is blocked and the second belongs to a friend, the third is taken.
        // The search stops there, so the book's order decides between several usable values.
        for (const auto& value : values) {
            if (!m_manager->hasFriendWithDestination(value.value) && !m_blockList->isBlocked(value.value)) {
                destination = value.value;
                break;
            }
        }
        std::string name = ContactsStore::compositeName(*person);
        // A person without a composite name is shown by the destination. The rows aren't reloaded
        // here; that is left to the manager's notification.
        if (!destination.empty())
            m_manager->setFriendAtPosition(
                TouchFriend { name.empty() ? destination : name, person->identifier, destination }, m_activeAddIndex);
    }
    // The picker goes in each case, also when no value was usable.
    dismissPeoplePicker();
}

bool QJSettingsController::peoplePickerShouldContinueAfterSelectingPerson(
    ContactPickerController&, const ContactsStore::Person& person, TableViewCell*)
{
    addEntryFromPeoplePickerForPersonAnimateView(&person, true);
    // The choice is complete at this point, so the picker must not go on to the person's details.
    return false;
}

bool QJSettingsController::peoplePickerCanSelectPerson(ContactPickerController&, int64_t recordID)
{
    return canAddPersonWithRecordID(recordID);
}

bool QJSettingsController::canAddPersonWithRecordID(int64_t recordID)
{
    if (recordID == ContactsStore::kInvalidRecordID || !m_addressBook)
        return false;
    // The dictionary is keyed by strings, so record 42 is stored under "42".
    std::string key = std::to_string(recordID);
    auto cached = m_addPersonValueCache.find(key);
    if (cached == m_addPersonValueCache.end()) {
        Array destinations;
        // A failed read is cached as an empty list too, and isn't tried again until addPerson
        // clears the cache.
        if (auto values = m_addressBook->values(recordID); values.ok()) {
            for (const auto& value : values.value())
                destinations.push_back(Value(value.value));
        }
        cached = m_addPersonValueCache.emplace(key, Value(destinations)).first;
    }
    std::vector<std::string> destinations;
    for (const auto& value : cached->second.array())
        destinations.push_back(value.toString());
    // Only the contact's values are cached. Friends and blocked addresses are checked on each
    // call, so changes to them count at once.
    return touchFriendCanBeAdded(*m_manager, m_blockList.get(), destinations);
}

void QJSettingsController::personDetail(const TouchFriend& person)
{
    std::shared_ptr<ContactViewController> card;
    if (auto stored = m_addressBook ? m_addressBook->person(person.personID) : std::nullopt) {
        card = ContactViewController::createForPerson(m_addressBook, *stored);
        card->setAllowsEditing(false);
        card->setShowsLinkedPeople(true);
    } else {
        // The person isn't in the book, so the card is built from the stored destination alone.
        // Whatever the directory doesn't class as a phone number is shown as an e-mail address.
        bool phone = TouchFriendsDirectory::destinationType(person.primaryDestination)
            == TouchFriendsDirectory::kDestinationPhoneNumber;
        card = ContactViewController::createForUnknownPerson(m_addressBook,
            { { phone ? ContactsStore::Property::PhoneNumber : ContactsStore::Property::EmailAddress,
                phone ? ContactsStore::kPhoneProductLabel : ContactsStore::kHomeLabel, person.primaryDestination } });
    }
    QJStyleContactViewForBridge(*card);
    card->setTintColor(CompanionPalette::tintColor());
    if (auto navigation = navigationController())
        navigation->pushViewController(card, true);
}

std::shared_ptr<TableViewCell> QJSettingsController::tableViewCellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath)
{
    auto cell = CompanionPaneController::tableViewCellForRowAtIndexPath(table, indexPath);
    auto* friendCell = dynamic_cast<QJFriendCell*>(cell.get());
    if (!friendCell)
        return cell;
    // Set for each row handed out, because prepareForReuse drops the delegate.
    friendCell->setDelegate(std::static_pointer_cast<QJSettingsController>(shared_from_this()));
    auto row = specifierForRowIndex(indexPath);
    if (indexPath.section != 0 || !row || isEmptySlot(row)) {
        // A reused cell may still carry the detail button of the friend it showed before.
        friendCell->setAccessoryView(nullptr);
        return cell;
    }
    // The detail button shows the friend's card.
    auto button = Button::buttonWithType(ButtonType::DetailDisclosure);
    button->setTitleColor(CompanionPalette::tintColor());
    button->setFrame(Rect(0, 0, 22, 22));
    // The button lives inside the table, which belongs to the page; strong pointers in its action
    // would keep both alive in a cycle.
    std::weak_ptr<QJSettingsController> weakSelf = std::static_pointer_cast<QJSettingsController>(shared_from_this());
    std::weak_ptr<TableView> weakTable = std::static_pointer_cast<TableView>(table.shared_from_this());
    button->addAction(
        [weakSelf, weakTable, indexPath](Control&) {
            auto self = weakSelf.lock();
            auto table = weakTable.lock();
            if (self && table)
                self->tableViewAccessoryButtonTappedForRowWithIndexPath(*table, indexPath);
        },
        ControlEvents::kTouchUpInside);
    friendCell->setAccessoryView(button);
    return cell;
}

void QJSettingsController::tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& indexPath)
{
    if (indexPath.section != 0)
        return;
    // The friend is looked up at the time of the tap. A slot emptied since then gives none, and
    // nothing opens.
    if (auto person = m_manager->friendAtPosition(size_t(indexPath.row)))
        personDetail(*person);
}

void QJSettingsController::friendCellWillTransitionToShowingDeleteConfirmation(
    QJFriendCell& cell, bool willTransition, bool showing)
{
    // The cell reports each change twice; acting only on the first report lets the image fade
    // together with the confirmation.
    if (!willTransition)
        return;
    auto table = this->table();
    auto indexPath = table ? table->indexPathForCell(cell) : std::nullopt;
    // The cell may have left the table, and the index must have an image.
    if (!indexPath || indexPath->section != 0 || size_t(indexPath->row) >= m_positionIndicatorImageViews.size())
        return;
    auto indicator = m_positionIndicatorImageViews[size_t(indexPath->row)];
    // The alpha tests skip a fade when the image is already in the wanted state, since the cell
    // also reports changes that have nothing to do with the confirmation.
    if (showing && indicator->alpha() > 0) {
        indicator->layer()->removeAllAnimations();
        View::animate(0.1, [indicator] { indicator->setAlpha(0); });
    } else if (!showing && indicator->alpha() < 1) {
        indicator->layer()->removeAllAnimations();
        View::animate(0.2, 0.1, 0, [indicator] { indicator->setAlpha(1); });
    }
}
