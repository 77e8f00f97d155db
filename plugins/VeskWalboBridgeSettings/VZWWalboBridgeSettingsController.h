#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/wallet/WalletPassSettingsController.h"

#include <memory>
#include <vector>

class VZWTindraProvisioningController;
class VZWWalboPaymentSetupDelegate;

// The watch's wallet and payment-card pane: the pane base's alert rows and, as its app rows, the wallet
// service's embedded pass settings, whose navigation and card-add preflight it carries out.
class VZWWalboBridgeSettingsController : public vyra::CompanionPaneController,
                                         public vyra::WalletPassSettingsControllerDelegate {
public:
    static constexpr const char* kApplicationIdentifier = "com.quelm.Walbo";
    static constexpr int64_t kSettingsControllerContext = 1;
    static constexpr int64_t kPassDetailStyle = 2;
    // The developer setting (phone domain, key; off when absent) that lets a preflight on an internal
    // install turn the wallet's full logging on; once it is cleared the next preflight turns it off.
    static constexpr const char* kDeveloperSettingsDomain = "com.quelm.Walbo";
    static constexpr const char* kDeveloperLoggingKey = "DeveloperWalletLogging";

    VZWWalboBridgeSettingsController();
    ~VZWWalboBridgeSettingsController() override;
    void didCreate();
    std::string className() const override { return "VZWWalboBridgeSettingsController"; }

    std::string localizedPaneTitle() const override;
    std::string applicationBundleIdentifier() const override { return kApplicationIdentifier; }
    vyra::SpecifierList applicationGroupSpecifiers() override;
    std::string localizedMirroringDetailFooter() override;
    void viewWillAppear(bool animated) override;
    void viewDidLoad() override;

    // Delegate of the embedded pass settings.
    void settingsControllerRequestsAddCardPreflightWithCompletion(
        vyra::WalletPassSettingsController&, vyra::WalletPreflightCompletion completion) override;
    void settingsControllerRequestsReloadSpecifier(
        vyra::WalletPassSettingsController&, const vyra::SpecifierPtr&) override;
    void settingsControllerRequestsReloadSpecifiers(vyra::WalletPassSettingsController&) override;
    void settingsControllerRequestsPresentViewControllerAnimatedCompletion(vyra::WalletPassSettingsController&,
        const std::shared_ptr<vyra::ViewController>& viewController, bool animated,
        std::function<void()> completion) override;
    void settingsControllerRequestsPushViewControllerAnimated(vyra::WalletPassSettingsController&,
        const std::shared_ptr<vyra::ViewController>& viewController, bool animated) override;
    void settingsControllerRequestsDetailViewControllerForPassAnimated(
        vyra::WalletPassSettingsController&, const vyra::WalletPassPtr& pass, bool animated) override;

    bool shouldPresentOrPushViewController() const;
    void setLoggingDefaults();
    void handleDatabaseChanged(const vyra::Notification&);
    void handleDefaultCardChanged(const vyra::Notification&);
    void handlePreferencesChanged(const vyra::Notification&);

    const std::shared_ptr<VZWTindraProvisioningController>& provisioningController() const
    {
        return m_provisioningController;
    }
    const std::shared_ptr<VZWWalboPaymentSetupDelegate>& paymentSetupDelegate() const { return m_paymentSetupDelegate; }
    const std::shared_ptr<vyra::WalletPassSettingsController>& settingsController() const
    {
        return m_settingsController;
    }

    // The wallet views' colours from the list kit's palette, once per process.
    static void setAppearanceDefaultsOnce();

private:
    // The host opened the pane from its bundle folder: the plug-in's texts come from there.
    void adoptBundle() const;

    std::shared_ptr<VZWTindraProvisioningController> m_provisioningController;
    std::shared_ptr<VZWWalboPaymentSetupDelegate> m_paymentSetupDelegate;
    std::shared_ptr<vyra::WalletPassSettingsController> m_settingsController;
    std::vector<vyra::EventCenter::TokenPtr> m_observations;
};
