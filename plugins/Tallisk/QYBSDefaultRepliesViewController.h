/*
 * Declares the reply editor, a list page that works on a store handed in at construction.
 */
#pragma once

#include "platform/ui/ListController.h"
#include "plugins/Tallisk/QYVeskCannedRepliesStore.h"

// The six quick replies as text rows, each showing its default reply as placeholder until the user writes one.
class QYBSDefaultRepliesViewController : public vyra::ListController {
public:
    // The default argument uses the common store; passing another one lets a caller run the page
    // on separate replies.
    explicit QYBSDefaultRepliesViewController(
        std::shared_ptr<QYVeskCannedRepliesStore> store = QYVeskCannedRepliesStore::sharedInstance());
    std::string className() const override { return "QYBSDefaultRepliesViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView& tableView, const vyra::IndexPath& indexPath) override;
    void returnPressedAtEnd();

    // An empty text is stored, while text made only of blanks or line breaks is refused and the
    // row reloaded.
    void setCustomReply(const vyra::Value& text, vyra::Specifier& row);
    vyra::Value customReply(vyra::Specifier& row);
    // Reads the slot that specifiers() put on the row, so it is meant for rows built there.
    static size_t customReplyIndexOfSpecifier(const vyra::Specifier& row);

private:
    std::shared_ptr<QYVeskCannedRepliesStore> m_store;
};
