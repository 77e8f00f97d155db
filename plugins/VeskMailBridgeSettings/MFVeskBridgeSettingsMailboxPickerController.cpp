/*
 * Drives two tables: the main picker, and the page it pushes for the mailboxes of one account. In
 * the main table, section 0 holds inboxes and smart mailboxes, and section 1 holds either the
 * accounts or, with a single account, its ordinary mailboxes. refreshData takes accounts and
 * selection from the store and rebuilds the rows. A choice travels the other way, from the account
 * page to the main picker and on to its delegate; neither controller writes to the store itself.
 * Rows are found by vector index, so each change to the lists must be followed by a table reload.
 */
#include "MFVeskBridgeSettingsMailboxPickerController.h"

#include "MFMailHelpers.h"
#include "MFMailPlugInBundle.h"
#include "MFVeskBridgeSettingsMailboxTableViewCell.h"
#include "MFVeskBridgeSettingsManager.h"
#include "MailboxSorting.h"
#include "platform/ui/NavigationController.h"

namespace {

using Cell = MFVeskBridgeSettingsMailboxTableViewCell;

std::shared_ptr<Cell> makeCell(vyra::TableView& table, const char* identifier)
{
    // The cast gives null both when no cell is waiting and when it is of another class; either way
    // a new cell is made.
    auto reused = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCellWithIdentifier(identifier));
    return reused ? reused : std::make_shared<Cell>(identifier);
}

void configureMailboxCell(Cell& cell, const MFVeskBridgeSettingsMailboxPtr& record, const std::string& title,
    const MFVeskBridgeSettingsMailboxPtr& selected)
{
    // A reused cell still carries the values of its former row, so every property is set here, the
    // empty subtitle included.
    cell.setAccessoryType(vyra::TableViewCellAccessoryType::None);
    cell.setTitle(title);
    cell.setIcon(record->icon());
    cell.setLevel(record->level());
    cell.setSubtitle("");
    // The record must not be null, but the selection may be: isEqual then returns false and no
    // checkmark shows.
    cell.setDisplayCheckmark(record->isEqual(selected));
}

std::shared_ptr<MFVeskBridgeSettingsAccountSpecificMailbox> asAccountRecord(const MFVeskBridgeSettingsMailboxPtr& m)
{
    return std::dynamic_pointer_cast<MFVeskBridgeSettingsAccountSpecificMailbox>(m);
}

}

MFVeskBridgeSettingsMailboxPickerController::MFVeskBridgeSettingsMailboxPickerController()
    : TableViewController(vyra::TableViewStyle::Grouped)
{
    // The automatic clearing is off because viewWillAppear deselects the row itself, following the
    // animation of the transition.
    setClearsSelectionOnViewWillAppear(false);
}

void MFVeskBridgeSettingsMailboxPickerController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    refreshData();
}

void MFVeskBridgeSettingsMailboxPickerController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    if (auto selected = tableView()->indexPathForSelectedRow())
        tableView()->deselectRowAtIndexPath(*selected, animated);
}

void MFVeskBridgeSettingsMailboxPickerController::recreateMailboxes()
{
    // Relies on m_activeAccounts being up to date, and the order of the pushes is the order of the
    // rows. With two accounts, row 0 is All Inboxes, rows 1 and 2 are the inboxes and rows 3 to 8
    // the smart mailboxes; with one account, the inbox is row 0 and the smart mailboxes are rows 1
    // to 6.
    m_mailboxes.clear();
    m_singleAccountMailboxes.clear();
    if (severalAccounts())
        m_mailboxes.push_back(
            std::make_shared<MFVeskBridgeSettingsUnifiedMailbox>(MFVeskBridgeSettingsUnifiedMailbox::kAllInboxes));
    // Each account adds exactly one row, even if it has no inbox, since a null mailbox still gives
    // a record.
    for (const auto& account : m_activeAccounts)
        m_mailboxes.push_back(MFVeskBridgeSettingsAccountSpecificMailbox::createWithMailboxUid(
            account->mailboxUidOfType(vyra::MailboxUid::kInbox)));
    // These are the values of the shared mailbox enum, which has no 5; a new smart mailbox must be
    // added here to get a row.
    for (uint32_t type : { 1u, 2u, 3u, 4u, 6u, 7u })
        m_mailboxes.push_back(std::make_shared<MFVeskBridgeSettingsSharedMailbox>(type));
    if (m_activeAccounts.size() == 1) {
        for (const auto& mailbox : MailboxSorting::allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(
                 m_activeAccounts.front(), true, nullptr)) {
            // Special mailboxes are left out; the inbox among them already has its row in section
            // 0.
            if (!mailbox->isSpecial())
                m_singleAccountMailboxes.push_back(
                    MFVeskBridgeSettingsAccountSpecificMailbox::createWithMailboxUid(mailbox));
        }
    }
    m_built = true;
}

