/*
 * Builds a pane from the phone's primary cloud account and the watch's answer about the accounts
 * it holds. Each time the pane appears with an account it asks the watch; the reply sets flags on
 * the main queue and reloads the list, and specifiers turns those flags into rows. The sign-in row
 * or the keyboard's return key starts a linker with the typed password. Its result also comes back
 * through the main queue and either removes the password rows or shows an alert.
 */
#include "companion/settings/BRVVellorController.h"

#include "companion/setup/pages/signin/BRVVellorLoginViewController.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVVellorController);

// Rows refer to their getter, setter and actions by these strings, so a name changed here must
// also change in specifiers.
const MethodTable& BRVVellorController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVVellorController", &ListController::classMethodTable());
        t.add("_usernameForSpecifier:", &BRVVellorController::usernameForSpecifier);
        t.add("_setPassword:withSpecifier:", &BRVVellorController::setPasswordWithSpecifier);
        t.add("tappedSignIn", &BRVVellorController::tappedSignIn);
        t.add("openSettingsApp", &BRVVellorController::openSettingsApp);
        t.add("tappedForgotButton", &BRVVellorController::tappedForgotButton);
        return t;
    }();
    return table;
}

BRVVellorController::BRVVellorController()
    : m_accountStore(UserAccountStore::shared())
    , m_cookieStorage(HttpCookieStorage::create())
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
    // Read once, so the pane works with this same account for as long as it lives.
    m_existingAccount = m_accountStore->primaryCloudAccount();
}

// Detaches the pane from the text observer and from a linker that has not yet reported.
BRVVellorController::~BRVVellorController()
{
    if (m_textFieldTextDidChangeObserver)
        m_textFieldTextDidChangeObserver->remove();
    if (m_quelmIDLinker)
        m_quelmIDLinker->setDelegate({});
}

void BRVVellorController::viewWillAppear(bool animated)
{
    ListController::viewWillAppear(animated);
    // Without an account there is no person ID to compare with the watch's answer, so nothing is
    // asked.
    if (m_existingAccount)
        queryPindleForNebbelInfo();
}

void BRVVellorController::viewWillDisappear(bool animated)
{
    if (m_passwordTextField)
        m_passwordTextField->resignFirstResponder();
    ListController::viewWillDisappear(animated);
}

// Clears all three flags first, so that rows built before the reply show the spinner and not an
// earlier result. The list is not reloaded here but when the reply is handled.
void BRVVellorController::queryPindleForNebbelInfo()
{
    m_pindleIsLoggedIn = false;
    m_hasFetchedPindleNebbelInfo = false;
    m_errorHasOccuredFetchingPindleNebbelInfo = false;
    if (!m_channel)
        m_channel = WatchSystemSettings::create();
    auto self = std::static_pointer_cast<BRVVellorController>(shared_from_this());
    // The channel answers on its own queue; the pane stays until the answer is handled on the main queue.
    m_channel->requestCloudAccountInfo([self](std::optional<Dictionary> info, std::optional<Error> error) {
        TaskQueues::main()->async([self, info = std::move(info), error = std::move(error)] {
            self->m_hasFetchedPindleNebbelInfo = true;
            // A reply with neither an error nor any info also counts as a failure.
            if (error || !info) {
                self->m_errorHasOccuredFetchingPindleNebbelInfo = true;
            } else {
                self->m_errorHasOccuredFetchingPindleNebbelInfo = false;
                std::string personID = self->m_existingAccount ? self->m_existingAccount->personID() : std::string();
                // The watch counts as signed in when one of its person IDs equals that of the
                // phone's account. If the phone has "A" and the watch lists "B" and "C", the flag
                // stays false and the password row is offered.
                for (const auto& candidate : WatchSystemSettings::accountPersonIDs(*info)) {
                    if (candidate == personID) {
                        self->m_pindleIsLoggedIn = true;
                        break;
                    }
                }
            }
            self->reloadSpecifiers();
        });
    });
}

