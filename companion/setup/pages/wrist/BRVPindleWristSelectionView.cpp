/*
 * Holds the controls of all set-up stages in one view and moves between stages by fading them in
 * and out. build() creates every control at alpha 0 and starts loading two outro videos.
 * setModeAnimated() then checks each stage change, stores the new mode and runs the method that
 * swaps the visible controls. Taps either change the mode or go to the delegate; a wrist tap is
 * first written to the watch's preferences. Callbacks that can outlive a call hold the view weakly
 * and do nothing once it is gone, and work on the player is moved to the main queue.
 */
#include "companion/setup/pages/wrist/BRVPindleWristSelectionView.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "companion/app/BRVBackupManager.h"
#include "companion/app/BRVPillButton.h"
#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/flow/BRVWatchView.h"
#include "companion/setup/pages/wrist/BRVGandlePostPairLayout.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/media/PlayerLayer.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/watch/WatchAttributeController.h"

#include <cmath>
#include <limits>

using namespace vyra;

namespace {

// Incoming controls are mostly delayed by 0.25, the length of the fade-out, so the old ones are
// gone before the new ones appear. Those delays are written out as literals below, so a change
// here has to be repeated there.
constexpr double kFadeOut = 0.25;
constexpr double kFadeIn = 0.35;

// Takes a localisation key, not the text to show.
std::shared_ptr<Label> makeLabel(double fontSize, const std::string& key)
{
    return BRVMakeLabel({ .font = BRVAlternateMediumFont(fontSize) }, BRVLocalizedString(key));
}

// A button drawn as a pill of its title, at least `minimumWidth` wide.
std::shared_ptr<Button> pillButton(const std::string& title, double minimumWidth)
{
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setImage(BRVPillImageWithMinimumSize(title, false, minimumWidth, 0), ControlState::kNormal);
    // The title exists only as pixels in the two images, so the highlighted state needs its own
    // drawing and the accessibility label has to carry the text.
    button->setImage(BRVPillImageWithMinimumSize(title, true, minimumWidth, 0), ControlState::kHighlighted);
    button->setAccessibilityLabel(title);
    button->sizeToFit();
    return button;
}

// Null entries are skipped. Inside an animation block the change fades; outside one it takes
// effect at once, as in updateToRestoreChoice().
void setAlphaOf(std::initializer_list<std::shared_ptr<View>> views, double alpha)
{
    for (auto& view : views) {
        if (view)
            view->setAlpha(alpha);
    }
}

// Rounds down to a whole point so that edges do not land on fractions: a width of 375 and an
// element of 288 leave 87, half of which is 43.5, giving 43.
double centred(double width, double elementWidth)
{
    return std::floor((width - elementWidth) / 2);
}

// Leaves the height open, so only the width limits the answer and wrapped text can report the full
// height it needs.
Size fitted(const std::shared_ptr<View>& view, double width)
{
    return view->sizeThatFits({ width, std::numeric_limits<double>::max() });
}

// The back chevron of the navigation bar, drawn in the button tint (image views here do not tint templates).
ImagePtr backChevronImage()
{
    // The canvas leaves room for the stroke: with a line width of 3, the end points at y 1.5 and
    // 19.5 reach exactly to 0 and 21. A thicker line needs a larger canvas or points moved
    // inwards.
    auto context = GraphicsContext::createImageContext({ 13, 21 }, false, Screen::mainScreen().scale());
    BezierPath path;
    path.moveTo({ 11, 1.5 });
    path.lineTo({ 2, 10.5 });
    path.lineTo({ 11, 19.5 });
    path.setLineWidth(3);
    context->strokePath(path, BRVButtonTintColor());
    return context->makeImage();
}

// Asks for the list as it stands. showOptions() reloads it first, and the later stage changes rely
// on that.
bool hasBackups()
{
    return BRVBackupManager::sharedBackupManager()->hasBackups();
}

}