void MFVeskBridgeSettingsMailboxPickerController::refreshData()
{
    // The old position has to be taken before the rows are rebuilt, because the comparison at the
    // end decides whether to scroll.
    auto remembered = indexPathForMailbox(m_selectedMailbox);
    auto store = MFVeskBridgeSettingsManager::sharedInstance();
    if (store) {
        // The cache is reloaded first, so that the active accounts read next reflect the current
        // ones.
        store->reloadCachedAccounts();
        m_activeAccounts = store->activeAccounts();
    } else {
        m_activeAccounts.clear();
    }
    // A pushed account page is popped only if it is on top and its account is gone. If the user
    // has already gone back, the reference is just dropped. It survives only while the page is on
    // top and its account still exists.
    if (m_currentAccountMailboxPickerController) {
        auto navigation = navigationController();
        bool onTop = navigation && navigation->topViewController() == m_currentAccountMailboxPickerController;
        bool stillThere = false;
        for (const auto& account : m_activeAccounts)
            stillThere |= account->uniqueIdentifier()
                == m_currentAccountMailboxPickerController->account()->uniqueIdentifier();
        if (onTop && !stillThere)
            navigation->popViewControllerAnimated(true);
        if (!onTop || !stillThere)
            m_currentAccountMailboxPickerController.reset();
    }
    recreateMailboxes();
    m_selectedMailbox = store ? store->includeMailMailbox() : nullptr;
    tableView()->reloadData();
    auto now = indexPathForMailbox(m_selectedMailbox);
    // Scrolls only when the selection has moved, so a refresh without changes leaves the user's
    // scroll position alone. For example, when a second account appears, All Inboxes takes row 0
    // and the first inbox moves from row 0 to row 1, which brings it into view.
    if (now && now != remembered)
        tableView()->scrollToRowAtIndexPath(*now, vyra::TableViewScrollPosition::Middle, false);
}

std::optional<vyra::IndexPath> MFVeskBridgeSettingsMailboxPickerController::indexPathForMailbox(
    const MFVeskBridgeSettingsMailboxPtr& mailbox) const
{
    // Until the first build there are no rows to search.
    if (!mailbox || !m_built)
        return std::nullopt;
    for (size_t i = 0; i < m_mailboxes.size(); ++i) {
        if (m_mailboxes[i]->isEqual(mailbox))
            return vyra::IndexPath::forRowInSection(static_cast<long>(i), 0);
    }
    for (size_t i = 0; i < m_singleAccountMailboxes.size(); ++i) {
        if (m_singleAccountMailboxes[i]->isEqual(mailbox))
            return vyra::IndexPath::forRowInSection(static_cast<long>(i), 1);
    }
    auto account = asAccountRecord(mailbox);
    // With several accounts, a mailbox other than an inbox has no row of its own, so the row of
    // its account stands in for it: a folder of the second account gives section 1, row 1. With
    // one account, section 1 lists mailboxes, and an account index would point at the wrong row.
    if (account && account->type() != vyra::MailboxUid::kInbox && severalAccounts()) {
        for (size_t i = 0; i < m_activeAccounts.size(); ++i) {
            if (m_activeAccounts[i]->uniqueIdentifier() == account->accountUniqueIdentifier())
                return vyra::IndexPath::forRowInSection(static_cast<long>(i), 1);
        }
    }
    return std::nullopt;
}

long MFVeskBridgeSettingsMailboxPickerController::numberOfSectionsInTableView(vyra::TableView&)
{
    // Without accounts the table stays empty, even though recreateMailboxes still builds the six
    // smart mailboxes.
    return m_activeAccounts.empty() ? 0 : 2;
}