// Chooses the rows by state, and the order of the checks matters. The error and signed-in flags
// are both false before a reply, so the spinner check must come ahead of them. The signed-in flag
// is false after a failure too, so the error check must come before the password rows are added.
SpecifierList BRVVellorController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<BRVVellorController>(shared_from_this());
    SpecifierList rows;
    auto header = Specifier::groupSpecifier();
    header->setFooterText(text("HEADER"));
    rows.push_back(header);
    navigationItem()->setTitle(text("TITLE"));
    if (!m_existingAccount) {
        rows.push_back(Specifier::groupSpecifier());
        rows.push_back(Specifier::buttonSpecifier(text("SIGN_IN_COMPANION"), self, "openSettingsApp"));
        return rows;
    }
    if (!m_hasFetchedPindleNebbelInfo) {
        rows.push_back(Specifier::groupSpecifier());
        rows.push_back(Specifier::create({}, nullptr, {}, {}, {}, CellType::Spinner));
        return rows;
    }
    if (m_errorHasOccuredFetchingPindleNebbelInfo) {
        // The alert may be answered after the pane is gone; the lock then gives null and nothing
        // is popped.
        std::weak_ptr<BRVVellorController> weakSelf = self;
        CompanionPaneController::presentWatchUnreachableAlert(*this, [weakSelf] {
            auto pane = weakSelf.lock();
            if (auto navigation = pane ? pane->navigationController() : nullptr)
                navigation->popViewControllerAnimated(true);
        });
        // Only the header group is listed behind the alert.
        return rows;
    }
    rows.push_back(Specifier::groupSpecifier());
    auto login = Specifier::create(text("QUELM_ID"), self, {}, "_usernameForSpecifier:", {}, CellType::EditText);
    login->setIdentifier(kLoginID);
    // The name comes from the phone's account and cannot be changed here.
    login->setEnabled(false);
    rows.push_back(login);
    // A signed-in watch needs no password, so the list ends with the account row.
    if (m_pindleIsLoggedIn)
        return rows;
    // The setter named here stores nothing; tappedSignIn reads the password straight from the text
    // field.
    auto password
        = Specifier::create(text("PASSWORD"), self, "_setPassword:withSpecifier:", {}, {}, CellType::SecureEditText);
    password->setIdentifier(kPasswordID);
    password->setProperty(SpecifierKey::kPlaceholder, Value(text("REQUIRED")));
    rows.push_back(password);
    auto forgot = Specifier::groupSpecifierWithIdentifier(kForgotID);
    std::string forgotText = text("FORGOT");
    forgot->setTarget(self);
    // The link starts at 0 and has the length of the whole text, so the entire footer is the link.
    forgot->setHyperlinkFooter({ forgotText, 0, forgotText.size(), {}, "tappedForgotButton" });
    rows.push_back(forgot);
    auto signIn = Specifier::buttonSpecifier(text("SIGN_IN"), self, "tappedSignIn");
    signIn->setIdentifier(kSignInID);
    // The field starts empty, so the button waits for textFieldValueDidChange to see some text.
    signIn->setEnabled(false);
    rows.push_back(signIn);
    return rows;
}

// Lets the base class make the cell, then adjusts it by the row's identifier. Cells without a text
// field, and rows other than login and password, are returned as they came.
std::shared_ptr<TableViewCell> BRVVellorController::tableViewCellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    auto cell = ListController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    auto row = specifierAtIndexPath(indexPath);
    auto listCell = std::dynamic_pointer_cast<ListTableCell>(cell);
    auto field = listCell ? listCell->textField() : nullptr;
    if (!row || !field)
        return cell;
    if (row->identifier() == kLoginID) {
        // The account row cannot be edited, yet it should not look dimmed.
        field->setTextColor(CompanionPalette::detailTextColor());
        listCell->textLabel()->setEnabled(true);
        listCell->textLabel()->setTextColor(CompanionPalette::textColor());
        return cell;
    }
    if (row->identifier() != kPasswordID)
        return cell;
    // Kept so that tappedSignIn can read the password; a later cell for this row replaces it.
    m_passwordTextField = field;
    field->setSecureTextEntry(true);
    field->setReturnKeyType(ReturnKeyType::Done);
    field->setDelegate(std::static_pointer_cast<BRVVellorController>(shared_from_this()));
    // This method can run again for the same row, so the earlier observer is removed before a new
    // one is added. Otherwise one edit could be reported more than once.
    if (m_textFieldTextDidChangeObserver)
        m_textFieldTextDidChangeObserver->remove();
    // A strong pointer in the observer would keep the pane alive, and then the destructor that
    // removes the observer would not run.
    std::weak_ptr<BRVVellorController> weakSelf = std::static_pointer_cast<BRVVellorController>(shared_from_this());
    m_textFieldTextDidChangeObserver = EventCenter::defaultCenter().observe(
        kTextFieldTextDidChangeNotification,
        [weakSelf](const Notification&) {
            if (auto self = weakSelf.lock())
                self->textFieldValueDidChange();
        },
        field.get());
    return cell;
}