// Construction takes two steps because build() calls weakSelf(), which needs a shared_ptr that
// already owns the view. Calling build() from the constructor would throw std::bad_weak_ptr.
std::shared_ptr<BRVPindleWristSelectionView> BRVPindleWristSelectionView::create(
    const Rect& frame, std::shared_ptr<BRVSetupFlowHost> host)
{
    if (!host)
        host = BRVApplicationSetupFlowHost::current();
    auto view = std::make_shared<BRVPindleWristSelectionView>(frame, std::move(host));
    view->build();
    return view;
}

// Leaves the labels, buttons and player null. layoutSubviews() and setEnabled() dereference them
// without a test, so build() has to run before the view is used.
BRVPindleWristSelectionView::BRVPindleWristSelectionView(const Rect& frame, std::shared_ptr<BRVSetupFlowHost> host)
    : View(frame)
    , m_host(std::move(host))
{
}

// Covers the case where the first video never reached its end. Only stopObservingEnd() is called,
// since weakSelf() can no longer work during destruction.
BRVPindleWristSelectionView::~BRVPindleWristSelectionView()
{
    stopObservingEnd();
}

// Needs a view owned by a shared_ptr, so it must not be called from the constructor or the
// destructor.
std::weak_ptr<BRVPindleWristSelectionView> BRVPindleWristSelectionView::weakSelf()
{
    return std::static_pointer_cast<BRVPindleWristSelectionView>(shared_from_this());
}

// Can be called repeatedly: the token is cleared after removal, so the end of the first video,
// abortPairing() and the destructor may each call it in any order.
void BRVPindleWristSelectionView::stopObservingEnd()
{
    if (m_endToken) {
        m_endToken->remove();
        m_endToken.reset();
    }
}

