/*
 * Builds a two-row sign-in form lazily and turns typing, the return key, undo notices and an alert
 * answer into calls on the tracking object and the owner. The row builders call one another
 * through virtual methods, so a look variant can restyle a part just after the base makes it,
 * whichever getter is asked first. The cached members are the shared state: a set pointer means
 * that the part is built and styled. Edits pass through the text field callbacks, which veto or
 * record them before the field changes. Requests reach the owner through a weak pointer and are
 * dropped once it is gone.
 */
#include "signin/Mobile/Common/Sources/ZRMSignInWidget.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/UndoManager.h"
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMLocaleConstants.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogConstants.h"

#include <algorithm>
#include <cctype>

using vyra::Rect;

namespace {

constexpr const char* kAccountCellIdentifier = "ZRMAccountCell";
constexpr const char* kPasswordCellIdentifier = "ZRMPasswordCell";
constexpr double kRowHeight = 40;
// Added to the base table height in the newer look: 112 + 10 = 122.
constexpr double kModernHeightGrowth = 10;
constexpr double kRowFontSize = 16;
// Named as written: this title is not looked up.
constexpr const char* kOmbridButtonTitle = "Ombrid…";

// Sets no font, so each caller or look variant has to choose one. The label spans x 8 to 128,
// exactly where the field of rowField begins.
std::shared_ptr<vyra::Label> rowLabel(std::string text)
{
    auto label = std::make_shared<vyra::Label>(Rect(8, 7, 120, 30));
    label->setText(std::move(text));
    label->setTextAlignment(vyra::TextAlignment::Left);
    label->setTextColor(vyra::Color::black());
    label->setUserInteractionEnabled(false);
    label->setBackgroundColor(vyra::Color::clear());
    return label;
}

std::shared_ptr<vyra::TableViewCell> rowCell(const char* identifier)
{
    auto cell = std::make_shared<vyra::TableViewCell>(vyra::TableViewCellStyle::Default, identifier);
    cell->setFrame(Rect(0, 0, ZRMSignInWidget::kTableWidth, kRowHeight));
    cell->setSelectionStyle(vyra::TableViewCellSelectionStyle::None);
    return cell;
}

// The field runs from x 128 to 296, which leaves 24 of the 320 points free at the right. Its
// bottom edge is at 6 + 31 = 37, the same as the label's 7 + 30, inside the 40-point row.
std::shared_ptr<vyra::TextField> rowField(long tag)
{
    auto field = std::make_shared<vyra::TextField>(Rect(128, 6, 168, 31));
    field->setTextAlignment(vyra::TextAlignment::Left);
    field->setBorderStyle(vyra::TextBorderStyle::None);
    field->setTextColor(vyra::Color::black());
    field->setContentVerticalAlignment(vyra::ControlContentVerticalAlignment::Center);
    field->setClearButtonMode(vyra::TextFieldViewMode::WhileEditing);
    field->setTag(tag);
    return field;
}

std::string lowercased(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes. The text is changed byte by byte.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}

std::shared_ptr<ZRMSignInWidget> ZRMSignInWidget::widget()
{
    std::shared_ptr<ZRMSignInWidget> made;
    if (ZRMFactory::isRunningOnModernMobileSystem())
        made = std::make_shared<ZRMSignInWidget_Modern>();
    else
        made = std::make_shared<ZRMSignInWidget_Legacy>();
    // Registration needs a shared pointer to the widget, so it waits until make_shared has
    // returned and cannot move into the constructor.
    made->init();
    return made;
}

void ZRMSignInWidget::init()
{
    ZRMFieldEditTracking::observeUndoNoticesOf(sharedAs<ZRMSignInWidget>());
}

// A host screen or a caller may still hold the table or a field after the widget is gone, so the
// widget unhooks itself from each part that was made. The null checks cover parts that were never
// asked for.
ZRMSignInWidget::~ZRMSignInWidget()
{
    vyra::EventCenter::defaultCenter().removeObserver(this);
    m_tracking.clear();
    if (m_table) {
        m_table->setDataSource({});
        m_table->setDelegate({});
        m_table->removeFromSuperview();
    }
    if (m_accountField)
        m_accountField->setDelegate({});
    if (m_passwordField)
        m_passwordField->setDelegate({});
    if (m_ombridAlert)
        m_ombridAlert->setDelegate({});
}

std::shared_ptr<vyra::TableView> ZRMSignInWidget::table()
{
    if (m_table)
        return m_table;
    m_table = std::make_shared<vyra::TableView>(Rect(0, 0, kTableWidth, kTableHeight), vyra::TableViewStyle::Grouped);
    m_table->setDataSource(weakAs<vyra::TableViewDataSource>());
    m_table->setDelegate(weakAs<vyra::TableViewDelegate>());
    m_table->setScrollEnabled(false);
    m_table->setShowsVerticalScrollIndicator(false);
    m_table->setShowsHorizontalScrollIndicator(false);
    m_table->setBackgroundColor(vyra::Color::clear());
    // With the clear colour above, this lets the host screen show through behind the rows.
    m_table->setBackgroundView(nullptr);
    return m_table;
}

std::shared_ptr<vyra::Label> ZRMSignInWidget::accountLabel()
{
    if (!m_accountLabel)
        m_accountLabel = rowLabel(ZRMBaseLocale::localizedString("Vellor"));
    return m_accountLabel;
}

std::shared_ptr<vyra::TableViewCell> ZRMSignInWidget::accountEditCell()
{
    if (m_accountEditCell)
        return m_accountEditCell;
    m_accountEditCell = rowCell(kAccountCellIdentifier);
    m_accountField = rowField(kZRMAccountTextFieldTag);
    // The lower-case form of the sample name is the lookup key, so the translations must be keyed
    // by that form.
    m_accountField->setPlaceholder(ZRMBaseLocale::localizedString(lowercased(SampleAccountName)));
    m_accountField->setReturnKeyType(vyra::ReturnKeyType::Next);
    m_accountField->inputTraits().autocapitalizationType = vyra::TextAutocapitalizationType::None;
    m_accountField->inputTraits().autocorrectionType = vyra::TextAutocorrectionType::No;
    m_accountField->setKeyboardType(vyra::KeyboardType::EmailAddress);
    m_accountField->setDelegate(weakAs<vyra::TextFieldDelegate>());
    // The virtual accountLabel() is used rather than the member, so the label arrives with the
    // variant's font.
    m_accountEditCell->contentView()->addSubview(accountLabel());
    m_accountEditCell->contentView()->addSubview(m_accountField);
    return m_accountEditCell;
}

std::shared_ptr<vyra::TableViewCell> ZRMSignInWidget::passwordEditCell()
{
    if (m_passwordEditCell)
        return m_passwordEditCell;
    m_passwordEditCell = rowCell(kPasswordCellIdentifier);
    auto label = rowLabel(ZRMBaseLocale::localizedString("Password"));
    label->setFont(vyra::Font::boldSystemFont(kRowFontSize));
    // No member keeps this label; the tag is how the newer look finds it again to change its font.
    label->setTag(kZRMPasswordLabelTag);
    m_passwordField = rowField(kZRMPasswordTextFieldTag);
    m_passwordField->setPlaceholder(ZRMBaseLocale::localizedString("Required"));
    m_passwordField->setSecureTextEntry(true);
    m_passwordField->setReturnKeyType(vyra::ReturnKeyType::Go);
    // The return key stays usable while the field is empty, so textFieldShouldReturn has to deal
    // with empty text itself.
    m_passwordField->inputTraits().enablesReturnKeyAutomatically = false;
    m_passwordField->setDelegate(weakAs<vyra::TextFieldDelegate>());
    m_passwordEditCell->contentView()->addSubview(label);
    m_passwordEditCell->contentView()->addSubview(m_passwordField);
    return m_passwordEditCell;
}

// Goes through the virtual cell getter, which makes and styles the whole row if needed; the field
// does not exist before its row does.
std::shared_ptr<vyra::TextField> ZRMSignInWidget::accountField()
{
    accountEditCell();
    return m_accountField;
}

std::shared_ptr<vyra::TextField> ZRMSignInWidget::passwordField()
{
    passwordEditCell();
    return m_passwordField;
}

vyra::Point ZRMSignInWidget::position()
{
    return table()->frame().origin;
}

void ZRMSignInWidget::setPosition(vyra::Point position)
{
    auto frame = table()->frame();
    frame.origin = position;
    // The table() call above has made the table, so the member is set here.
    m_table->setFrame(frame);
}

// Hands out the same two cached cells each time instead of reusing cells by identifier, so typed
// text survives a reload.
std::shared_ptr<vyra::TableViewCell> ZRMSignInWidget::tableViewCellForRowAtIndexPath(
    vyra::TableView&, const vyra::IndexPath& indexPath)
{
    return indexPath.row == 0 ? accountEditCell() : passwordEditCell();
}

// Disabling drops the focus first, then locks both fields. Enabling unlocks them before moving the
// focus, since a disabled field cannot take it. The focus goes to the account field if that is
// empty, otherwise to the password field: with "ann" and no password, the password field gets it.
// A target that already has the focus is left alone, so its editing session is not restarted.
void ZRMSignInWidget::disableControls(bool disable)
{
    auto account = accountField();
    auto password = passwordField();
    if (disable) {
        if (password->isFirstResponder())
            password->resignFirstResponder();
        if (account->isFirstResponder())
            account->resignFirstResponder();
    }
    account->setEnabled(!disable);
    password->setEnabled(!disable);
    if (disable)
        return;
    auto target = account->text().empty() ? account : password;
    auto other = target == account ? password : account;
    if (target->isFirstResponder())
        return;
    other->resignFirstResponder();
    target->becomeFirstResponder();
}

// Reads the members directly, so checking does not build the rows; a field whose row was not made
// yet is passed as null. The undo and redo handlers do the same.
void ZRMSignInWidget::checkTextFields()
{
    m_tracking.checkTextFields(m_accountField.get(), m_passwordField.get());
}

void ZRMSignInWidget::undoManagerDidUndo()
{
    m_tracking.undo(m_accountField.get(), m_passwordField.get());
}

void ZRMSignInWidget::undoManagerDidRedo()
{
    m_tracking.redo(m_accountField.get(), m_passwordField.get());
}

// Does not look at the field texts; the return key path checks them before calling this.
void ZRMSignInWidget::onSignIn(vyra::Object*)
{
    if (auto owner = m_delegate.lock())
        owner->onSignIn(*this);
}

void ZRMSignInWidget::onOmbrid(vyra::Object*)
{
    // The host is joined in before the lookup, so the key is the whole sentence including the host
    // name.
    auto message = ZRMBaseLocale::localizedString(std::string("Would you like to visit ") + PasswordResetHost);
    // The alert is kept in a member so that the destructor can detach the widget from it.
    m_ombridAlert = std::make_shared<vyra::AlertView>(std::string(), message, weakAs<vyra::AlertViewDelegate>(),
        ZRMBaseLocale::localizedString("Cancel"), std::vector<std::string> { kOmbridButtonTitle });
    m_ombridAlert->show();
}

void ZRMSignInWidget::alertViewClickedButtonAtIndex(vyra::AlertView&, long index)
{
    // Index 0 is Cancel; the one other button leads to the owner.
    if (index == 0)
        return;
    if (auto owner = m_delegate.lock())
        owner->onOmbrid(*this);
}

// Return in the account field only moves the focus to the password field. In the password field it
// depends on the owner: if the owner is gone or declines, the keyboard is just dismissed. If the
// owner agrees, sign-in starts only when both texts are filled; with "ann" and an empty password
// nothing happens and the focus stays.
bool ZRMSignInWidget::textFieldShouldReturn(vyra::TextField& field)
{
    auto account = accountField();
    auto password = passwordField();
    if (&field == account.get()) {
        account->resignFirstResponder();
        password->becomeFirstResponder();
    }
    auto owner = m_delegate.lock();
    bool signs = owner && owner->shouldAuthenticateOnUserInput();
    if (&field != password.get())
        return true;
    if (!signs) {
        password->resignFirstResponder();
        return true;
    }
    if (!account->text().empty() && !password->text().empty()) {
        password->resignFirstResponder();
        onSignIn(this);
    }
    return true;
}

void ZRMSignInWidget::textFieldDidBeginEditing(vyra::TextField& field)
{
    // A field other than the account field counts as the password field, here and in the two
    // callbacks below.
    m_tracking.beginEditing(field, &field == m_accountField.get());
}

bool ZRMSignInWidget::textFieldShouldChangeCharactersInRangeReplacementString(
    vyra::TextField& field, vyra::TextRange range, const std::string& replacement)
{
    bool isAccount = &field == m_accountField.get();
    // Only the password has a length limit here. Refusing must come before acceptChange, or the
    // tracking would record an edit that the field never shows.
    if (!isAccount && ZRMFieldEditTracking::changeExceedsLength(field, range, replacement, kMaxPasswordLength))
        return false;
    m_tracking.acceptChange(field, isAccount, range, replacement);
    return true;
}

bool ZRMSignInWidget::textFieldShouldClear(vyra::TextField& field)
{
    m_tracking.acceptClear(&field == m_accountField.get());
    return true;
}

std::shared_ptr<vyra::Label> ZRMSignInWidget_Legacy::accountLabel()
{
    // Testing the cache before calling the base limits the font change to the first call, so a
    // font set later by a client is kept. The overrides of the newer look follow the same pattern.
    if (m_accountLabel)
        return m_accountLabel;
    auto label = ZRMSignInWidget::accountLabel();
    label->setFont(vyra::Font::boldSystemFont(kRowFontSize));
    return label;
}

std::shared_ptr<vyra::TableView> ZRMSignInWidget_Modern::table()
{
    if (m_table)
        return m_table;
    auto made = ZRMSignInWidget::table();
    // The inset of 8 equals the x at which the row labels start.
    made->setSeparatorInset({ 0, 8, 0, 0 });
    auto frame = made->frame();
    frame.size.height = kTableHeight + kModernHeightGrowth;
    made->setFrame(frame);
    return made;
}

std::shared_ptr<vyra::Label> ZRMSignInWidget_Modern::accountLabel()
{
    if (m_accountLabel)
        return m_accountLabel;
    auto label = ZRMSignInWidget::accountLabel();
    label->setFont(vyra::Font::systemFont(kStandardLabelFontSize));
    return label;
}

std::shared_ptr<vyra::TableViewCell> ZRMSignInWidget_Modern::accountEditCell()
{
    if (m_accountEditCell)
        return m_accountEditCell;
    auto cell = ZRMSignInWidget::accountEditCell();
    if (auto field = std::dynamic_pointer_cast<vyra::TextField>(cell->viewWithTag(kZRMAccountTextFieldTag)))
        field->setFont(vyra::Font::systemFont(kStandardLabelFontSize));
    return cell;
}

std::shared_ptr<vyra::TableViewCell> ZRMSignInWidget_Modern::passwordEditCell()
{
    if (m_passwordEditCell)
        return m_passwordEditCell;
    auto cell = ZRMSignInWidget::passwordEditCell();
    if (auto field = std::dynamic_pointer_cast<vyra::TextField>(cell->viewWithTag(kZRMPasswordTextFieldTag)))
        field->setFont(vyra::Font::systemFont(kStandardLabelFontSize));
    // Replaces the bold font that the base gave this label; the older look keeps that font and so
    // needs no override for this row.
    if (auto label = std::dynamic_pointer_cast<vyra::Label>(cell->viewWithTag(kZRMPasswordLabelTag)))
        label->setFont(vyra::Font::systemFont(kStandardLabelFontSize));
    return cell;
}
