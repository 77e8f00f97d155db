#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/store/ContactMonogramRenderer.h"
#include "platform/store/ContactPickerController.h"
#include "platform/store/ContactViewController.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/ImageView.h"
#include "platform/watch/TouchFriendsDirectory.h"
#include "plugins/QJSettings/QJFriendCell.h"
#include "plugins/QJSettings/QJPeoplePickerOwner.h"

#include <functional>
#include <vector>

class QJSettingsController;

// The sizes of the friends page's icons and clock-position indicators, exported for the watch app's phone side.
extern const float iconImageSize;
extern const float positionIndicatorPadding;
extern const float positionIndicatorSize;

// The friends page's answer to a change of the address book made elsewhere: forget what was read, show the
// friends again.
void QJSettingsControllerABChanged(
    vyra::ContactsStore& addressBook, const vyra::Value& info, QJSettingsController& page);
// Gives a contact card the companion app's colours.
void QJStyleContactViewForBridge(vyra::ContactViewController& view);

// The friends page of the watch's touch-message app: twelve slots like the positions of a clock face, each
// a friend or empty, and the link to the blocked addresses. The list is the directory's; this page shows,
// edits and saves it.
class QJSettingsController : public vyra::CompanionPaneController,
                             public QJPeoplePickerOwner,
                             public QJFriendCellDelegate {
public:
    static constexpr const char* kStringsTable = "QJSettings";
    static constexpr const char* kEmptySlotProperty = "QJPSEmptySlotCell";
    static constexpr const char* kBlockedGroupID = "BlockedGroup";
    static constexpr const char* kBlockedRowID = "BLOCKED";
    static constexpr int kSpecifierStartIndex = 1;

    QJSettingsController();
    ~QJSettingsController() override;
    std::string className() const override { return "QJSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }
    void didCreate();

    // An address book whose external changes reach `onChange` (registered under `token`); logs and goes on
    // without access, and answers null (logged) when none can be made. Both pages of the bundle use it.
    static std::shared_ptr<vyra::ContactsStore> makeAddressBook(
        std::function<void(vyra::ContactsStore&)> onChange, int& token);

    std::string applicationBundleIdentifier() const override { return "com.quelm.QJ"; }
    std::string localizedPaneTitle() const override;
    vyra::SpecifierList specifiers() override;

    const std::shared_ptr<vyra::TouchFriendListManager>& manager() const { return m_manager; }
    bool isEditingFriends() const { return m_editing; }
    bool postponesTableReload() const { return m_postponeTableReloadFromPeopleChange; }
    bool needsTableReload() const { return m_needsTableReloadFromPeopleChange; }

    void reloadFriends();
    void updateEditDoneButton();
    void editDoneButtonTapped();
    void updateForEditingState();
    void deletePerson(vyra::Specifier& row);
    // Opens the contact picker for the empty slot of this row.
    void addPerson(vyra::Specifier& row);
    // Puts a new friend made of the person at the slot the picker was opened for (none: nothing), then
    // dismisses the picker.
    void addEntryFromPeoplePickerForPersonAnimateView(const vyra::ContactsStore::Person* person, bool animate);
    // Pushes the card of a friend: the book's person, or an unknown contact of the friend's destination.
    void personDetail(const vyra::TouchFriend& person);
    // Whether a person may become a friend (the directory's check, its values kept in addPersonValueCache).
    bool canAddPersonWithRecordID(int64_t recordID);
    const std::shared_ptr<vyra::ContactsStore>& addressBook() const { return m_addressBook; }
    uint32_t activeAddIndex() const { return m_activeAddIndex; }
    const vyra::Dictionary& addPersonValueCache() const { return m_addPersonValueCache; }

    // ContactPickerDelegate.
    bool peoplePickerShouldContinueAfterSelectingPerson(
        vyra::ContactPickerController&, const vyra::ContactsStore::Person& person, vyra::TableViewCell*) override;
    bool peoplePickerCanSelectPerson(vyra::ContactPickerController&, int64_t recordID) override;
    // QJFriendCellDelegate: the slot's indicator fades out while the confirmation shows, back in after.
    void friendCellWillTransitionToShowingDeleteConfirmation(
        QJFriendCell& cell, bool willTransition, bool showing) override;
    // The row of a table position: slots in section 0, the blocked row in section 1.
    vyra::SpecifierPtr specifierForRowIndex(const vyra::IndexPath& indexPath);

    void viewWillAppear(bool animated) override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // One clock-position image per slot, beside the rows of the friends group.
    const std::vector<std::shared_ptr<vyra::ImageView>>& positionIndicatorImageViews() const
    {
        return m_positionIndicatorImageViews;
    }
    // "position-12" for slot 0, then "position-01"...
    static std::string positionImageName(size_t slot);
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    bool tableViewCanMoveRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    vyra::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    bool tableViewShouldHighlightRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(
        vyra::TableView&, vyra::TableViewCellEditingStyle, const vyra::IndexPath&) override;
    vyra::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        vyra::TableView&, const vyra::IndexPath& from, const vyra::IndexPath& proposed) override;
    void tableViewMoveRowAtIndexPathToIndexPath(
        vyra::TableView&, const vyra::IndexPath& from, const vyra::IndexPath& to) override;

private:
    std::string text(const std::string& key) const { return localizedString(key, kStringsTable); }
    vyra::SpecifierPtr slotSpecifier(size_t position);
    vyra::SpecifierPtr emptySlotSpecifier();
    static bool isEmptySlot(const vyra::SpecifierPtr& row);
    // The slot a row of the friends group stands for; none for any other row.
    std::optional<size_t> slotPositionOfRow(const vyra::Specifier& row);

    std::shared_ptr<vyra::TouchFriendListManager> m_manager;
    std::shared_ptr<vyra::TouchBlockListManager> m_blockList;
    std::shared_ptr<vyra::ContactsStore> m_addressBook;
    int m_addressBookToken = 0;
    vyra::ContactMonogramRenderer m_monogrammer { vyra::ContactMonogramRenderer::kStyleFilled, 32 };
    vyra::Dictionary m_addPersonValueCache;
    uint32_t m_activeAddIndex = 0;
    std::vector<std::shared_ptr<vyra::ImageView>> m_positionIndicatorImageViews;
    vyra::SpecifierPtr m_blockedSpecifier;
    vyra::EventCenter::TokenPtr m_friendsToken;
    bool m_editing = false;
    bool m_ignorePeopleDidChangeNotification = false;
    bool m_postponeTableReloadFromPeopleChange = false;
    bool m_needsTableReloadFromPeopleChange = false;
};