void BRVPindleWristSelectionView::build()
{
    setBackgroundColor(Color::black());
    BRVBackupManager::sharedBackupManager();

    m_pairedTitleLabel = makeLabel(BRVGandlePostPairLayout::titleFontSize(), "PINDLE_PAIRED");
    m_wristTitleLabel = makeLabel(BRVGandlePostPairLayout::titleFontSize(), "WRIST_CHOICE_TITLE");
    m_detailLabel = makeLabel(BRVGandlePostPairLayout::detailFontSize(), "WRIST_CHOICE");
    m_watchView = std::make_shared<BRVWatchView>(BRVWatchViewStyleLarge);

    // The handlers below are stored in buttons that this view owns. Capturing a strong pointer
    // would form a cycle and the view would never be destroyed.
    auto weak = weakSelf();
    // One minimum width for the four wide pills, so that they line up whatever the length of their
    // titles.
    double w = BRVValueForScreenSize(288, 288, 270);
    m_setupAsNewDevice = Button::buttonWithType(ButtonType::Custom);
    brv_setTitlePillButtonWidth(*m_setupAsNewDevice, BRVLocalizedStringWithProductName("SETUP_NEW_%@"), w);
    m_restoreFromBackup = Button::buttonWithType(ButtonType::Custom);
    brv_setTitlePillButtonWidth(*m_restoreFromBackup, BRVLocalizedString("RESTORE_BACKUP"), w);
    m_setupDevice = pillButton(BRVLocalizedStringWithProductName("SETUP_%@"), w);
    m_updateDevice = pillButton(BRVLocalizedString("UPDATE_SOFTWARE"), w);
    m_leftButton = pillButton(BRVLocalizedString("LEFT_WRIST"), BRVGandlePostPairLayout::buttonWidth());
    m_rightButton = pillButton(BRVLocalizedString("RIGHT_WRIST"), BRVGandlePostPairLayout::buttonWidth());
    m_skipUpdate = Button::buttonWithType(ButtonType::System);
    m_skipUpdate->setTitle(BRVLocalizedString("SKIP_UPDATE"));
    m_skipUpdate->setTitleColor(BRVButtonTintColor());
    m_skipUpdate->titleLabel()->setFont(BRVAlternateRegularFont(BRVValueForScreenSize(15, 16, 16)));

    // Turns a member function without arguments into a button handler. The locked pointer keeps
    // the view alive until the method returns, even if the method causes its owner to let go of
    // it.
    auto action = [weak](void (BRVPindleWristSelectionView::*method)()) {
        return [weak, method](Control&) {
            if (auto self = weak.lock())
                (self.get()->*method)();
        };
    };
    m_setupDevice->addAction(
        action(&BRVPindleWristSelectionView::selectedSetupNewDevice), ControlEvents::kTouchUpInside);
    m_setupAsNewDevice->addAction(
        action(&BRVPindleWristSelectionView::selectedSetupNewDevice), ControlEvents::kTouchUpInside);
    m_restoreFromBackup->addAction(
        action(&BRVPindleWristSelectionView::selectedRestoreFromBackup), ControlEvents::kTouchUpInside);
    m_updateDevice->addAction(
        action(&BRVPindleWristSelectionView::selectedUpdateDevice), ControlEvents::kTouchUpInside);
    m_skipUpdate->addAction(action(&BRVPindleWristSelectionView::selectedSkipUpdate), ControlEvents::kTouchUpInside);
    for (auto* button : { &m_leftButton, &m_rightButton }) {
        // The wrist buttons share one handler and are told apart by the sender, so the button
        // itself is passed along. It is held weakly because the handler is stored in that same
        // button.
        std::weak_ptr<Button> weakButton = *button;
        (*button)->addAction(
            [weak, weakButton](Control&) {
                auto self = weak.lock();
                auto sender = weakButton.lock();
                if (self && sender)
                    self->madeWristSelection(sender);
            },
            ControlEvents::kTouchUpInside);
    }

    // The order is also the stacking order: the watch picture goes in first and lies beneath the
    // rest. All of these must have been created by now, as the loop dereferences each one.
    std::initializer_list<std::shared_ptr<View>> ordered { m_watchView, m_pairedTitleLabel, m_setupDevice,
        m_setupAsNewDevice, m_restoreFromBackup, m_updateDevice, m_skipUpdate, m_detailLabel, m_wristTitleLabel,
        m_leftButton, m_rightButton };
    for (auto& view : ordered) {
        // The stage methods rely on this hidden start: each raises only the controls it needs and
        // lowers only those of the stage being left.
        view->setAlpha(0);
        addSubview(view);
    }

    m_player = QueuePlayer::create();
    m_player->setMuted(true);
    m_player->seekToZero();
    // The player must not move on by itself, because playerItemDidReachEnd() advances the queue by
    // hand. Automatic advancing on top of that would skip a video.
    m_player->setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::None);
    // The observer is registered by event name alone, so the handler itself has to check that the
    // event concerns the first video.
    m_endToken = EventCenter::defaultCenter().observe(
        QueuePlayer::kItemDidPlayToEndTimeNotification, [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->playerItemDidReachEnd(notification);
        });

    double scale = Screen::mainScreen().scale();
    // As a subview of the watch picture, the video area uses the picture's coordinates and moves
    // and fades with it; layoutSubviews() does not need to place it.
    m_deviceInsignia = std::make_shared<View>(deviceInsigniaFrame(scale, WatchAttributeController::shared().size()));
    auto playerLayer = PlayerLayer::playerLayerWithPlayer(m_player);
    playerLayer->setFrame(m_deviceInsignia->bounds());
    m_deviceInsignia->layer()->addSublayer(playerLayer);
    m_watchView->addSubview(m_deviceInsignia);
    loadOutroVideos();
}

// Size attribute 1 selects the first rectangle of each pair, and every other value the second. At
// scale 3 with attribute 1 the area is 135 by 169 at (42, 106). The half points in the lower pair
// fall on whole pixels at scale 2: 36.5 becomes 73.
Rect BRVPindleWristSelectionView::deviceInsigniaFrame(double screenScale, int64_t sizeAttribute)
{
    if (screenScale > 2)
        return sizeAttribute == 1 ? Rect { 42, 106, 135, 169 } : Rect { 51, 116, 118, 147 };
    return sizeAttribute == 1 ? Rect { 36.5, 88.5, 115.5, 144.5 } : Rect { 39.5, 92, 109, 136 };
}

std::string BRVPindleWristSelectionView::outroVideoFileName(const std::string& resourceName, double screenScale)
{
    return resourceName + (screenScale > 2 ? "@3x" : "@2x") + ".mov";
}

