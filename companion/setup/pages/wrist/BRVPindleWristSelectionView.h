#pragma once

#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "companion/setup/pages/wrist/BRVPindleWristSelectionViewDelegate.h"
#include "platform/media/QueuePlayer.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vyra {
class BarButtonItem;
class Button;
class Label;
}

class BRVWatchView;

// The stages of the wrist selection view.
enum BRVWristSelectionMode : uint32_t {
    BRVWristSelectionModeInitial = 0,
    BRVWristSelectionModeInsignia = 1,
    BRVWristSelectionModeUpdate = 2,
    BRVWristSelectionModeRestoreOrNew = 3,
    BRVWristSelectionModeWrist = 4,
};

// The view that takes over from the camera picture once the watch has locked on: over a picture of the watch the
// paired insignia (with the outro videos in the watch's screen), then the software-update offer or the choice
// between a new set-up and a restore, and finally the wrist. The wrist is written to the watch's system domain;
// every other choice goes to the delegate. Stage changes cross-fade; a change the view does not support is refused
// and leaves the mode what the screen shows. Main thread only.
class BRVPindleWristSelectionView : public vyra::View {
public:
    static constexpr const char* kWatchSystemDomain = "com.quelm.vesk";
    static constexpr const char* kWornOnRightArmKey = "wornOnRightArm";

    // The host defaults to the running application object.
    static std::shared_ptr<BRVPindleWristSelectionView> create(
        const vyra::Rect& frame, std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    BRVPindleWristSelectionView(const vyra::Rect& frame, std::shared_ptr<BRVSetupFlowHost> host);
    ~BRVPindleWristSelectionView() override;
    std::string className() const override { return "BRVPindleWristSelectionView"; }

    std::shared_ptr<BRVPindleWristSelectionViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BRVPindleWristSelectionViewDelegate> delegate) { m_delegate = std::move(delegate); }

    BRVWristSelectionMode mode() const { return m_mode; }
    void setMode(BRVWristSelectionMode mode) { setModeAnimated(mode, true); }
    // False when the change is not one the view supports (nothing changes then).
    bool setModeAnimated(BRVWristSelectionMode mode, bool animated);
    // Whether a stage change is supported.
    static bool isSupportedStageChange(BRVWristSelectionMode from, BRVWristSelectionMode to);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    void layoutSubviews() override;

    void madeWristSelection(const std::shared_ptr<vyra::Button>& sender);
    void selectedSetupNewDevice();
    void selectedRestoreFromBackup();
    void selectedUpdateDevice();
    void selectedSkipUpdate();
    void abortPairing();

    // The bar item that looks like the system back button ("BACK") and sends `action`.
    static std::shared_ptr<vyra::BarButtonItem> _fakeBackButtonItemForDelegateWithAction(
        const std::shared_ptr<vyra::Object>& target, std::function<void()> action);

    // Queues the video file after `after` (none: at the end) once its duration loaded; the completion gets the item.
    void addItemWithURLAfterPlayerItemCompletion(const std::filesystem::path& url, vyra::PlayerItemPtr after,
        std::function<void(vyra::PlayerItemPtr)> completion);
    void playerItemDidReachEnd(const vyra::Notification& notification);
    // The video area inside the watch picture for a screen scale and size attribute.
    static vyra::Rect deviceInsigniaFrame(double screenScale, int64_t sizeAttribute);
    // The file name of an outro video ("<name>@2x.mov" or "@3x").
    static std::string outroVideoFileName(const std::string& resourceName, double screenScale);

    bool wantsToPlay() const { return m_wantsToPlay; }
    bool assetsLoaded() const { return m_assetsLoaded; }
    const std::shared_ptr<vyra::Label>& pairedTitleLabel() const { return m_pairedTitleLabel; }
    const std::shared_ptr<vyra::Label>& detailLabel() const { return m_detailLabel; }
    const std::shared_ptr<vyra::Label>& wristTitleLabel() const { return m_wristTitleLabel; }
    const std::shared_ptr<vyra::Button>& leftButton() const { return m_leftButton; }
    const std::shared_ptr<vyra::Button>& rightButton() const { return m_rightButton; }
    const std::shared_ptr<vyra::Button>& setupDevice() const { return m_setupDevice; }
    const std::shared_ptr<vyra::Button>& setupAsNewDevice() const { return m_setupAsNewDevice; }
    const std::shared_ptr<vyra::Button>& restoreFromBackup() const { return m_restoreFromBackup; }
    const std::shared_ptr<vyra::Button>& updateDevice() const { return m_updateDevice; }
    const std::shared_ptr<vyra::Button>& skipUpdate() const { return m_skipUpdate; }
    const std::shared_ptr<BRVWatchView>& watchView() const { return m_watchView; }
    const std::shared_ptr<vyra::View>& deviceInsignia() const { return m_deviceInsignia; }
    const vyra::QueuePlayerPtr& player() const { return m_player; }
    const vyra::PlayerItemPtr& magicCodeOutro() const { return m_magicCodeOutro; }
    const vyra::PlayerItemPtr& magicCodeOutroPerMaterial() const { return m_magicCodeOutroPerMaterial; }

private:
    void build();
    void loadOutroVideos();
    void showInsignia(bool animated);
    void showOptions(bool animated);
    void forwardToWristChoice(bool animated);
    void backToRestoreChoice(bool animated);
    void updateToRestoreChoice();
    std::weak_ptr<BRVPindleWristSelectionView> weakSelf();
    void stopObservingEnd();

    std::shared_ptr<BRVSetupFlowHost> m_host;
    bool m_enabled { false };
    bool m_wantsToPlay { false };
    bool m_assetsLoaded { false };
    std::weak_ptr<BRVPindleWristSelectionViewDelegate> m_delegate;
    BRVWristSelectionMode m_mode { BRVWristSelectionModeInitial };
    std::shared_ptr<vyra::Label> m_pairedTitleLabel;
    std::shared_ptr<vyra::Label> m_detailLabel;
    std::shared_ptr<vyra::Label> m_wristTitleLabel;
    std::shared_ptr<vyra::Button> m_leftButton;
    std::shared_ptr<vyra::Button> m_rightButton;
    std::shared_ptr<vyra::Button> m_setupDevice;
    std::shared_ptr<vyra::Button> m_setupAsNewDevice;
    std::shared_ptr<vyra::Button> m_restoreFromBackup;
    std::shared_ptr<vyra::Button> m_updateDevice;
    std::shared_ptr<vyra::Button> m_skipUpdate;
    std::shared_ptr<BRVWatchView> m_watchView;
    std::shared_ptr<vyra::View> m_deviceInsignia;
    vyra::QueuePlayerPtr m_player;
    vyra::PlayerItemPtr m_magicCodeOutro;
    vyra::PlayerItemPtr m_magicCodeOutroPerMaterial;
    vyra::EventCenter::TokenPtr m_endToken;
};
