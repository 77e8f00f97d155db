#pragma once

#include "platform/store/ContactsStore.h"
#include "platform/ui/ListController.h"

#include <functional>
#include <memory>
#include <optional>

namespace vyra {

class ContactPickerController;

// The new-contact form the contact picker pushes from its Add button: first and last name, one phone number
// and one e-mail address. Done saves the person through the picker (which tells its delegate); Cancel tells
// the delegate nobody was added. Either way the form leaves the picker's stack.
class ContactInsertEditorController : public ListController {
public:
    static constexpr const char* kFirstNameRowID = "firstName";
    static constexpr const char* kLastNameRowID = "lastName";
    static constexpr const char* kPhoneRowID = "phoneNumber";
    static constexpr const char* kEmailRowID = "emailAddress";

    explicit ContactInsertEditorController(std::weak_ptr<ContactPickerController> picker);
    std::string className() const override { return "ContactInsertEditorController"; }
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    SpecifierList specifiers() override;
    void viewDidLoad() override;

    // What the bar buttons do. Done without any name or value saves nothing and stays.
    Result<int64_t> done();
    void cancel();

private:
    Value fieldValue(Specifier& row);
    void setFieldValue(const Value& value, Specifier& row);
    void leave();

    std::weak_ptr<ContactPickerController> m_picker;
    Dictionary m_fields;
};

}
