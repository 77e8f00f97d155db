/*
 * Builds the contact list from the address book and turns a tap, a cancel or a new contact into
 * calls on the delegate. Rows are made once in specifiers() and cached with their enabled state
 * baked in, so whatever changes that state or the prompt must reload them. A tap travels from the
 * row's action through choosePerson() to choosePersonWithRecordID(), which checks the person again
 * before the delegate hears of it. The picker does not close itself on a choice or a cancel; its
 * owner calls dismiss(). It must be owned by a shared_ptr, as its methods use shared_from_this().
 */
#include "platform/store/ContactPickerController.h"

#include "platform/store/ContactInsertEditorController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListHeaderFooterView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {

// The prompt above the people, wrapped to the table's width.
class PromptHeaderView : public View, public ListHeaderFooterView {
public:
    explicit PromptHeaderView(const std::string& text)
        : m_label(std::make_shared<Label>())
    {
        m_label->setNumberOfLines(0);
        m_label->setText(text);
        m_label->setFont(Font::systemFont(15));
        m_label->setTextColor(Color::white(0.56));
        m_label->setTextAlignment(TextAlignment::Center);
        addSubview(m_label);
    }
    std::string className() const override { return "ContactPickerPromptView"; }
    void initWithSpecifier(const SpecifierPtr&) override { }
    double preferredHeightForWidth(double width) override
    {
        // Rounded up so a fractional text height is not clipped: text 35.2 high gives 36 plus two
        // margins of 12, so 60. The text is measured at the same labelWidth() that
        // layoutSubviews() uses; if the two differed, the wrapping and the reserved height would
        // disagree.
        return std::ceil(m_label->sizeThatFits(Size { labelWidth(width), 0 }).height) + 2 * kMargin;
    }
    void layoutSubviews() override
    {
        View::layoutSubviews();
        double width = labelWidth(bounds().width());
        Size size = m_label->sizeThatFits(Size { width, 0 });
        m_label->setFrame(Rect(ListMetrics::kCellLeftMargin, kMargin, width, std::ceil(size.height)));
    }

private:
    static constexpr double kMargin = 12;
    static double labelWidth(double width)
    {
        // Clamped because a table narrower than the two margins, such as one not laid out yet,
        // would give a negative width.
        return std::max(0.0, width - ListMetrics::kCellLeftMargin - ListMetrics::kCellRightMargin);
    }
    std::shared_ptr<Label> m_label;
};

}

const MethodTable& ContactPickerController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("ContactPickerController", &ListController::classMethodTable());
        // The string must equal the one passed to setAction() in specifiers(), since the tap finds
        // its method by this name.
        t.add("_choosePerson:", &ContactPickerController::choosePerson);
        return t;
    }();
    return table;
}

std::shared_ptr<ContactPickerController> ContactPickerController::create(std::shared_ptr<ContactsStore> addressBook)
{
    return std::make_shared<ContactPickerController>(std::move(addressBook));
}

ContactPickerController::ContactPickerController(std::shared_ptr<ContactsStore> addressBook)
    : m_addressBook(std::move(addressBook))
{
}

void ContactPickerController::setDelegate(const std::shared_ptr<ContactPickerDelegate>& delegate)
{
    // Held weakly, so the owner has to keep the delegate alive. The Add button depends on the
    // delegate's answer, which is why the bar is rebuilt at once.
    m_delegate = delegate;
    updateNavigationItems();
}

void ContactPickerController::setPredicateForEnablingPerson(std::shared_ptr<PredicateFilter> predicate)
{
    // Null removes the filter. Existing rows carry the old predicate's result, so they are
    // rebuilt; before the first build there is nothing to refresh.
    m_predicate = std::move(predicate);
    if (hasCachedSpecifiers())
        reloadSpecifiers();
}

void ContactPickerController::setDisplayedProperties(std::vector<ContactsStore::Property> properties)
{
    m_displayedProperties = std::move(properties);
}

