#pragma once

#include "platform/ui/ListController.h"

#include <functional>

namespace vyra {

class NavigationController;
class PinEntryController;

// What the page that asked for a PIN hears back.
class PinEntryControllerDelegate {
public:
    virtual ~PinEntryControllerDelegate() = default;
    virtual void didAcceptEnteredPIN(const std::string&) { }
    virtual void didCancelEnteringPIN() { }
    // The sheet is gone (after accept or cancel).
    virtual void pinEntryControllerDidDismiss(PinEntryController&) { }
};

// The PIN sheet: a secure number field under a prompt, with Cancel and Done. The row that opens it names
// the mode (property "mode": 0 set a new PIN, 1 change, 2 remove, 3 check the existing one) and may name a
// subclass to use ("customControllerClass"), which can redirect the texts to its own strings table.
// Checking a PIN needs a validator; without one every PIN is refused, never silently accepted.
class PinEntryController : public ListController {
public:
    static constexpr const char* kModeKey = "mode";
    static constexpr const char* kCustomControllerClassKey = "customControllerClass";
    static constexpr const char* kPaneClassName = "PinEntryController";
    enum Mode : int64_t { kSetPIN = 0, kChangePIN = 1, kRemovePIN = 2, kCheckPIN = 3 };

    PinEntryController();
    std::string className() const override { return "PinEntryController"; }
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    // Shows the sheet for a row over `from`, whose delegate protocol (when it has it) hears the outcome.
    static std::shared_ptr<PinEntryController> showPINSheet(ViewController& from, const SpecifierPtr& specifier);
    // The same sheet in its navigation controller (its root), not yet presented, for a page that presents it
    // itself.
    static std::shared_ptr<NavigationController> createPINSheet(ViewController& from, const SpecifierPtr& specifier);

    std::weak_ptr<PinEntryControllerDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<PinEntryControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    int64_t mode() const;
    size_t pinLength() const { return m_pinLength; }
    void setPINLength(size_t length) { m_pinLength = length; }
    using Validator = std::function<bool(const std::string& pin)>;
    void setValidator(Validator validator) { m_validator = std::move(validator); }

    // Texts of the sheet come from this table of this bundle.
    virtual std::string stringsTable() const { return "PIN Entry"; }

    const std::string& enteredPIN() const { return m_pin; }
    bool showsError() const { return m_error; }
    // What Done and Cancel do.
    void done();
    void cancel();

    // The entry steps' hooks, for a subclass that handles the outcomes itself. An entry that is not acceptable
    // is not taken (the default takes any); a check asks the validator; a refused entry shows the error and lets
    // the user try again; the end tells the delegate and dismisses the sheet.
    virtual bool isAcceptablePIN(const std::string&) const { return true; }
    virtual bool isCorrectPIN(const std::string& pin) const { return m_validator && m_validator(pin); }
    virtual void pinWasRefused();
    virtual void finish(bool accepted);
    // A set or changed PIN, before the end.
    virtual void setPIN(const std::string&) { }
    bool isFinished() const { return m_finished; }

    SpecifierList specifiers() override;
    void viewDidLoad() override;

private:
    Value pinValue(Specifier&);
    void setPINValue(const Value& value, Specifier&);

protected:
    std::string text(const std::string& key, const std::string& fallback) const;
    void markFinished() { m_finished = true; }

private:
    std::weak_ptr<PinEntryControllerDelegate> m_delegate;
    Validator m_validator;
    size_t m_pinLength = 4;
    std::string m_pin;
    bool m_error = false;
    bool m_finished = false;
};

}