// Loads the videos one after the other: the second is requested only once the first is in the
// queue, because it is inserted behind that item. If the first fails to load, the second is never
// requested and m_assetsLoaded stays false.
void BRVPindleWristSelectionView::loadOutroVideos()
{
    auto& attributes = WatchAttributeController::shared();
    double scale = Screen::mainScreen().scale();
    std::filesystem::path folder = ResourceBundle::mainBundle()->bundlePath();
    auto first
        = folder / BRVDeviceAssetName(outroVideoFileName(attributes.resourceNameForBaseName("Outro1", 4), scale));
    auto second = folder
        / BRVDeviceAssetName(
            outroVideoFileName(attributes.resourceNameForBaseName("Outro2", attributes.edition() == 3 ? 6 : 5), scale));
    auto weak = weakSelf();
    addItemWithURLAfterPlayerItemCompletion(first, nullptr, [weak, second](PlayerItemPtr item) {
        auto self = weak.lock();
        if (!self)
            return;
        // playerItemDidReachEnd() recognises the first video by this pointer, so it is stored
        // before the second load begins.
        self->m_magicCodeOutro = item;
        self->addItemWithURLAfterPlayerItemCompletion(second, item, [weak](PlayerItemPtr item) {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_magicCodeOutroPerMaterial = item;
            if (self->m_wantsToPlay)
                self->m_player->play();
            // Set only when both items are in the queue, not after the first.
            self->m_assetsLoaded = true;
        });
    });
}

// The completion runs on the main queue, and only on success. If the duration fails to load, or
// the view is gone by then, it is not called at all, so callers must not depend on it for
// clean-up.
void BRVPindleWristSelectionView::addItemWithURLAfterPlayerItemCompletion(
    const std::filesystem::path& url, PlayerItemPtr after, std::function<void(PlayerItemPtr)> completion)
{
    auto asset = MediaAsset::assetWithURL(url);
    auto weak = weakSelf();
    // Capturing the asset keeps it alive until loading ends. The view is captured weakly, so a
    // slow load does not prolong its life.
    asset->loadValuesAsynchronouslyForKeys({ MediaAsset::kDurationKey }, [weak, asset, after, completion] {
        std::optional<Error> error;
        auto status = asset->statusOfValueForKey(MediaAsset::kDurationKey, &error);
        if (status == MediaAsset::KeyValueStatus::Failed) {
            PAIRING_LOG_WARNING("Failed to load duration property for asset: %s with error: %s",
                asset->url().string().c_str(), error ? error->description().c_str() : "(null)");
            return;
        }
        // Failure was logged above; any other status short of loaded ends here silently.
        if (status != MediaAsset::KeyValueStatus::Loaded)
            return;
        // The view and its player belong to the main thread, so the item is created and inserted
        // there rather than in the loading callback.
        TaskQueues::main()->async([weak, asset, after, completion] {
            auto self = weak.lock();
            if (!self)
                return;
            auto item = PlayerItem::playerItemWithAsset(asset);
            self->m_player->insertItemAfterItem(item, after);
            if (completion)
                completion(item);
        });
    });
}

// Acts only when the first video is the current item, so the end of the second one, or of another
// player's item, changes nothing. The check runs on the main queue, after the notification has
// been delivered.
void BRVPindleWristSelectionView::playerItemDidReachEnd(const Notification&)
{
    auto weak = weakSelf();
    TaskQueues::main()->async([weak] {
        auto self = weak.lock();
        // The null test matters: with no first video and an empty queue, both pointers would be
        // null and compare equal.
        if (!self || !self->m_magicCodeOutro || self->m_player->currentItem() != self->m_magicCodeOutro)
            return;
        self->m_player->advanceToNextItem();
        // Only one advance is wanted, so the observer goes as soon as it has done its work.
        self->stopObservingEnd();
        if (auto app = Application::shared())
            app->setIdleTimerDisabled(false);
    });
}

// MARK: - Layout