long MFVeskBridgeSettingsMailboxPickerController::tableViewNumberOfRowsInSection(vyra::TableView&, long section)
{
    if (section == 0)
        return static_cast<long>(m_mailboxes.size());
    // The same severalAccounts() test decides the cells and the handling of taps; all three must
    // agree or an index would be applied to the wrong list.
    return static_cast<long>(severalAccounts() ? m_activeAccounts.size() : m_singleAccountMailboxes.size());
}

std::optional<std::string> MFVeskBridgeSettingsMailboxPickerController::tableViewTitleForHeaderInSection(
    vyra::TableView&, long section)
{
    if (section == 0)
        return std::nullopt;
    return MFMailPlugInBundle::localizedString(
        severalAccounts() ? "ACCOUNTS_SECTION_TITLE" : "MAILBOXES_SECTION_TITLE");
}

double MFVeskBridgeSettingsMailboxPickerController::tableViewHeightForHeaderInSection(vyra::TableView&, long section)
{
    return section == 0 ? 28 : 56;
}

std::shared_ptr<vyra::TableViewCell> MFVeskBridgeSettingsMailboxPickerController::tableViewCellForRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    if (indexPath.section == 1 && severalAccounts()) {
        const auto& account = m_activeAccounts.at(static_cast<size_t>(indexPath.row));
        auto cell = makeCell(table, Cell::kAccountCellIdentifier);
        cell->setTitle(account->displayName());
        cell->setIcon(accountImageForAccounts({ account }, MFMailPlugInBundle::bundle()));
        cell->setLevel(0);
        cell->setDisplayCheckmark(false);
        cell->setSubtitle("");
        auto selected = asAccountRecord(m_selectedMailbox);
        // The account row is checked only for a mailbox other than the inbox, which it then names
        // in the subtitle. A chosen inbox has its own checked row in section 0, so marking the
        // account as well would show two checkmarks.
        if (selected && selected->accountUniqueIdentifier() == account->uniqueIdentifier()
            && selected->type() != vyra::MailboxUid::kInbox) {
            cell->setSubtitle(selected->displayName().value_or(""));
            cell->setDisplayCheckmark(true);
        }
        cell->setAccessoryType(vyra::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setAccessibilityIdentifier("MAIL_ACCOUNT_" + account->uniqueIdentifier());
        return cell;
    }
    const auto& list = indexPath.section == 0 ? m_mailboxes : m_singleAccountMailboxes;
    const auto& record = list.at(static_cast<size_t>(indexPath.row));
    std::string title = record->displayName().value_or("");
    // With several accounts, the inbox rows take the name of their account, which tells them
    // apart. With one account the mailbox keeps its own name.
    if (auto account = asAccountRecord(record); account && severalAccounts()) {
        for (const auto& owner : m_activeAccounts) {
            if (owner->uniqueIdentifier() == account->accountUniqueIdentifier())
                title = owner->displayName();
        }
    }
    auto cell = makeCell(table, Cell::kMailboxCellIdentifier);
    configureMailboxCell(*cell, record, title, m_selectedMailbox);
    return cell;
}

void MFVeskBridgeSettingsMailboxPickerController::tableViewDidSelectRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    if (indexPath.section == 1 && severalAccounts()) {
        // Tapping an account selects nothing yet; the choice changes only when the pushed page
        // reports one. The page is remembered so that refreshData can pop it if the account goes
        // away.
        auto picker = std::make_shared<MFVeskBridgeSettingsAccountMailboxPickerController>(
            m_activeAccounts.at(static_cast<size_t>(indexPath.row)));
        picker->setDelegate(std::static_pointer_cast<MFVeskBridgeSettingsMailboxPickerController>(shared_from_this()));
        m_currentAccountMailboxPickerController = picker;
        if (auto navigation = navigationController())
            navigation->pushViewController(picker, true);
        return;
    }
    const auto& list = indexPath.section == 0 ? m_mailboxes : m_singleAccountMailboxes;
    const auto& record = list.at(static_cast<size_t>(indexPath.row));
    // Compares pointers, not contents: tapping the row just chosen does nothing more, while an
    // equal record held in another object is reported again.
    if (record != m_selectedMailbox) {
        m_selectedMailbox = record;
        notifyDelegateThatSelectedMailboxChanged();
        // Old and new rows (and the account rows' subtitles) show the new choice.
        table.reloadData();
    }
    table.deselectRowAtIndexPath(indexPath, true);
}

