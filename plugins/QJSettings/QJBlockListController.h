#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/store/ContactsStore.h"
#include "platform/ui/ListController.h"
#include "platform/watch/TouchFriendsDirectory.h"

#include <set>

// The addresses the watch's touch-message app accepts nothing from: one row per blocked phone number or
// e-mail address, the button that blocks a contact's addresses, removal one by one or in edit mode.
class QJBlockListController : public vyra::ListController {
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

    std::shared_ptr<vyra::TouchBlockListManager> m_blocklist;
    // The page's own address book; absent without one.
    std::shared_ptr<vyra::ContactsStore> m_addressBook;
    vyra::SpecifierPtr m_addNewSpecifier;
    vyra::EventCenter::TokenPtr m_blockListToken;
    bool m_editing = false;
    bool m_ignoreBlockListChangedNotification = false;
};