void BRVPindleWristSelectionView::layoutSubviews()
{
    // Places the controls of all stages on every pass, whatever the mode. Some areas overlap, such
    // as the update button and the new set-up button, which share the same top edge; alpha decides
    // which of them is seen.
    View::layoutSubviews();
    const double W = frame().width();
    const double H = frame().height();
    const double t = BRVGandlePostPairLayout::detailEdgePadding();
    const double b = BRVGandlePostPairLayout::buttonEdgePadding();
    const double v = BRVGandlePostPairLayout::verticalTitleInset();
    const double l = BRVGandlePostPairLayout::restoreImageVerticalInsetFromBottomOfScreen();
    const double m = BRVGandlePostPairLayout::restoreButtonInsetFromBottomOfImage();
    const double o = BRVGandlePostPairLayout::setupButtonInsetFromBottomOfImage();
    const double p = BRVGandlePostPairLayout::interButtonVerticalPadding();
    const double g = BRVGandlePostPairLayout::interButtonHorizontalGap();
    const double d = BRVGandlePostPairLayout::wristDetailLabelInsetFromBottomOfImage();
    const double e = BRVGandlePostPairLayout::leftRightButtonInsetFromBottomDetailLabel();
    const double textWidth = W - 2 * t;

    // Both titles start at the same point, so one replaces the other in place when the wrist stage
    // fades in.
    for (auto& label : { m_pairedTitleLabel, m_wristTitleLabel })
        label->setFrame({ t, v, textWidth, fitted(label, textWidth).height });

    Size image = m_watchView->sizeThatFits({ W, H });
    // The watch picture is anchored by its bottom edge, and the controls below it are measured
    // from there. With a height of 667 and an inset of 250, the bottom is at 417, and a picture
    // 300 high starts at 117.
    double imageBottom = H - l;
    m_watchView->setFrame({ centred(W, image.width), imageBottom - image.height, image.width, image.height });

    // This button and the restore button keep the size they already have and are only moved,
    // whereas the other pills are measured again on each pass.
    Size newSize = m_setupAsNewDevice->frame().size;
    m_setupAsNewDevice->setFrame({ centred(W, newSize.width), imageBottom + m, newSize.width, newSize.height });
    Size restoreSize = m_restoreFromBackup->frame().size;
    m_restoreFromBackup->setFrame({ centred(W, restoreSize.width), m_setupAsNewDevice->frame().maxY() + p,
        restoreSize.width, restoreSize.height });
    Size setupSize = m_setupDevice->sizeThatFits({ W, H });
    m_setupDevice->setFrame({ centred(W, setupSize.width), imageBottom + o, setupSize.width, setupSize.height });
    Size updateSize = m_updateDevice->sizeThatFits({ W, H });
    m_updateDevice->setFrame({ centred(W, updateSize.width), imageBottom + m, updateSize.width, updateSize.height });

    // The height depends on how the text wraps, and the wrist buttons hang from the label's lower
    // edge. The label therefore has to be placed before them.
    m_detailLabel->setFrame({ t, imageBottom + d, textWidth, fitted(m_detailLabel, textWidth).height });
    Size leftSize = m_leftButton->sizeThatFits({ W, H });
    // The pair is laid out from the left edge, not centred. With an edge padding of 20, a left
    // button 160 wide and a gap of 15, the right button starts at 195.
    m_leftButton->setFrame({ b, m_detailLabel->frame().maxY() + e, leftSize.width, leftSize.height });
    Size rightSize = m_rightButton->sizeThatFits({ W, H });
    m_rightButton->setFrame(
        { m_leftButton->frame().maxX() + g, m_leftButton->frame().y(), rightSize.width, rightSize.height });

    Size skipSize = fitted(m_skipUpdate, textWidth);
    // Measured from the bottom of the view, not from the watch picture like the other buttons.
    double skipBottom = H - BRVValueForScreenSize(30, 45, 43);
    m_skipUpdate->setFrame(
        { centred(W, skipSize.width), skipBottom - skipSize.height, skipSize.width, skipSize.height });
}

// MARK: - Stages