void MFVeskBridgeSettingsMailboxPickerController::notifyDelegateThatSelectedMailboxChanged()
{
    // If the delegate is gone, the choice still shows in the table but is passed to nobody.
    if (auto delegate = m_delegate.lock())
        delegate->mailboxPickerControllerDidChangeSelectedMailboxTo(*this, m_selectedMailbox);
}

void MFVeskBridgeSettingsMailboxPickerController::accountMailboxPickerControllerDidChangeSelectedMailboxTo(
    MFVeskBridgeSettingsAccountMailboxPickerController&, const MFVeskBridgeSettingsMailboxPtr& mailbox)
{
    // The selection is set first, because the delegate call and the rebuilt cells both read it.
    // The scroll then goes to the row of the account for a folder, or to section 0 if its inbox
    // was chosen.
    m_selectedMailbox = mailbox;
    notifyDelegateThatSelectedMailboxChanged();
    tableView()->reloadData();
    if (auto path = indexPathForMailbox(mailbox))
        tableView()->scrollToRowAtIndexPath(*path, vyra::TableViewScrollPosition::Middle, false);
}

MFVeskBridgeSettingsAccountMailboxPickerController::MFVeskBridgeSettingsAccountMailboxPickerController(
    vyra::MailAccountPtr account)
    : TableViewController(vyra::TableViewStyle::Grouped)
    , m_account(std::move(account))
{
    setTitle(m_account ? m_account->displayName() : std::string());
}

void MFVeskBridgeSettingsAccountMailboxPickerController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    refreshData();
}

void MFVeskBridgeSettingsAccountMailboxPickerController::refreshData()
{
    // On the first call there is neither a selection nor a row, so nothing is remembered and any
    // selection found later is scrolled into view.
    auto remembered = indexPathForMailbox(m_selectedMailbox);
    m_mailboxes.clear();
    for (const auto& mailbox :
        MailboxSorting::allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(m_account, true, nullptr)) {
        // Unlike the single-account list of the main picker, this one keeps the inbox; other
        // special mailboxes are skipped.
        if (mailbox->mailboxType() == vyra::MailboxUid::kInbox || !mailbox->isSpecial())
            m_mailboxes.push_back(MFVeskBridgeSettingsAccountSpecificMailbox::createWithMailboxUid(mailbox));
    }
    tableView()->reloadData();
    auto store = MFVeskBridgeSettingsManager::sharedInstance();
    m_selectedMailbox = store ? store->includeMailMailbox() : nullptr;
    auto now = indexPathForMailbox(m_selectedMailbox);
    if (now && now != remembered)
        tableView()->scrollToRowAtIndexPath(*now, vyra::TableViewScrollPosition::Middle, false);
}

std::optional<vyra::IndexPath> MFVeskBridgeSettingsAccountMailboxPickerController::indexPathForMailbox(
    const MFVeskBridgeSettingsMailboxPtr& mailbox) const
{
    // A null mailbox needs no test of its own, since isEqual refuses it for every row.
    for (size_t i = 0; i < m_mailboxes.size(); ++i) {
        if (m_mailboxes[i]->isEqual(mailbox))
            return vyra::IndexPath::forRowInSection(static_cast<long>(i), 0);
    }
    return std::nullopt;
}

std::shared_ptr<vyra::TableViewCell> MFVeskBridgeSettingsAccountMailboxPickerController::tableViewCellForRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    const auto& record = m_mailboxes.at(static_cast<size_t>(indexPath.row));
    auto cell = makeCell(table, Cell::kMailboxCellIdentifier);
    configureMailboxCell(*cell, record, record->displayName().value_or(""), m_selectedMailbox);
    return cell;
}

void MFVeskBridgeSettingsAccountMailboxPickerController::tableViewDidSelectRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    if (indexPath.section != 0)
        return;
    const auto& record = m_mailboxes.at(static_cast<size_t>(indexPath.row));
    // This too is a pointer comparison. The main picker is told first and passes the choice on to
    // be saved; this table then reloads separately to move its own checkmark.
    if (record != m_selectedMailbox) {
        m_selectedMailbox = record;
        if (auto delegate = m_delegate.lock())
            delegate->accountMailboxPickerControllerDidChangeSelectedMailboxTo(*this, record);
        table.reloadData();
    }
    table.deselectRowAtIndexPath(indexPath, true);
}
