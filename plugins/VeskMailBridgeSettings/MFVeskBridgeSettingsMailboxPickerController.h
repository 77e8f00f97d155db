/*
 * Declares two table screens for choosing a mailbox and the two delegate interfaces that carry the
 * choice outwards. The main picker implements the account picker's delegate interface, so a choice
 * made for one account can come back to it, and it has a delegate of its own to tell. It holds the
 * account picker by shared pointer while both screens hold their delegates weakly, so the pair
 * forms no ownership cycle. Each screen keeps its mailbox records in vectors with the current
 * choice beside them.
 */
#pragma once

#include "MFVeskBridgeSettingsMailbox.h"
#include "platform/mail/MailAccount.h"
#include "platform/ui/TableViewController.h"

#include <memory>
#include <optional>
#include <vector>

// Declared ahead because the delegate interfaces take the controllers by reference before either
// class is defined.
class MFVeskBridgeSettingsMailboxPickerController;
class MFVeskBridgeSettingsAccountMailboxPickerController;

// Receives the main picker's choice. The callback has an empty body rather than being pure, so an
// implementer may leave it out, and a misspelt override goes unnoticed unless it is marked
// override.
class MFVeskBridgeSettingsMailboxPickerControllerDelegate {
public:
    virtual ~MFVeskBridgeSettingsMailboxPickerControllerDelegate() = default;
    virtual void mailboxPickerControllerDidChangeSelectedMailboxTo(
        MFVeskBridgeSettingsMailboxPickerController&, const MFVeskBridgeSettingsMailboxPtr&)
    {
    }
};

// The same contract for the picker of one account. It is a separate interface because the main
// picker implements this one and reports through the other.
class MFVeskBridgeSettingsAccountMailboxPickerControllerDelegate {
public:
    virtual ~MFVeskBridgeSettingsAccountMailboxPickerControllerDelegate() = default;
    virtual void accountMailboxPickerControllerDidChangeSelectedMailboxTo(
        MFVeskBridgeSettingsAccountMailboxPickerController&, const MFVeskBridgeSettingsMailboxPtr&)
    {
    }
};

// The include-mail picker: section 0 offers all inboxes (several accounts), each account's inbox and the shared
// mailboxes; section 1 the only account's folders, or one row per account that opens its own picker.
class MFVeskBridgeSettingsMailboxPickerController : public vyra::TableViewController,
                                                    public MFVeskBridgeSettingsAccountMailboxPickerControllerDelegate {
public:
    MFVeskBridgeSettingsMailboxPickerController();
    std::string className() const override { return "MFVeskBridgeSettingsMailboxPickerController"; }

    void refreshData();
    // The delegate is kept weakly, so the caller must own it elsewhere. A delegate held by nobody
    // else is gone once the caller's pointer goes.
    void setDelegate(const std::shared_ptr<MFVeskBridgeSettingsMailboxPickerControllerDelegate>& delegate)
    {
        m_delegate = delegate;
    }
    // Returns a reference into the controller, so copy the vector if it has to outlive the
    // controller or a later change to the list.
    const std::vector<MFVeskBridgeSettingsMailboxPtr>& mailboxes() const { return m_mailboxes; }
    const std::vector<MFVeskBridgeSettingsMailboxPtr>& singleAccountMailboxes() const
    {
        return m_singleAccountMailboxes;
    }
    const std::vector<vyra::MailAccountPtr>& activeAccounts() const { return m_activeAccounts; }
    const MFVeskBridgeSettingsMailboxPtr& selectedMailbox() const { return m_selectedMailbox; }
    // The result is optional, so test it before using the path to select or scroll to a row.
    std::optional<vyra::IndexPath> indexPathForMailbox(const MFVeskBridgeSettingsMailboxPtr& mailbox) const;
    // Null until an account picker has been stored, so check it before use.
    const std::shared_ptr<MFVeskBridgeSettingsAccountMailboxPickerController>& currentAccountPicker() const
    {
        return m_currentAccountMailboxPickerController;
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    long numberOfSectionsInTableView(vyra::TableView&) override;
    long tableViewNumberOfRowsInSection(vyra::TableView&, long section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(vyra::TableView&, long section) override;
    double tableViewHeightForHeaderInSection(vyra::TableView&, long section) override;
    double tableViewHeightForFooterInSection(vyra::TableView&, long) override { return 0; }
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;
    // The main picker's end of the delegate link: the account picker passes itself and the chosen
    // mailbox, which need not be among this controller's own rows.
    void accountMailboxPickerControllerDidChangeSelectedMailboxTo(
        MFVeskBridgeSettingsAccountMailboxPickerController&, const MFVeskBridgeSettingsMailboxPtr& mailbox) override;

private:
    void recreateMailboxes();
    void notifyDelegateThatSelectedMailboxChanged();
    // True from two accounts up. With one account, or none, it is false, which is the case where
    // section 1 has no per-account rows.
    bool severalAccounts() const { return m_activeAccounts.size() > 1; }

    std::vector<vyra::MailAccountPtr> m_activeAccounts;
    std::vector<MFVeskBridgeSettingsMailboxPtr> m_mailboxes;
    std::vector<MFVeskBridgeSettingsMailboxPtr> m_singleAccountMailboxes;
    MFVeskBridgeSettingsMailboxPtr m_selectedMailbox;
    // Shared ownership keeps the account picker alive for as long as this controller refers to it,
    // whatever else releases it.
    std::shared_ptr<MFVeskBridgeSettingsAccountMailboxPickerController> m_currentAccountMailboxPickerController;
    // Weak, so it must be locked before each use and may then turn out to be null.
    std::weak_ptr<MFVeskBridgeSettingsMailboxPickerControllerDelegate> m_delegate;
    bool m_built = false;
};

// The inbox and folders of one account.
class MFVeskBridgeSettingsAccountMailboxPickerController : public vyra::TableViewController {
public:
    // The account is given once and no setter is declared, so showing another account takes a new
    // picker.
    explicit MFVeskBridgeSettingsAccountMailboxPickerController(vyra::MailAccountPtr account);
    std::string className() const override { return "MFVeskBridgeSettingsAccountMailboxPickerController"; }

    const vyra::MailAccountPtr& account() const { return m_account; }
    void setDelegate(const std::shared_ptr<MFVeskBridgeSettingsAccountMailboxPickerControllerDelegate>& delegate)
    {
        m_delegate = delegate;
    }
    void refreshData();
    const std::vector<MFVeskBridgeSettingsMailboxPtr>& mailboxes() const { return m_mailboxes; }
    const MFVeskBridgeSettingsMailboxPtr& selectedMailbox() const { return m_selectedMailbox; }
    std::optional<vyra::IndexPath> indexPathForMailbox(const MFVeskBridgeSettingsMailboxPtr& mailbox) const;

    void viewDidLoad() override;
    // The section argument is ignored because the whole list forms one section. The cast turns the
    // vector's unsigned size into the signed count that the table interface uses.
    long tableViewNumberOfRowsInSection(vyra::TableView&, long) override
    {
        return static_cast<long>(m_mailboxes.size());
    }
    double tableViewHeightForFooterInSection(vyra::TableView&, long) override { return 0; }
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;

private:
    vyra::MailAccountPtr m_account;
    std::vector<MFVeskBridgeSettingsMailboxPtr> m_mailboxes;
    MFVeskBridgeSettingsMailboxPtr m_selectedMailbox;
    std::weak_ptr<MFVeskBridgeSettingsAccountMailboxPickerControllerDelegate> m_delegate;
};
