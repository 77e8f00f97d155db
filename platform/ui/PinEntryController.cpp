/*
 * Runs a sheet with one secure field for entering a PIN. createPINSheet builds the controller
 * inside a navigation controller and ties it to the page that asked, and showPINSheet also
 * presents it. Typed text arrives in setPINValue, and a full-length entry or the Done button leads
 * to done, which judges it by mode. A refusal goes through pinWasRefused and leaves the sheet
 * open, while acceptance and cancelling both end in finish, which tells the delegate and
 * dismisses.
 */
#include "platform/ui/PinEntryController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"

namespace vyra {

PinEntryController::PinEntryController() = default;

// The names for the getter and setter must match the strings that specifiers() gives to the field,
// since the row refers to them by name.
const MethodTable& PinEntryController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("PinEntryController", &ListController::classMethodTable());
        t.add("pinValue:", &PinEntryController::pinValue);
        t.add("setPINValue:specifier:", &PinEntryController::setPINValue);
        t.add("done", &PinEntryController::done);
        t.add("cancel", &PinEntryController::cancel);
        return t;
    }();
    return table;
}

std::shared_ptr<PinEntryController> PinEntryController::showPINSheet(
    ViewController& from, const SpecifierPtr& specifier)
{
    auto navigation = createPINSheet(from, specifier);
    from.presentViewController(navigation, true);
    // createPINSheet makes the sheet the root of the navigation controller, so the front
    // controller has this type.
    return std::static_pointer_cast<PinEntryController>(navigation->viewControllers().front());
}

std::shared_ptr<NavigationController> PinEntryController::createPINSheet(
    ViewController& from, const SpecifierPtr& specifier)
{
    std::shared_ptr<PinEntryController> sheet;
    std::string custom = specifier ? specifier->stringProperty(kCustomControllerClassKey) : std::string();
    if (!custom.empty())
        sheet = ClassRegistry::shared().createAs<PinEntryController>(custom);
    // Also covers a named class from which no sheet could be made.
    if (!sheet)
        sheet = std::make_shared<PinEntryController>();
    // `from` must already be owned by a shared_ptr, or shared_from_this fails.
    auto presenter = std::static_pointer_cast<ViewController>(from.shared_from_this());
    sheet->setParentController(presenter);
    sheet->setSpecifier(specifier);
    // A page without the delegate protocol can still show the sheet, but hears no outcome.
    if (auto delegate = std::dynamic_pointer_cast<PinEntryControllerDelegate>(presenter))
        sheet->setDelegate(delegate);
    auto navigation = NavigationController::createWithRootViewController(sheet);
    CompanionPalette::styleNavigationBar(*navigation->navigationBar());
    return navigation;
}

int64_t PinEntryController::mode() const
{
    auto row = specifier();
    // A missing row, or one without a usable mode, means setting a new PIN.
    return row ? row->property(kModeKey).toInteger(kSetPIN) : kSetPIN;
}

std::string PinEntryController::text(const std::string& key, const std::string& fallback) const
{
    std::string value = localizedString(key, stringsTable());
    // A lookup that gives back the key itself counts as not found, so the fallback is shown.
    return value.empty() || value == key ? fallback : value;
}

SpecifierList PinEntryController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<PinEntryController>(shared_from_this());
    auto group = Specifier::groupSpecifierWithIdentifier("PIN_GROUP");
    group->setFooterText(m_error ? text("WRONG_PASSCODE", "Wrong passcode. Try again.")
                                 : text("ENTER_PASSCODE_PROMPT", "Enter your passcode"));
    auto field = Specifier::create({}, self, "setPINValue:specifier:", "pinValue:", {}, CellType::SecureEditText);
    field->setIdentifier("PIN_FIELD");
    field->setProperty(SpecifierKey::kKeyboard, "NumberPad");
    field->setProperty(SpecifierKey::kLiveUpdates, true);
    SpecifierList rows { group, field };
    setCachedSpecifiers(rows);
    return rows;
}

