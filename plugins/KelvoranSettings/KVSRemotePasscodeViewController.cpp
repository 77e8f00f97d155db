/*
 * Builds the screen that tells the user what to do on the watch while a remote action runs.
 * createWithAction makes the instruction controller, gives it its Cancel button and puts it as the
 * root of a navigation container. The title and text are looked up when the view loads, under keys
 * formed from the action's word. Cancel only informs the weakly held delegate, which
 * setPasscodeDelegate hands on to the inner controller; nothing here dismisses the screen.
 */
#include "plugins/KelvoranSettings/KVSRemotePasscodeViewController.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

#include <cmath>

using namespace vyra;

// The word becomes the middle of the text keys: action 2 gives CHANGE and so
// REMOTE_PASSCODE_CHANGE_TITLE. A changed word therefore needs changed keys in the
// PasscodeSettings table.
std::string KVSRemotePasscodeActionWord(int32_t action)
{
    switch (action) {
    case KVSRemotePasscodeActionCreate:
        return "CREATE";
    case KVSRemotePasscodeActionChange:
        return "CHANGE";
    case KVSRemotePasscodeActionRemove:
        return "REMOVE";
    case KVSRemotePasscodeActionEnableUnlock:
        return "ENABLE_UNLOCK";
    default:
        return {};
    }
}

KVSRemotePasscodeInstructionViewController::KVSRemotePasscodeInstructionViewController(
    int32_t action, ResourceBundlePtr bundle)
    : m_action(action)
    , m_bundle(std::move(bundle))
{
}

// Kept apart from the constructor because shared_from_this works only once a shared_ptr owns the
// object.
void KVSRemotePasscodeInstructionViewController::didCreate()
{
    std::weak_ptr<KVSRemotePasscodeInstructionViewController> weakSelf
        = std::static_pointer_cast<KVSRemotePasscodeInstructionViewController>(shared_from_this());
    navigationItem()->setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [weakSelf](BarButtonItem&) {
            // The handler holds the screen weakly: the screen owns the button, so a strong capture
            // would keep both alive.
            if (auto self = weakSelf.lock())
                self->cancel();
        }));
}

std::string KVSRemotePasscodeInstructionViewController::text(const std::string& key) const
{
    return m_bundle ? m_bundle->localizedStringForKey(key, {}, "PasscodeSettings") : key;
}

void KVSRemotePasscodeInstructionViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    std::string word = KVSRemotePasscodeActionWord(m_action);
    setTitle(text("REMOTE_PASSCODE_" + word + "_TITLE"));
    view()->setBackgroundColor(CompanionPalette::backgroundColor());
    m_instructionLabel = std::make_shared<Label>();
    m_instructionLabel->setText(text("REMOTE_PASSCODE_" + word + "_TEXT"));
    m_instructionLabel->setTextColor(CompanionPalette::textColor());
    m_instructionLabel->setFont(Font::systemFont(15));
    m_instructionLabel->setNumberOfLines(0);
    m_instructionLabel->setTextAlignment(TextAlignment::Center);
    view()->addSubview(m_instructionLabel);
}

void KVSRemotePasscodeInstructionViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    if (!m_instructionLabel)
        return;
    auto bounds = view()->bounds();
    // Taking off 80 leaves 40 on each side of a text that fills the width: a view 320 wide offers
    // 240.
    auto fits = m_instructionLabel->sizeThatFits(Size { bounds.size.width - 80, 100 });
    double barHeight = 0;
    if (auto navigation = navigationController())
        barHeight = navigation->navigationBar()->bounds().size.height;
    double scale = Screen::mainScreen().scale();
    // Rounds to whole device pixels: at scale 2, 10.3 becomes 21 / 2 = 10.5.
    auto pixel = [scale](double v) { return std::round(v * scale) / scale; };
    // The bar's height comes off the centred position in full: a view 600 high, a label of 40 and
    // a bar of 44 give 280 - 44 = 236.
    m_instructionLabel->setFrame(Rect {
        { pixel((bounds.size.width - fits.width) / 2), pixel((bounds.size.height - fits.height) / 2 - barHeight) },
        { pixel(fits.width), pixel(fits.height) } });
}

void KVSRemotePasscodeInstructionViewController::cancel()
{
    if (auto delegate = m_delegate.lock())
        delegate->remotePasscodeViewControllerDidCancel(*this);
}

std::shared_ptr<KVSRemotePasscodeViewController> KVSRemotePasscodeViewController::createWithAction(
    int32_t action, ResourceBundlePtr bundle)
{
    auto controller = std::make_shared<KVSRemotePasscodeViewController>();
    controller->m_instructionController
        = std::make_shared<KVSRemotePasscodeInstructionViewController>(action, std::move(bundle));
    controller->m_instructionController->didCreate();
    controller->setViewControllers({ controller->m_instructionController }, false);
    CompanionPalette::styleNavigationBar(*controller->navigationBar());
    return controller;
}

void KVSRemotePasscodeViewController::setPasscodeDelegate(
    std::weak_ptr<KVSRemotePasscodeViewControllerDelegate> delegate)
{
    // Copied before the move below empties the argument.
    m_passcodeDelegate = delegate;
    if (m_instructionController)
        m_instructionController->setDelegate(std::move(delegate));
}