Value BRVVellorController::usernameForSpecifier(Specifier&)
{
    return Value(m_existingAccount ? m_existingAccount->username() : std::string());
}

void BRVVellorController::textFieldValueDidChange()
{
    enableSignInButton(m_passwordTextField && !m_passwordTextField->text().empty());
}

// The return key does the same as the sign-in row, except that with an empty field it only gives
// up the keyboard focus.
bool BRVVellorController::textFieldShouldReturn(TextField& field)
{
    field.resignFirstResponder();
    if (!field.text().empty())
        tappedSignIn();
    return true;
}

// Looks the row up on each call because it is not always listed, for example once the watch is
// signed in; without it the call does nothing.
void BRVVellorController::enableSignInButton(bool enabled)
{
    if (auto row = specifierForID(kSignInID)) {
        row->setEnabled(enabled);
        reloadSpecifier(row);
    }
}

// Needs both an account and a password field, else nothing starts. The delegate is set before
// start, so that even an immediate answer reaches the pane. Interaction stays off until that
// answer is handled.
void BRVVellorController::tappedSignIn()
{
    if (!m_existingAccount || !m_passwordTextField)
        return;
    m_passwordTextField->resignFirstResponder();
    startNetworkRequest();
    enableSignInButton(false);
    m_quelmIDLinker = std::make_shared<BRVVellorLinker>(m_existingAccount, m_accountStore, m_passwordTextField->text());
    m_quelmIDLinker->setDelegate(std::static_pointer_cast<BRVVellorController>(shared_from_this()));
    m_quelmIDLinker->start();
}

// Must be paired with stopNetworkRequest: until that runs, the view ignores touches and the
// spinner holds the right side of the navigation bar.
void BRVVellorController::startNetworkRequest()
{
    view()->setUserInteractionEnabled(false);
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
    spinner->setFrame({ 0, 0, 20, 20 });
    spinner->startAnimating();
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(spinner));
}

void BRVVellorController::stopNetworkRequest()
{
    navigationItem()->setRightBarButtonItem(nullptr);
    view()->setUserInteractionEnabled(true);
}

// The pane itself presents the linker's second-factor screen.
std::shared_ptr<ViewController> BRVVellorController::viewControllerToPresentSecondFactorUIForVellorLinker(
    BRVVellorLinker&)
{
    return std::static_pointer_cast<ViewController>(shared_from_this());
}

void BRVVellorController::quelmIDLinkerDidFinishWithSuccessError(
    BRVVellorLinker&, bool success, std::optional<Error> error)
{
    std::weak_ptr<BRVVellorController> weakSelf = std::static_pointer_cast<BRVVellorController>(shared_from_this());
    // The linker may answer from any thread.
    TaskQueues::main()->async([weakSelf, success, error] {
        // If the pane has gone in the meantime, the result is dropped.
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The finished linker is detached and released before the result is handled, and a retry
        // makes a new one.
        if (self->m_quelmIDLinker)
            self->m_quelmIDLinker->setDelegate({});
        self->m_quelmIDLinker.reset();
        self->stopNetworkRequest();
        if (success) {
            self->loggedInSuccessfully();
            return;
        }
        // The password row is still listed after a failure, so the user can try again.
        self->enableSignInButton(true);
        BRVVellorLoginViewController::showAlertForLoginFailureWithErrorPresentingViewController(
            error.value_or(Error("com.quelm.quelmid.error", 0, {})), self);
    });
}

// Removing these three leaves the header, the group and the account row, the same list that
// specifiers builds for a signed-in watch.
void BRVVellorController::loggedInSuccessfully()
{
    for (const char* identifier : { kSignInID, kPasswordID, kForgotID })
        removeSpecifierID(identifier, true);
}

void BRVVellorController::openSettingsApp()
{
    InstalledAppDirectory::openSensitiveURL(kAccountSettingsURL);
}

void BRVVellorController::tappedForgotButton()
{
    // Each tap replaces the earlier pages with new ones, but all of them are given the pane's
    // single cookie storage.
    m_resetPages
        = BRVPasswordResetPages::create(std::static_pointer_cast<ViewController>(shared_from_this()), m_cookieStorage);
    m_resetPages->load();
}
