/*
 * Declares a list page that shows one pass and forwards its removal. The page shares ownership of
 * the pass and the web service, but holds the data provider, delete handler and verification
 * delegate weakly, so it does not keep those alive. The delete handler is set after construction;
 * until then the remove row's action does nothing.
 */
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/ListController.h"
#include "platform/wallet/WalletPass.h"
#include "platform/wallet/WalletPassDataProvider.h"
#include "platform/wallet/WalletWebService.h"

#include <memory>

namespace vyra {

// The wallet service's page of one pass: its name and number, and the row that removes it (after the list
// kit's destructive confirmation) through the delete handler.
class WalletPassDetailViewController : public ListController {
public:
    static constexpr const char* kRemoveRowID = "WALLET_REMOVE_CARD";

    WalletPassDetailViewController(WalletPassPtr pass, WalletWebServicePtr webService, int64_t style,
        std::weak_ptr<WalletPassDataProvider> dataProvider);
    std::string className() const override { return "WalletPassDetailViewController"; }
    static const MethodTable& classMethodTable();
    // The virtual call lets code holding a base reference reach the table of this class.
    const MethodTable& methodTable() const override { return classMethodTable(); }

    // Can be null, since the constructor accepts a null pass.
    const WalletPassPtr& pass() const { return m_pass; }
    int64_t style() const { return m_style; }
    void setDeleteHandler(std::weak_ptr<WalletPassDeleteHandler> handler) { m_deleteHandler = std::move(handler); }
    // Null when no handler was set or it has been destroyed. Keep the returned pointer for the
    // whole operation, because a second lock may give a different answer.
    std::shared_ptr<WalletPassDeleteHandler> deleteHandler() const { return m_deleteHandler.lock(); }
    void setVerificationDelegate(std::weak_ptr<Object> delegate) { m_verificationDelegate = std::move(delegate); }
    std::shared_ptr<Object> verificationDelegate() const { return m_verificationDelegate.lock(); }

    struct Colors {
        Color primaryText, detailText, linkText, warningText, highlight;
    };
    const Colors& colors() const { return m_colors; }
    void setColors(Colors colors) { m_colors = colors; }

    SpecifierList specifiers() override;
    // The remove row's action: hands the pass to the delete handler.
    void removePass(Specifier&);
    Value cardNumber(Specifier&);

private:
    WalletPassPtr m_pass;
    WalletWebServicePtr m_webService;
    int64_t m_style = 0;
    std::weak_ptr<WalletPassDataProvider> m_dataProvider;
    // Whoever sets the handler must keep it alive for as long as removal should work.
    std::weak_ptr<WalletPassDeleteHandler> m_deleteHandler;
    std::weak_ptr<Object> m_verificationDelegate;
    Colors m_colors {};
};

}
