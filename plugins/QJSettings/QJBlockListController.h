#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/store/ContactPickerController.h"
#include "platform/store/ContactsStore.h"
#include "platform/ui/ListController.h"
#include "platform/watch/TouchFriendsDirectory.h"
#include "plugins/QJSettings/QJPeoplePickerOwner.h"

#include <set>

class QJBlockListController;

// The blocked list's answer to a change of the address book made elsewhere: forget what was read, list again.
void QJBlockListControllerABChanged(
    vyra::ContactsStore& addressBook, const vyra::Value& info, QJBlockListController& page);

// The addresses the watch's touch-message app accepts nothing from: one row per blocked phone number or
// e-mail address, the button that blocks a contact's addresses, removal one by one or in edit mode.
class QJBlockListController : public vyra::ListController, public QJPeoplePickerOwner {
public:
    static constexpr const char* kRecordIDProperty = "ABRecordID";
    static constexpr const char* kAddRowID = "ADD_NEW_BLOCKED_PERSON";
    static constexpr int kSpecifierStartIndex = 1;

    QJBlockListController();
    ~QJBlockListController() override;
    std::string className() const override { return "QJBlockListController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }
    void didCreate();

    vyra::SpecifierList specifiers() override;
    const std::shared_ptr<vyra::TouchBlockListManager>& blocklist() const { return m_blocklist; }
    bool isEditingEntries() const { return m_editing; }
    vyra::SpecifierPtr addNewSpecifier() const { return m_addNewSpecifier; }

    // The title of an address row: the formatted number, the address, or the contact's name with them.
    std::string titleForBlockedAddress(const std::string& address) const;
    // The record identifier of the contact behind an address, or the invalid one.
    int64_t recordIDForBlockedAddress(const std::string& address) const;
    vyra::SpecifierPtr specifierForBlockedAddress(const std::string& address);
    void reloadContent();
    // Blocks every value of a contact not yet blocked (in any spelling); scrolls to the end when one was added.
    // Answers how many were added.
    size_t addEntriesFromValues(const std::set<std::string>& values);
    void deleteEntry(vyra::Specifier& row);
    // Opens the contact picker.
    void addEntry(vyra::Specifier& row);
    // Blocks the person's values not yet blocked, then dismisses the picker (also without a person).
    void addEntryFromPeoplePickerForPersonAnimateView(const vyra::ContactsStore::Person* person, bool animate);
    // Pushes the card of the contact behind an address row, or an unknown contact of the address.
    void entryDetail(vyra::Specifier& row);
    // Every phone number and e-mail address of the person; none for an unknown one.
    std::set<std::string> allPhoneAndEmailValuesForRecord(int64_t recordID);
    const std::shared_ptr<vyra::ContactsStore>& addressBook() const { return m_addressBook; }

    // ContactPickerDelegate.
    bool peoplePickerShouldContinueAfterSelectingPerson(
        vyra::ContactPickerController&, const vyra::ContactsStore::Person& person, vyra::TableViewCell* cell) override;
    bool peoplePickerCanSelectPerson(vyra::ContactPickerController&, int64_t recordID) override;
    void updateEditDoneButton();
    void editDoneButtonTapped();
    void updateForEditingState();
    vyra::SpecifierPtr specifierForRowIndex(long row);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool tableViewCanEditRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    vyra::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(
        vyra::TableView&, vyra::TableViewCellEditingStyle, const vyra::IndexPath&) override;

private:
    std::string text(const std::string& key) const { return localizedString(key, "QJSettings"); }
    // The contact behind a phone number or e-mail address, with the label of the matching value.
    std::optional<vyra::ContactsStore::Match> personForBlockedAddress(const std::string& address) const;
    std::string titleForBlockedAddress(
        const std::string& address, const std::optional<vyra::ContactsStore::Match>& match) const;

    std::shared_ptr<vyra::TouchBlockListManager> m_blocklist;
    // The page's own address book; absent without one.
    std::shared_ptr<vyra::ContactsStore> m_addressBook;
    int m_addressBookToken = 0;
    vyra::SpecifierPtr m_addNewSpecifier;
    vyra::EventCenter::TokenPtr m_blockListToken;
    bool m_editing = false;
    bool m_ignoreBlockListChangedNotification = false;
};
