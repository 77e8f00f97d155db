/*
 * Hosts the mailbox picker as a child of a settings page and carries its choices to the store.
 * didCreate builds the child once, and viewDidLoad places its view inside the page. Each choice
 * the child reports is saved, and then the row that opened the page is reloaded.
 */
#include "MFVeskBridgeSettingsMailboxPicker.h"

#include "MFMailPlugInBundle.h"
#include "MFVeskBridgeSettingsManager.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ListController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

VYRA_REGISTER_CLASS(MFVeskBridgeSettingsMailboxPicker);

void MFVeskBridgeSettingsMailboxPicker::didCreate()
{
    // viewDidLoad calls this method too, so the test keeps a second call from adding another
    // child.
    if (m_picker)
        return;
    m_picker = std::make_shared<MFVeskBridgeSettingsMailboxPickerController>();
    m_picker->setDelegate(std::static_pointer_cast<MFVeskBridgeSettingsMailboxPicker>(shared_from_this()));
    addChildViewController(m_picker);
    setTitle(MFMailPlugInBundle::localizedString("INCLUDE_MAIL_SCREEN_NAVIGATION_TITLE"));
}

void MFVeskBridgeSettingsMailboxPicker::viewDidLoad()
{
    ViewController::viewDidLoad();
    didCreate();
    m_picker->view()->setFrame(view()->bounds());
    view()->addSubview(m_picker->view());
}

void MFVeskBridgeSettingsMailboxPicker::willBecomeActive()
{
    m_picker->refreshData();
}

void MFVeskBridgeSettingsMailboxPicker::mailboxPickerControllerDidChangeSelectedMailboxTo(
    MFVeskBridgeSettingsMailboxPickerController&, const MFVeskBridgeSettingsMailboxPtr& mailbox)
{
    // Saving comes before the reload, so a row value read from the store is already the new one.
    if (auto store = MFVeskBridgeSettingsManager::sharedInstance())
        store->setIncludeMailMailbox(mailbox);
    if (auto list = std::dynamic_pointer_cast<vyra::ListController>(parentController()))
        list->reloadSpecifier(m_specifier);
}

void MFVeskBridgeSettingsMailboxPicker::showController(
    const std::shared_ptr<vyra::ViewController>& controller, bool animated)
{
    showControllerAbove(*this, controller, animated);
}