bool BRVPindleWristSelectionView::isSupportedStageChange(BRVWristSelectionMode from, BRVWristSelectionMode to)
{
    // From the initial stage, any other stage may follow. Asking for the current stage again is
    // refused from every stage, so a repeated tap does not run a transition twice.
    if (from == BRVWristSelectionModeInitial)
        return to != BRVWristSelectionModeInitial;
    if (from == BRVWristSelectionModeInsignia)
        return to == BRVWristSelectionModeUpdate || to == BRVWristSelectionModeRestoreOrNew
            || to == BRVWristSelectionModeWrist;
    if (from == BRVWristSelectionModeRestoreOrNew)
        return to == BRVWristSelectionModeWrist;
    // The one backward step among the stages; the update offer and the insignia cannot be returned
    // to.
    if (from == BRVWristSelectionModeWrist)
        return to == BRVWristSelectionModeRestoreOrNew;
    if (from == BRVWristSelectionModeUpdate)
        return to == BRVWristSelectionModeRestoreOrNew;
    return false;
}

bool BRVPindleWristSelectionView::setModeAnimated(BRVWristSelectionMode mode, bool animated)
{
    // The stage being left, not the one requested, decides which method runs below, so it is kept
    // before m_mode is overwritten.
    BRVWristSelectionMode old = m_mode;
    // A refused change shows nothing new, so the stored mode stays what the screen shows.
    if (!isSupportedStageChange(old, mode)) {
        PAIRING_LOG_ERROR(
            "######## Unsupported State Change from %d to %d!", static_cast<int>(old), static_cast<int>(mode));
        return false;
    }
    // Must be stored before the stage methods run: showOptions() reads m_mode to choose between
    // the update offer and the set-up buttons, and a delegate called from forwardToWristChoice()
    // already sees the new mode.
    m_mode = mode;
    PAIRING_LOG_WARNING("######## State Change from %d to %d!", static_cast<int>(old), static_cast<int>(mode));
    // A jump from the initial stage still shows the insignia first. Going straight to the update
    // offer, for example, fades in the watch and the title, and then the update buttons.
    if (old == BRVWristSelectionModeInitial) {
        showInsignia(animated);
        if (mode != BRVWristSelectionModeInsignia)
            showOptions(animated);
    } else if (old == BRVWristSelectionModeInsignia) {
        showOptions(animated);
    } else if (old == BRVWristSelectionModeRestoreOrNew) {
        forwardToWristChoice(animated);
    } else if (old == BRVWristSelectionModeWrist) {
        backToRestoreChoice(animated);
    } else {
        // Only the update stage is left here, since isSupportedStageChange() has refused
        // everything else. This change is immediate, whatever the value of animated.
        updateToRestoreChoice();
    }
    return true;
}

// The watch picture fades in at once over 0.2 seconds; the title waits 0.15 and takes 0.35, so it
// is fully visible after 0.5. Without animation, all durations and delays are zero.
void BRVPindleWristSelectionView::showInsignia(bool animated)
{
    PAIRING_LOG_WARNING("########### %d %s", __LINE__, __func__);
    m_player->play();
    auto weak = weakSelf();
    View::animate(animated ? 0.35 : 0, animated ? 0.15 : 0, 0, [weak] {
        if (auto self = weak.lock())
            self->m_pairedTitleLabel->setAlpha(1);
    });
    View::animate(animated ? 0.2 : 0, [weak] {
        if (auto self = weak.lock())
            self->m_watchView->setAlpha(1);
    });
}

void BRVPindleWristSelectionView::showOptions(bool animated)
{
    bool showUpdate = m_mode == BRVWristSelectionModeUpdate;
    PAIRING_LOG_WARNING("########### %d %s - showUpdateUI: %d", __LINE__, __func__, showUpdate ? 1 : 0);
    auto weak = weakSelf();
    // The choice is captured by value, so the block shows what was asked for even if the mode
    // changes afterwards.
    View::animate(animated ? kFadeIn : 0, animated ? 0.25 : 0, 0, [weak, showUpdate] {
        auto self = weak.lock();
        if (!self)
            return;
        if (showUpdate) {
            setAlphaOf({ self->m_updateDevice, self->m_skipUpdate }, 1);
            return;
        }
        // Reloaded just before the question, so that the restore button depends on the current
        // backups. Without any, a single set-up button takes the place of the pair.
        auto backups = BRVBackupManager::sharedBackupManager();
        backups->reloadBackups();
        if (backups->hasBackups())
            setAlphaOf({ self->m_setupAsNewDevice, self->m_restoreFromBackup }, 1);
        else
            setAlphaOf({ self->m_setupDevice }, 1);
    });
}

