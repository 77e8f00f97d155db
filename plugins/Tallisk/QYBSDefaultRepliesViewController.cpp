/*
 * Edits the canned replies, one text row for each slot of the store. A row carries its slot number
 * as a property, and the getter and setter use that number to find the reply, so rows need no
 * other state. The store's default replies appear as placeholders, and an empty stored reply lets
 * them show.
 */
#include "plugins/Tallisk/QYBSDefaultRepliesViewController.h"

#include "platform/runtime/ChatLocalization.h"
#include "platform/ui/Application.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

using namespace vyra;

namespace {

constexpr const char* kEditorTable = "MessagesNotificationsSpecifiers";

}

QYBSDefaultRepliesViewController::QYBSDefaultRepliesViewController(std::shared_ptr<QYVeskCannedRepliesStore> store)
    : m_store(std::move(store))
{
}

const MethodTable& QYBSDefaultRepliesViewController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("QYBSDefaultRepliesViewController", &ListController::classMethodTable());
        // The names must match the setter and getter strings given to the rows in specifiers(),
        // since the rows reach these methods by name.
        t.add("setCustomReply:specifier:", &QYBSDefaultRepliesViewController::setCustomReply);
        t.add("customReply:", &QYBSDefaultRepliesViewController::customReply);
        return t;
    }();
    return table;
}

SpecifierList QYBSDefaultRepliesViewController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    SpecifierList rows;
    auto group = Specifier::groupSpecifier(localizedString("DEFAULT_REPLIES", kEditorTable));
    group->setFooterText(localizedString("DEFAULT_REPLIES_HELP", kEditorTable));
    rows.push_back(group);
    // Indexed by slot below, so it has to hold at least count() entries.
    auto defaults = m_store->defaultRepliesForLanguage(std::nullopt);
    for (size_t slot = 0; slot < m_store->count(); ++slot) {
        auto row = Specifier::create({}, self, "setCustomReply:specifier:", "customReply:", {}, CellType::EditText);
        row->setProperty(SpecifierKey::kPlaceholder, Value(defaults[slot]));
        // Without this number the getter and setter could not tell the rows apart, as they all
        // share the same two methods and have no title.
        row->setProperty(kCannedReplyIndexKey, Value(int64_t(slot)));
        rows.push_back(row);
    }
    setCachedSpecifiers(rows);
    return rows;
}

std::shared_ptr<TableViewCell> QYBSDefaultRepliesViewController::tableViewCellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    auto cell = ListController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    // Cells of another kind, or without a text field, pass through unchanged.
    if (auto row = std::dynamic_pointer_cast<ListTableCell>(cell)) {
        if (auto field = row->textField())
            field->setClearButtonMode(TextFieldViewMode::Always);
    }
    return cell;
}

// Ends editing through the key window, so it need not know which row has the focus. With no
// application or key window it does nothing.
void QYBSDefaultRepliesViewController::returnPressedAtEnd()
{
    auto app = Application::shared();
    if (auto window = app ? app->keyWindow() : nullptr)
        window->endEditing(false);
}

void QYBSDefaultRepliesViewController::setCustomReply(const Value& text, Specifier& row)
{
    auto reply = text.toString();
    // A cleared field is the way back to the default reply, so "" is stored; only typed blanks are refused.
    if (!reply.empty() && ChatLocalization::isWhitespaceOrNewlineOnly(reply)) {
        // The store was not touched, so reloading the row replaces the typed blanks with the reply
        // still stored there.
        reloadSpecifier(std::static_pointer_cast<Specifier>(row.shared_from_this()));
        return;
    }
    m_store->setCustomReply(reply, customReplyIndexOfSpecifier(row));
}

Value QYBSDefaultRepliesViewController::customReply(Specifier& row)
{
    auto replies = m_store->customReplies();
    auto slot = customReplyIndexOfSpecifier(row);
    // A slot beyond the stored list reads as empty: with two replies stored, slots 2 and up show
    // their placeholders.
    return Value(slot < replies.size() ? replies[slot] : std::string());
}

size_t QYBSDefaultRepliesViewController::customReplyIndexOfSpecifier(const Specifier& row)
{
    return static_cast<size_t>(row.property(kCannedReplyIndexKey).toInteger());
}
