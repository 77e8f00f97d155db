/*
 * Runs the form for a new contact as a list of text rows. The rows reach fieldValue and
 * setFieldValue by the names in the method table, and both work on m_fields, keyed by row
 * identifier. done() reads the same dictionary, turns it into a person with labelled values and
 * hands these to the picker. The picker is held weakly, so done() and cancel() each have to cope
 * with its being gone.
 */
#include "platform/store/ContactInsertEditorController.h"

#include "platform/store/ContactPickerController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace vyra {

const MethodTable& ContactInsertEditorController::classMethodTable()
{
    // Built once, on the first call. The names must match the strings passed to Specifier::create
    // in specifiers(), or the rows cannot find their getter and setter.
    static const MethodTable table = [] {
        MethodTable t("ContactInsertEditorController", &ListController::classMethodTable());
        t.add("fieldValue:", &ContactInsertEditorController::fieldValue);
        t.add("setFieldValue:specifier:", &ContactInsertEditorController::setFieldValue);
        return t;
    }();
    return table;
}

ContactInsertEditorController::ContactInsertEditorController(std::weak_ptr<ContactPickerController> picker)
    : m_picker(std::move(picker))
{
}

SpecifierList ContactInsertEditorController::specifiers()
{
    // Later calls return the rows made the first time, so their identity stays stable while the
    // form is in use.
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    // Needs the form to be owned by a shared_ptr already, so this cannot be called from the
    // constructor.
    auto self = std::static_pointer_cast<ContactInsertEditorController>(shared_from_this());
    SpecifierList rows { Specifier::groupSpecifier() };
    const std::pair<const char*, const char*> fields[] = { { kFirstNameRowID, "First" }, { kLastNameRowID, "Last" },
        { kPhoneRowID, "Phone" }, { kEmailRowID, "Email" } };
    for (const auto& [identifier, placeholder] : fields) {
        // Phone opens the second group, giving six entries: group, First, Last, group, Phone,
        // Email. Moving the phone row in the table moves the break with it.
        if (std::string_view(identifier) == kPhoneRowID)
            rows.push_back(Specifier::groupSpecifier());
        auto row = Specifier::create({}, self, "setFieldValue:specifier:", "fieldValue:", {}, CellType::EditText);
        row->setIdentifier(identifier);
        row->setStringProperty(SpecifierKey::kPlaceholder, placeholder);
        rows.push_back(row);
    }
    setCachedSpecifiers(rows);
    return rows;
}

void ContactInsertEditorController::viewDidLoad()
{
    ListController::viewDidLoad();
    setTitle("New Contact");
    // Weak, so that the buttons' handlers do not keep alive the form that shows them.
    std::weak_ptr<ContactInsertEditorController> weakSelf
        = std::static_pointer_cast<ContactInsertEditorController>(shared_from_this());
    navigationItem()->setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->cancel();
        }));
    navigationItem()->setRightBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Done, [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.lock())
                (void)self->done();
        }));
}

// A field never edited reads as an empty string, not as a null value.
Value ContactInsertEditorController::fieldValue(Specifier& row)
{
    auto it = m_fields.find(row.identifier());
    return it == m_fields.end() ? Value(std::string()) : it->second;
}

void ContactInsertEditorController::setFieldValue(const Value& value, Specifier& row)
{
    m_fields[row.identifier()] = Value(value.toString());
}

Result<int64_t> ContactInsertEditorController::done()
{
    auto field = [this](const char* identifier) {
        auto it = m_fields.find(identifier);
        return it == m_fields.end() ? std::string() : it->second.toString();
    };
    ContactsStore::Person person { 0, field(kFirstNameRowID), field(kLastNameRowID), "" };
    std::vector<ContactsStore::LabeledValue> values;
    if (!field(kPhoneRowID).empty())
        values.push_back({ ContactsStore::Property::PhoneNumber, "mobile", field(kPhoneRowID) });
    if (!field(kEmailRowID).empty())
        values.push_back({ ContactsStore::Property::EmailAddress, "home", field(kEmailRowID) });
    // Any single entry is enough: with only a phone number both names are empty, but values holds
    // one element and the save goes on.
    if (person.firstName.empty() && person.lastName.empty() && values.empty())
        return Error::withDescription("ContactPicker", 2, "the new contact has no name and no value");
    // Locked before leaving, so a missing picker returns an error with the form still in place,
    // and the strong pointer keeps the picker alive through the pop and the insert.
    auto picker = m_picker.lock();
    if (!picker)
        return Error::withDescription("ContactPicker", 1, "the picker is gone");
    leave();
    return picker->insertPerson(person, values);
}

// Closes the form even when the picker or its delegate is gone. The Cancel handler holds a strong
// pointer during the call, so m_picker can still be read after the pop.
void ContactInsertEditorController::cancel()
{
    leave();
    if (auto picker = m_picker.lock(); picker && picker->delegate())
        picker->delegate()->peoplePickerInsertEditorDidComplete(*picker, nullptr);
}

// Without a navigation controller this does nothing, and the callers carry on.
void ContactInsertEditorController::leave()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

}