void BRVPindleWristSelectionView::forwardToWristChoice(bool animated)
{
    // Going on to the wrist means setting up as new, so a backup chosen earlier must not stay
    // active.
    BRVBackupManager::sharedBackupManager()->setActiveBackup(std::nullopt);
    auto weak = weakSelf();
    // Lowers both variants of the set-up buttons, which avoids having to know which one was
    // showing. The watch picture stays visible.
    View::animate(animated ? kFadeOut : 0, [weak] {
        if (auto self = weak.lock())
            setAlphaOf(
                { self->m_pairedTitleLabel, self->m_setupAsNewDevice, self->m_restoreFromBackup, self->m_setupDevice },
                0);
    });
    // The steps overlap: the old controls are gone at 0.25 seconds, the texts fade in from 0.25 to
    // 0.60 and the wrist buttons from 0.35 to 0.70.
    View::animate(animated ? kFadeIn : 0, animated ? 0.25 : 0, 0, [weak] {
        if (auto self = weak.lock())
            setAlphaOf({ self->m_wristTitleLabel, self->m_detailLabel }, 1);
    });
    View::animate(animated ? kFadeIn : 0, animated ? 0.35 : 0, 0, [weak] {
        if (auto self = weak.lock())
            setAlphaOf({ self->m_leftButton, self->m_rightButton }, 1);
    });
    // The delegate is told once the fades have been started, not when they have ended.
    if (auto delegate = this->delegate())
        delegate->selectedRestoreChoice();
}

// Reverses forwardToWristChoice() on screen, but does not tell the delegate and does not bring
// back the active backup cleared there.
void BRVPindleWristSelectionView::backToRestoreChoice(bool animated)
{
    bool backups = hasBackups();
    auto weak = weakSelf();
    View::animate(animated ? kFadeOut : 0, [weak] {
        if (auto self = weak.lock())
            setAlphaOf({ self->m_leftButton, self->m_rightButton, self->m_wristTitleLabel, self->m_detailLabel }, 0);
    });
    View::animate(animated ? kFadeIn : 0, animated ? 0.25 : 0, 0, [weak, backups] {
        auto self = weak.lock();
        if (!self)
            return;
        // The title was hidden on the way to the wrist stage and has to be raised again.
        setAlphaOf({ self->m_watchView, self->m_pairedTitleLabel }, 1);
        if (backups)
            setAlphaOf({ self->m_setupAsNewDevice, self->m_restoreFromBackup }, 1);
        else
            setAlphaOf({ self->m_setupDevice }, 1);
    });
}

// Swaps the controls at once, without an animation block, and does not notify the delegate.
void BRVPindleWristSelectionView::updateToRestoreChoice()
{
    bool backups = hasBackups();
    setAlphaOf({ m_updateDevice, m_skipUpdate }, 0);
    setAlphaOf({ m_watchView, m_pairedTitleLabel }, 1);
    if (backups)
        setAlphaOf({ m_setupAsNewDevice, m_restoreFromBackup }, 1);
    else
        setAlphaOf({ m_setupDevice }, 1);
}

// Affects only the two wrist buttons; the set-up, restore and update buttons keep their state.
void BRVPindleWristSelectionView::setEnabled(bool enabled)
{
    m_enabled = enabled;
    m_leftButton->setEnabled(enabled);
    m_rightButton->setEnabled(enabled);
}

// MARK: - Choices

