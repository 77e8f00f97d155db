/*
 * Declares the object that joins the platform's wallet interfaces to the companion agent. Callers
 * take it from sharedSetupDelegate() and call loadWebService() before they need passes or the web
 * service, since that call fills both pointers. The setup and web service callbacks push passes
 * and contexts towards the agent, while the data provider's calls read them back. The deletion
 * calls share a set of marked pass IDs and a map of handlers, both keyed by the pass's unique ID.
 */
#pragma once

#include "platform/foundation/Object.h"
#include "platform/wallet/WalletCompanionAgentConnection.h"
#include "platform/wallet/WalletPassDataProvider.h"
#include "platform/wallet/WalletPaymentSetupController.h"
#include "platform/wallet/WalletWebService.h"
#include "platform/wallet/WalletWebServiceHelper.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The one object (per process) through which the wallet plug-in reaches the watch's payment passes and the
// payment web service: the setup flow's delegate, the web service helper's delegate, the pass screens' data
// provider, delete handler and options delegate. The synchronous answers wait for the companion agent on
// the calling thread, each wait bounded by kAgentReplyTimeout (then answered as if the agent had nothing).
class VZWWalboPaymentSetupDelegate : public vyra::Object,
                                     public vyra::WalletPassDataProvider,
                                     public vyra::WalletPassDeleteHandler,
                                     public vyra::WalletPaymentSetupDelegate,
                                     public vyra::WalletOptionsDelegate,
                                     public vyra::WalletWebServiceHelperDelegate {
public:
    // In seconds, and for one wait: a call that asks the agent several times, such as
    // paymentPasses(), can take a multiple of it.
    static constexpr double kAgentReplyTimeout = 10;

    static std::shared_ptr<VZWWalboPaymentSetupDelegate> sharedSetupDelegate();
    std::string className() const override { return "VZWWalboPaymentSetupDelegate"; }

    void loadWebService();
    // Null until the first loadWebService().
    const vyra::WalletWebServicePtr& webService() const { return m_webService; }
    const vyra::WalletWebServiceHelperPtr& webServiceHelper() const { return m_webServiceHelper; }
    const vyra::WalletCompanionAgentConnectionPtr& companionAgentConnection() const
    {
        return m_companionAgentConnection;
    }
    // Tests: no agent connection, as before the first pane.
    void setCompanionAgentConnection(vyra::WalletCompanionAgentConnectionPtr connection)
    {
        m_companionAgentConnection = std::move(connection);
    }
    const std::shared_ptr<vyra::WalletPaymentSetupController>& currentSetupController() const
    {
        return m_currentSetupController;
    }
    // The controller set here is the one that paymentSetupDidFinish() dismisses, so it has to be
    // set before the flow ends.
    void setCurrentSetupController(std::shared_ptr<vyra::WalletPaymentSetupController> controller)
    {
        m_currentSetupController = std::move(controller);
    }

    // Setup flow.
    void handleDownloadedPassesFromPaymentSetupWithCompletion(
        std::vector<vyra::WalletPassPtr> passes, std::function<void()> completion) override;
    // Same as the call above; the view controller is not used.
    void handleDownloadedPassesFromViewControllerWithCompletion(std::vector<vyra::WalletPassPtr> passes,
        const std::shared_ptr<vyra::ViewController>& viewController, std::function<void()> completion);
    void paymentSetupDidFinish() override;

    // Web service helper.
    void handlePushToken(const std::string& token) override;
    void shouldArchiveWebServiceContext(const vyra::WalletWebServiceContext& context) override;
    void shouldArchiveWebServiceBackgroundContext(const vyra::WalletWebServiceContext& context) override;
    void handlePreconditionNotMetWithUniqueIDsShouldUnregister(
        const std::vector<std::string>& uniqueIDs, bool shouldUnregister) override;
    void handleUpdatePaymentPassWithTypeIdentifier(const std::string& typeIdentifier) override;
    void handleProvisioningErrorForAID(const std::string& applicationIdentifier) override;
    void handlePassAlreadyProvisionedError() override;
    void shouldSetNewAuthRandom(std::function<void(bool)> completion) override;

    // Pass data provider.
    std::vector<vyra::WalletPassPtr> paymentPasses() override;
    vyra::WalletPassPtr passWithUniqueID(const std::string& uniqueID) override;
    vyra::WalletPassPtr passWithPassTypeIdentifierSerialNumber(
        const std::string& passTypeIdentifier, const std::string& serialNumber) override;
    // Another name for defaultPaymentPassIdentifier(), with the same wait for the agent.
    std::string defaultCardIdentifier() { return defaultPaymentPassIdentifier(); }
    std::string defaultPaymentPassIdentifier() override;
    void setDefaultPaymentPassIdentifier(const std::string& uniqueID) override;
    bool canAddPaymentPass() override;
    // True when the answer last given by canAddPaymentPass() no longer holds; before the first
    // such answer it compares with false.
    bool isSettingsControllerReloadNecessary();
    void removePass(const vyra::WalletPassPtr& pass) override;

    // Deletion.
    bool handleDeletePassRequestWithPassForViewController(
        const vyra::WalletPassPtr& pass, const std::shared_ptr<vyra::ViewController>& viewController) override;
    bool isDeletionInProgressForPass(const vyra::WalletPassPtr& pass) override;
    void setDeletionStatusHandlerForPass(std::function<void()> handler, const vyra::WalletPassPtr& pass) override;
    // Marks or unmarks a pass and tells its handler if that changed anything. Each mark needs its
    // later unmark, or the pass goes on showing as being deleted.
    void setDeletionInProgressForPassWithUniqueID(bool inProgress, const std::string& uniqueID);

    // Reads the context from the agent anew; for the one in use, ask webService().
    vyra::WalletWebServiceContext webServiceContext();
    // Works out the answer without remembering it, unlike canAddPaymentPass().
    bool canAddPaymentPassNow();

    // Public because std::make_shared has to reach it. An object built directly has not run
    // didCreate(), so its helper has no delegate and it does not hear of context changes.
    VZWWalboPaymentSetupDelegate();

private:
    void didCreate();
    void archiveCurrentContext();

    // The last answer of canAddPaymentPass(), not necessarily the present state.
    bool m_lastProvidedCanAddPaymentPass = false;
    vyra::WalletWebServicePtr m_webService;
    std::shared_ptr<vyra::WalletPaymentSetupController> m_currentSetupController;
    // Made in the constructor, so it can be used before loadWebService(), unlike the web service
    // and the connection.
    vyra::WalletWebServiceHelperPtr m_webServiceHelper;
    vyra::WalletCompanionAgentConnectionPtr m_companionAgentConnection;
    // By pass unique ID; an entry stays after the deletion ends, until it is cleared with an empty
    // handler.
    std::map<std::string, std::function<void()>> m_deleteStatusHandlers;
    // Unique IDs of the passes whose removal was asked for and has not been concluded on the main
    // queue.
    std::set<std::string> m_deletionInProgressPasses;
};
