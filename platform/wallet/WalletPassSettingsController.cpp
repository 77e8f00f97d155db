/*
 * Builds the card rows of the wallet settings from a data source and turns taps into requests to a
 * delegate. Each build also refreshes the pass list and default card name that the row callbacks
 * read later, so those callbacks reflect the last build. Both collaborators are held weakly:
 * without a data provider the list is empty, and without a delegate taps do nothing.
 */
#include "platform/wallet/WalletPassSettingsController.h"

#include "platform/ui/ViewController.h"
#include "platform/wallet/WalletPassService.h"

namespace vyra {

WalletPassSettingsController::WalletPassSettingsController(std::weak_ptr<WalletPassSettingsControllerDelegate> delegate,
    std::weak_ptr<WalletPassSettingsDataSource> dataSource, int64_t context)
    : m_delegate(std::move(delegate))
    , m_dataSource(std::move(dataSource))
    , m_context(context)
{
}

const MethodTable& WalletPassSettingsController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("WalletPassSettingsController");
        t.add("_addCard:", &WalletPassSettingsController::addCard);
        t.add("_showPass:", &WalletPassSettingsController::showPass);
        t.add("_defaultCardName:", &WalletPassSettingsController::defaultCardName);
        return t;
    }();
    return table;
}

const SpecifierList& WalletPassSettingsController::specifiers()
{
    // Rows are rebuilt on every call. The returned reference points into m_specifiers, which the
    // next call replaces and refreshPasses() empties, so copy the list to keep it.
    m_specifiers = buildSpecifiers();
    return *m_specifiers;
}

SpecifierList WalletPassSettingsController::buildSpecifiers()
{
    // Cleared before the provider check, so that a missing provider leaves no passes of an earlier
    // build for showPass() to find.
    m_passes.clear();
    auto source = m_dataSource.lock();
    auto provider = source ? source->passDataProvider() : nullptr;
    if (!provider)
        return {};
    auto self = std::dynamic_pointer_cast<WalletPassSettingsController>(shared_from_this());
    // The aliasing constructor gives a pointer to the MethodTarget base that shares ownership with
    // self.
    auto target = std::shared_ptr<MethodTarget>(self, static_cast<MethodTarget*>(self.get()));

    SpecifierList rows;
    m_passes = provider->paymentPasses();
    std::string defaultCard = provider->defaultPaymentPassIdentifier();
    auto cards
        = Specifier::groupSpecifierWithIdentifier("WALLET_CARDS", WalletPassService::localizedString("PAYMENT_CARDS"));
    rows.push_back(cards);
    if (m_passes.empty()) {
        auto none = Specifier::create(
            WalletPassService::localizedString("NO_CARDS"), nullptr, {}, {}, {}, CellType::StaticText);
        rows.push_back(none);
    }
    std::string defaultName;
    for (const auto& pass : m_passes) {
        auto row = Specifier::buttonSpecifier(pass->localizedDescription(), target, "_showPass:");
        // showPass() finds the tapped pass by this identifier, so the two must use the same key.
        row->setIdentifier(pass->uniqueID());
        rows.push_back(row);
        // If the default is "B" and passes A and B are listed, B's description is kept. A default
        // that matches no listed pass leaves the name empty, and the default card row still
        // appears.
        if (pass->uniqueID() == defaultCard)
            defaultName = pass->localizedDescription();
    }
    bool restricted = source->deviceInRestrictedMode();
    // Missing support or a provider that refuses another card hides the add row altogether,
    // whereas restricted mode leaves it visible but disabled.
    if (source->isRegistrationSupported() && provider->canAddPaymentPass()) {
        auto add
            = Specifier::buttonSpecifier(WalletPassService::localizedString("ADD_CARD_BUTTON"), target, "_addCard:");
        add->setIdentifier(kAddCardRowID);
        add->setEnabled(!restricted);
        rows.push_back(add);
    }
    // The group is already in rows; the footer is set through the same pointer.
    if (restricted)
        cards->setFooterText(WalletPassService::localizedString("RESTRICTED_MODE"));
    if (!m_passes.empty()) {
        rows.push_back(Specifier::emptyGroupSpecifier());
        m_defaultCardName = defaultName;
        auto row = Specifier::create(WalletPassService::localizedString("DEFAULT_CARD"), target, {},
            "_defaultCardName:", {}, CellType::TitleValue);
        row->setIdentifier(kDefaultCardRowID);
        rows.push_back(row);
    }
    return rows;
}

Value WalletPassSettingsController::defaultCardName(Specifier&)
{
    return Value(m_defaultCardName);
}

void WalletPassSettingsController::refreshPasses()
{
    // The cached rows go even when there is no delegate to ask for a reload.
    m_specifiers.reset();
    if (auto target = delegate())
        target->settingsControllerRequestsReloadSpecifiers(*this);
}

void WalletPassSettingsController::refreshDefaultCard()
{
    // The default card's name is worked out while the rows are built, so refreshing it takes a
    // full rebuild.
    refreshPasses();
}

void WalletPassSettingsController::addCard(Specifier&)
{
    auto target = delegate();
    if (!target)
        return;
    // A weak reference keeps a pending preflight from holding the controller alive.
    std::weak_ptr<WalletPassSettingsController> weakSelf
        = std::dynamic_pointer_cast<WalletPassSettingsController>(shared_from_this());
    target->settingsControllerRequestsAddCardPreflightWithCompletion(
        *this, [weakSelf](bool, std::shared_ptr<ViewController> viewController, std::optional<Error>) {
            auto self = weakSelf.lock();
            // The delegate is fetched again because it may have gone away during the preflight.
            auto host = self ? self->delegate() : nullptr;
            // A null view controller is what stops the presentation; the flag and the error are
            // not consulted.
            if (!host || !viewController)
                return;
            host->settingsControllerRequestsPresentViewControllerAnimatedCompletion(*self, viewController, true, {});
        });
}

void WalletPassSettingsController::showPass(Specifier& row)
{
    auto target = delegate();
    if (!target)
        return;
    // Searches the passes of the last build; an identifier that is not among them does nothing.
    for (const auto& pass : m_passes) {
        if (pass->uniqueID() == row.identifier()) {
            target->settingsControllerRequestsDetailViewControllerForPassAnimated(*this, pass, true);
            return;
        }
    }
}

}
