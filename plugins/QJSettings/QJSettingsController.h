#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/ImageView.h"

#include "platform/watch/TouchFriendsDirectory.h"
#include <vector>

// The sizes of the friends page's icons and clock-position indicators, exported for the watch app's phone side.
extern const float iconImageSize;
extern const float positionIndicatorPadding;
extern const float positionIndicatorSize;

// The friends page of the watch's touch-message app: twelve slots like the positions of a clock face, each
// a friend or empty, and the link to the blocked addresses. The list is the directory's; this page shows,
// edits and saves it.
class QJSettingsController : public vyra::CompanionPaneController {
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

    std::shared_ptr<vyra::TouchFriendListManager> m_manager;
    std::vector<std::shared_ptr<vyra::ImageView>> m_positionIndicatorImageViews;
    vyra::SpecifierPtr m_blockedSpecifier;
    vyra::EventCenter::TokenPtr m_friendsToken;
    bool m_editing = false;
    bool m_ignorePeopleDidChangeNotification = false;
    bool m_postponeTableReloadFromPeopleChange = false;
    bool m_needsTableReloadFromPeopleChange = false;
};