void ContactPickerController::setPrompt(std::string prompt)
{
    m_prompt = std::move(prompt);
    // The prompt appears both in the navigation bar and in the header above the rows. The bar is
    // updated directly, while the header belongs to the cached group and needs a reload.
    navigationItem()->setPrompt(m_prompt);
    if (hasCachedSpecifiers())
        reloadSpecifiers();
}

void ContactPickerController::setAllowsCancel(bool allows)
{
    m_allowsCancel = allows;
    updateNavigationItems();
}

void ContactPickerController::viewDidLoad()
{
    ListController::viewDidLoad();
    setTitle("Contacts");
    navigationItem()->setPrompt(m_prompt);
    updateNavigationItems();
}

void ContactPickerController::updateNavigationItems()
{
    // The buttons hang on this controller's own navigation item, so a strong capture in their
    // handlers would keep the picker alive through itself.
    std::weak_ptr<ContactPickerController> weakSelf
        = std::static_pointer_cast<ContactPickerController>(shared_from_this());
    auto delegate = m_delegate.lock();
    if (delegate && delegate->peoplePickerShouldShowInsertEditor(*this))
        navigationItem()->setRightBarButtonItem(
            std::make_shared<BarButtonItem>(BarButtonSystemItem::Add, [weakSelf](BarButtonItem&) {
                if (auto self = weakSelf.lock())
                    self->showInsertEditor();
            }));
    else
        navigationItem()->setRightBarButtonItem(nullptr);
    if (!m_allowsCancel) {
        navigationItem()->setLeftBarButtonItem(nullptr);
        return;
    }
    navigationItem()->setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->cancel();
        }));
}

void ContactPickerController::showInsertEditor()
{
    auto delegate = m_delegate.lock();
    auto navigation = navigationController();
    // The delegate is asked again here, because its answer may have changed since the button was
    // made and this method can also be called without the button.
    if (!delegate || !navigation || !delegate->peoplePickerShouldShowInsertEditor(*this))
        return;
    navigation->pushViewController(std::make_shared<ContactInsertEditorController>(
                                       std::static_pointer_cast<ContactPickerController>(shared_from_this())),
        true);
}

// Builds the dictionary the predicate is evaluated on, with one query for the person's values. A
// person with one phone number and two e-mail addresses yields arrays of 1 and 2 entries, so
// "phoneNumbers.@count > 0" holds. If the book is null or the read fails, both arrays stay empty
// and the names are still filled in.
Dictionary ContactPickerController::subjectForPerson(const ContactsStore::Person& person)
{
    Array phoneNumbers;
    Array emailAddresses;
    if (m_addressBook) {
        if (auto values = m_addressBook->values(person.identifier); values.ok()) {
            for (const auto& value : values.value())
                (value.property == ContactsStore::Property::PhoneNumber ? phoneNumbers : emailAddresses)
                    .push_back(Value(value.value));
        }
    }
    return Dictionary { { "firstName", Value(person.firstName) }, { "lastName", Value(person.lastName) },
        { "nickname", Value(person.nickname) }, { "phoneNumbers", Value(phoneNumbers) },
        { "emailAddresses", Value(emailAddresses) } };
}

bool ContactPickerController::isPersonEnabled(const ContactsStore::Person& person)
{
    // Without a predicate the dictionary is not built, which saves a query per row. The delegate
    // is asked only about people the predicate lets through, and with no delegate they count as
    // enabled.
    if (m_predicate && !m_predicate->evaluateWithValue(Value(subjectForPerson(person))))
        return false;
    auto delegate = m_delegate.lock();
    return !delegate || delegate->peoplePickerCanSelectPerson(*this, person.identifier);
}

