#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/Specifier.h"
#include "platform/wallet/WalletPass.h"
#include "platform/wallet/WalletPassDataProvider.h"
#include "platform/wallet/WalletWebService.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vyra {

class ViewController;
class WalletPassSettingsController;

// The answer of an add-card preflight: success with the setup flow to present, or failure with the alert to
// present (or none) and the error (or none).
using WalletPreflightCompletion
    = std::function<void(bool success, std::shared_ptr<ViewController> viewController, std::optional<Error> error)>;

// The host of the embedded pass settings: it carries out the controller's navigation and checks the watch
// before a card is added. Called on the main thread.
class WalletPassSettingsControllerDelegate {
public:
    virtual ~WalletPassSettingsControllerDelegate() = default;
    virtual void settingsControllerRequestsAddCardPreflightWithCompletion(
        WalletPassSettingsController&, WalletPreflightCompletion completion)
    {
        completion(false, nullptr, std::nullopt);
    }
    virtual void settingsControllerRequestsReloadSpecifier(WalletPassSettingsController&, const SpecifierPtr&) { }
    virtual void settingsControllerRequestsReloadSpecifiers(WalletPassSettingsController&) { }
    virtual void settingsControllerRequestsPresentViewControllerAnimatedCompletion(
        WalletPassSettingsController&, const std::shared_ptr<ViewController>&, bool, std::function<void()>)
    {
    }
    virtual void settingsControllerRequestsPushViewControllerAnimated(
        WalletPassSettingsController&, const std::shared_ptr<ViewController>&, bool)
    {
    }
    virtual void settingsControllerRequestsDetailViewControllerForPassAnimated(
        WalletPassSettingsController&, const WalletPassPtr&, bool)
    {
    }
};

// Where the embedded pass settings get the web service, the passes and the watch's state from.
class WalletPassSettingsDataSource {
public:
    virtual ~WalletPassSettingsDataSource() = default;
    virtual WalletWebServicePtr webService() = 0;
    virtual std::shared_ptr<WalletPassDataProvider> passDataProvider() = 0;
    virtual bool deviceInRestrictedMode() = 0;
    virtual bool isRegistrationSupported() = 0;
    virtual std::string secureElementID() = 0;
    virtual bool deviceSupportsInAppPayments() { return false; }
    virtual bool showPassState() { return true; }
};

// The wallet service's pass settings as rows a pane embeds: the watch's cards, its other passes, the
// default card and the row that adds a card (which asks the delegate for the preflight and presents its
// answer). Rows are built anew on each request (the host asks on each of its reloads), from the watch's
// current passes.
class WalletPassSettingsController : public Object, public MethodTarget {
public:
    static constexpr const char* kAddCardRowID = "WALLET_ADD_CARD";
    static constexpr const char* kDefaultCardRowID = "WALLET_DEFAULT_CARD";

    WalletPassSettingsController(std::weak_ptr<WalletPassSettingsControllerDelegate> delegate,
        std::weak_ptr<WalletPassSettingsDataSource> dataSource, int64_t context);
    std::string className() const override { return "WalletPassSettingsController"; }
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    int64_t context() const { return m_context; }
    std::shared_ptr<WalletPassSettingsControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WalletPassSettingsControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    const SpecifierList& specifiers();
    // The watch's passes or default card changed: ask the delegate to reload.
    void refreshPasses();
    void refreshDefaultCard();

    // Row actions.
    void addCard(Specifier&);
    void showPass(Specifier&);
    Value defaultCardName(Specifier&);

private:
    SpecifierList buildSpecifiers();

    std::weak_ptr<WalletPassSettingsControllerDelegate> m_delegate;
    std::weak_ptr<WalletPassSettingsDataSource> m_dataSource;
    int64_t m_context = 0;
    std::optional<SpecifierList> m_specifiers;
    std::vector<WalletPassPtr> m_passes;
    std::string m_defaultCardName;
};

}
