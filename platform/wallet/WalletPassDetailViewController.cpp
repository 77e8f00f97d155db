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
        MethodTable t("WalletPassDetailViewController", &ListController::classMethodTable());
        t.add("_removePass:", &WalletPassDetailViewController::removePass);
        return t;
    }();
    return table;
}

SpecifierList WalletPassDetailViewController::specifiers()
{
    SpecifierList rows;
    if (!m_pass)
        return rows;
    rows.push_back(Specifier::groupSpecifier(m_pass->localizedDescription()));
    auto number = Specifier::create(
        WalletPassService::localizedString("CARD_NUMBER"), nullptr, {}, {}, {}, CellType::TitleValue);
    number->setValue(Value("•••• " + m_pass->identity().primaryAccountNumberSuffix));
    rows.push_back(number);
    rows.push_back(Specifier::emptyGroupSpecifier());
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    auto remove
        = Specifier::deleteButtonSpecifier(WalletPassService::localizedString("REMOVE_CARD"), self, "_removePass:");
    remove->setIdentifier(kRemoveRowID);
    if (auto handler = deleteHandler())
        remove->setEnabled(!handler->isDeletionInProgressForPass(m_pass));
    rows.push_back(remove);
    return rows;
}

void WalletPassDetailViewController::removePass(Specifier&)
{
    auto handler = deleteHandler();
    if (!handler || !m_pass)
        return;
    handler->handleDeletePassRequestWithPassForViewController(
        m_pass, std::static_pointer_cast<ViewController>(shared_from_this()));
}

}
