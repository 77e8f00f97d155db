/*
 * Builds the detail page of one pass as list rows that name their getter or action by selector
 * string, with this controller as target. Removal is left to a weakly held handler, whose progress
 * state also decides whether the remove row is enabled.
 */
#include "platform/wallet/WalletPassDetailViewController.h"

#include "platform/wallet/WalletPassService.h"

namespace vyra {

WalletPassDetailViewController::WalletPassDetailViewController(WalletPassPtr pass, WalletWebServicePtr webService,
    int64_t style, std::weak_ptr<WalletPassDataProvider> dataProvider)
    : m_pass(std::move(pass))
    , m_webService(std::move(webService))
    , m_style(style)
    , m_dataProvider(std::move(dataProvider))
{
    if (m_pass)
        setTitle(m_pass->localizedDescription());
}

const MethodTable& WalletPassDetailViewController::classMethodTable()
{
    static const MethodTable table = [] {
        // These selector strings must match the ones given to the rows in specifiers(); the
        // compiler does not check that they agree.
        MethodTable t("WalletPassDetailViewController", &ListController::classMethodTable());
        t.add("_removePass:", &WalletPassDetailViewController::removePass);
        t.add("_cardNumber:", &WalletPassDetailViewController::cardNumber);
        return t;
    }();
    return table;
}

SpecifierList WalletPassDetailViewController::specifiers()
{
    SpecifierList rows;
    // A null pass gives an empty page, which also keeps the dereferences below valid.
    if (!m_pass)
        return rows;
    rows.push_back(Specifier::groupSpecifier(m_pass->localizedDescription()));
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    rows.push_back(Specifier::create(
        WalletPassService::localizedString("CARD_NUMBER"), self, {}, "_cardNumber:", {}, CellType::TitleValue));
    rows.push_back(Specifier::emptyGroupSpecifier());
    auto remove
        = Specifier::deleteButtonSpecifier(WalletPassService::localizedString("REMOVE_CARD"), self, "_removePass:");
    remove->setIdentifier(kRemoveRowID);
    // The state is read once, while the rows are built, so a deletion that starts later shows only
    // after a rebuild.
    if (auto handler = deleteHandler())
        remove->setEnabled(!handler->isDeletionInProgressForPass(m_pass));
    rows.push_back(remove);
    return rows;
}

Value WalletPassDetailViewController::cardNumber(Specifier&)
{
    // A suffix of 1234 shows as "•••• 1234"; a null pass gives an empty string.
    return Value(m_pass ? "•••• " + m_pass->identity().primaryAccountNumberSuffix : std::string());
}

void WalletPassDetailViewController::removePass(Specifier&)
{
    // The handler may have been destroyed since the rows were built, so it is locked again here.
    auto handler = deleteHandler();
    if (!handler || !m_pass)
        return;
    handler->handleDeletePassRequestWithPassForViewController(
        m_pass, std::static_pointer_cast<ViewController>(shared_from_this()));
}

}