void BRVPindleWristSelectionView::madeWristSelection(const std::shared_ptr<Button>& sender)
{
    // The preferences can be written only with a device, its pairing ID and its store path. If one
    // is missing, the choice is logged and dropped: the delegate is not called and the stage does
    // not change.
    auto device = m_host ? m_host->pairedPindle() : nullptr;
    std::string pairingID = device ? device->pairingID() : std::string();
    std::string store
        = device ? device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).string() : std::string();
    if (!device || pairingID.empty() || store.empty()) {
        PAIRING_LOG_ERROR(
            "########### Wrist Choice: Unexpected error; device: (%s); pairingID: (%s); pairingDataStore: (%s)",
            device ? device->valueForProperty(PairedWatchDevice::kName).string().c_str() : "(null)",
            pairingID.empty() ? "(null)" : pairingID.c_str(), store.empty() ? "(null)" : store.c_str());
        return;
    }
    // The stored value and the delegate's argument are opposites: a tap on the left button stores
    // false and passes true.
    bool right = sender == m_rightButton;
    auto domain = WatchPrefsDomainAccessor::create(kWatchSystemDomain, pairingID, store);
    // A failed write or synchronisation is logged but does not stop the flow; the delegate is
    // still called.
    if (auto written = domain->setBoolForKey(right, kWornOnRightArmKey); !written.ok())
        PAIRING_LOG_ERROR("########### Wrist Choice: not stored (%s)", written.error().description().c_str());
    if (auto synced = domain->synchronize(); !synced.ok())
        PAIRING_LOG_ERROR("########### Wrist Choice: not synchronised (%s)", synced.error().description().c_str());
    // Comes last, so that the write has been attempted before the delegate moves on.
    if (auto delegate = this->delegate())
        delegate->donePickedLeftArm(sender == m_leftButton);
}

// Serves both set-up buttons, with and without backups. The delegate hears of the choice through
// forwardToWristChoice().
void BRVPindleWristSelectionView::selectedSetupNewDevice()
{
    setMode(BRVWristSelectionModeWrist);
}

// Leaves the mode alone; what follows is up to the delegate.
void BRVPindleWristSelectionView::selectedRestoreFromBackup()
{
    if (auto delegate = this->delegate())
        delegate->proceedToRestore();
}

void BRVPindleWristSelectionView::selectedUpdateDevice()
{
    if (auto delegate = this->delegate())
        delegate->selectedUpdateChoice();
}

// Declining the update does not continue to the restore choice: it ends the set-up.
void BRVPindleWristSelectionView::selectedSkipUpdate()
{
    abortPairing();
}

// The observer goes first, so a video ending later no longer advances the queue. The flow is then
// reset with the declined-update event before it is dismissed. Without a host, only the observer
// is removed.
void BRVPindleWristSelectionView::abortPairing()
{
    stopObservingEnd();
    PAIRING_LOG_WARNING("########### User Reset Gandle!");
    if (!m_host)
        return;
    m_host->resetSetupFlowAnimatedForEvent(false, BRVSetupResetEventUserDeclinedUpdate);
    m_host->dismissSetupFlowCompleteAnimated(false, true);
}

std::shared_ptr<BarButtonItem> BRVPindleWristSelectionView::_fakeBackButtonItemForDelegateWithAction(
    const std::shared_ptr<Object>& target, std::function<void()> action)
{
    // The target serves only as a sign of life: the action runs while it exists and is never
    // handed it. An action that holds its target strongly could keep it alive through the bar
    // item.
    std::weak_ptr<Object> weakTarget = target;
    auto container = std::make_shared<View>(Rect {});
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->addAction(
        [weakTarget, action](Control&) {
            if (weakTarget.lock() && action)
                action();
        },
        ControlEvents::kTouchUpInside);
    auto chevron = std::make_shared<ImageView>(backChevronImage());
    chevron->sizeToFit();
    auto label = std::make_shared<Label>(Rect {});
    label->setText(BRVLocalizedString("BACK"));
    label->setTextColor(BRVButtonTintColor());
    label->sizeToFit();
    // The label follows the chevron after a gap of 4. With a chevron 13 wide it starts at 17, and
    // a label 40 wide makes the whole item 57 wide.
    double labelX = chevron->frame().width() + 4;
    label->setFrame({ labelX, 0, label->frame().width(), 24 });
    double width = label->frame().maxX();
    // The button has no image or title of its own; it spans chevron and label so that both respond
    // to a tap. It is added last to lie above them, and its accessibility label supplies the text.
    button->setFrame({ 0, 0, width, 24 });
    button->setAccessibilityLabel(BRVLocalizedString("BACK"));
    container->setFrame({ 0, 0, width, 24 });
    container->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
    container->addSubview(chevron);
    container->addSubview(label);
    container->addSubview(button);
    return std::make_shared<BarButtonItem>(container);
}