void PinEntryController::viewDidLoad()
{
    ListController::viewDidLoad();
    int64_t m = mode();
    // Changing a PIN shares the title for setting one; only checking and removing ask for the
    // existing PIN.
    setTitle(text(m == kCheckPIN || m == kRemovePIN ? "ENTER_PASSCODE" : "SET_PASSCODE",
        m == kCheckPIN || m == kRemovePIN ? "Enter Passcode" : "Set Passcode"));
    // The buttons hold the controller weakly, since it owns them through its navigation item and a
    // strong capture would form a cycle.
    std::weak_ptr<PinEntryController> weakSelf = std::static_pointer_cast<PinEntryController>(shared_from_this());
    navigationItem()->setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->cancel();
        }));
    navigationItem()->setRightBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Done, [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->done();
        }));
}

Value PinEntryController::pinValue(Specifier&)
{
    return m_pin;
}

void PinEntryController::setPINValue(const Value& value, Specifier&)
{
    m_pin = value.toString();
    // A full PIN is taken at once, as a keypad does.
    if (m_pinLength && m_pin.size() >= m_pinLength)
        done();
}

void PinEntryController::done()
{
    // A full entry may already have finished the sheet from setPINValue, so a later tap on Done
    // must not report it twice.
    if (m_finished)
        return;
    // The field may still hold typed text that has not been ended yet.
    std::shared_ptr<TextField> field;
    // The field is the only row of the first group. Without a table, cell or field, the last value
    // given to setPINValue is used.
    if (auto cell
        = table() ? std::dynamic_pointer_cast<ListTableCell>(table()->cellForRowAtIndexPath({ 0, 0 })) : nullptr)
        field = cell->textField();
    if (field)
        m_pin = field->text();
    // An unacceptable entry is ignored rather than refused: the field keeps its text and no error
    // appears.
    if (!isAcceptablePIN(m_pin))
        return;
    // Checking and removing ask isCorrectPIN. Setting and changing need a non-empty PIN of exactly
    // m_pinLength, where 0 allows any length: with 4, both "123" and "12345" are refused.
    bool checking = mode() == kCheckPIN || mode() == kRemovePIN;
    bool accepted = false;
    if (checking)
        accepted = isCorrectPIN(m_pin);
    else
        accepted = !m_pin.empty() && (!m_pinLength || m_pin.size() == m_pinLength);
    if (!accepted) {
        m_pin.clear();
        // A refused PIN is wiped from the field too, so the next try starts empty.
        if (field)
            field->setText({});
        pinWasRefused();
        return;
    }
    m_error = false;
    // Must come before finish, which clears m_pin.
    if (!checking)
        setPIN(m_pin);
    finish(true);
}

void PinEntryController::pinWasRefused()
{
    // Set before the reload, because specifiers() chooses the footer text from it when building
    // the rows.
    m_error = true;
    reloadSpecifiers();
}

void PinEntryController::cancel()
{
    if (m_finished)
        return;
    finish(false);
}

void PinEntryController::finish(bool accepted)
{
    // Set before the delegate is called, so a done or cancel from inside its callback returns at
    // once.
    m_finished = true;
    // The copy lets m_pin be emptied before the delegate runs while the accepted PIN can still be
    // passed on.
    std::string pin = m_pin;
    m_pin.clear();
    auto delegate = m_delegate.lock();
    if (delegate) {
        if (accepted)
            delegate->didAcceptEnteredPIN(pin);
        else
            delegate->didCancelEnteringPIN();
    }
    auto self = std::static_pointer_cast<PinEntryController>(shared_from_this());
    std::weak_ptr<PinEntryControllerDelegate> weakDelegate = m_delegate;
    auto navigation = navigationController();
    // The navigation controller is what was presented, so it is dismissed when there is one, and
    // the sheet itself otherwise.
    std::shared_ptr<ViewController> presented
        = navigation ? std::static_pointer_cast<ViewController>(navigation) : self;
    // Capturing self strongly keeps the controller alive for the callback's reference to it; the
    // delegate stays weak and may be gone by then.
    presented->dismissViewController(true, [self, weakDelegate] {
        if (auto d = weakDelegate.lock())
            d->pinEntryControllerDidDismiss(*self);
    });
}

}