SpecifierList ContactPickerController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    std::vector<ContactsStore::Person> people;
    if (m_addressBook) {
        if (auto all = m_addressBook->people(); all.ok())
            people = std::move(all.value());
    }
    // People without a last name are filed under their first name, so "Ann Adams", "Bob" and "Cy
    // Clark" come out in that order. The comparison is by bytes, which puts "Zed" before "adams".
    // Because the sort is stable, people with equal names keep the id order that people()
    // returned.
    std::stable_sort(people.begin(), people.end(), [](const auto& a, const auto& b) {
        const std::string& aKey = a.lastName.empty() ? a.firstName : a.lastName;
        const std::string& bKey = b.lastName.empty() ? b.firstName : b.lastName;
        return aKey != bKey ? aKey < bKey : a.firstName < b.firstName;
    });
    auto group = Specifier::groupSpecifier();
    if (!m_prompt.empty())
        group->setObjectProperty(
            SpecifierKey::kHeaderView, std::static_pointer_cast<View>(std::make_shared<PromptHeaderView>(m_prompt)));
    SpecifierList rows { group };
    auto self = std::static_pointer_cast<ContactPickerController>(shared_from_this());
    for (const auto& person : people) {
        std::string name = ContactsStore::compositeName(person);
        // The nickname stands in as the title when both first and last name are empty.
        auto row = Specifier::create(name.empty() ? person.nickname : name, self, {}, {}, {}, CellType::ListItem);
        row->setAction("_choosePerson:");
        row->setValue(Value(person.identifier));
        // choosePersonWithRecordID() rebuilds this same string, for example "person-7", to find
        // the row, so both places must change together.
        row->setIdentifier("person-" + std::to_string(person.identifier));
        row->setEnabled(isPersonEnabled(person));
        rows.push_back(row);
    }
    setCachedSpecifiers(rows);
    return rows;
}

void ContactPickerController::choosePerson(Specifier& row)
{
    choosePersonWithRecordID(row.value().toInteger(ContactsStore::kInvalidRecordID));
}

void ContactPickerController::choosePersonWithRecordID(int64_t recordID)
{
    // The person is read afresh, so a record that has gone since the list was built is ignored,
    // and so is one that is no longer enabled.
    auto person = m_addressBook ? m_addressBook->person(recordID) : std::nullopt;
    if (!person || !isPersonEnabled(*person))
        return;
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    // Stays null when the list has no such row, there is no table yet or the table has no cell at
    // that position; the delegate must cope with a null cell.
    std::shared_ptr<TableViewCell> cell;
    auto row = specifierForID("person-" + std::to_string(recordID));
    auto indexPath = row ? indexPathForSpecifier(row) : std::nullopt;
    if (auto table = this->table(); table && indexPath)
        cell = table->cellForRowAtIndexPath(*indexPath);
    (void)delegate->peoplePickerShouldContinueAfterSelectingPerson(*this, *person, cell.get());
}

void ContactPickerController::cancel()
{
    if (auto delegate = m_delegate.lock())
        delegate->peoplePickerDidCancel(*this);
}

void ContactPickerController::dismiss(bool animated)
{
    // When the picker sits in a navigation controller, that controller is what was presented, so
    // it is the one to dismiss. If neither was presented, nothing happens.
    std::shared_ptr<ViewController> presented = navigationController();
    if (!presented)
        presented = std::static_pointer_cast<ViewController>(shared_from_this());
    if (presented->presentingViewController())
        presented->dismissViewController(animated);
}

Result<int64_t> ContactPickerController::insertPerson(
    const ContactsStore::Person& person, const std::vector<ContactsStore::LabeledValue>& values)
{
    if (!m_addressBook)
        return Error::withDescription("ContactPicker", 1, "there is no address book");
    // The person goes in first because each value needs the new record's id. The first value that
    // fails ends the call with its error, before the list is reloaded or the delegate told.
    auto added = m_addressBook->addPerson(person);
    if (!added.ok())
        return added;
    for (const auto& value : values) {
        if (auto status = m_addressBook->addValue(added.value(), value); !status.ok())
            return status.error();
    }
    if (hasCachedSpecifiers())
        reloadSpecifiers();
    // Read back so the delegate receives the stored record with its assigned id, which the
    // caller's `person` need not have. This follows the reload, so a delegate that looks at the
    // list already finds the new row.
    auto saved = m_addressBook->person(added.value());
    if (auto delegate = m_delegate.lock())
        delegate->peoplePickerInsertEditorDidComplete(*this, saved ? &*saved : nullptr);
    return added;
}

}
