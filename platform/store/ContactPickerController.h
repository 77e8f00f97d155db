#pragma once

#include "platform/foundation/PredicateFilter.h"
#include "platform/store/ContactsStore.h"
#include "platform/ui/ListController.h"

#include <memory>
#include <vector>

namespace vyra {

class ContactPickerController;
class TableViewCell;

// What a contact picker asks its owner. Every answer has a default, so an owner implements only what it uses.
class ContactPickerDelegate {
public:
    virtual ~ContactPickerDelegate() = default;
    virtual void peoplePickerDidCancel(ContactPickerController&) { }
    // Whether the picker offers its insert editor (a new contact saved to the book).
    virtual bool peoplePickerShouldShowInsertEditor(ContactPickerController&) { return false; }
    // The insert editor saved a new person (null when it was cancelled).
    virtual void peoplePickerInsertEditorDidComplete(ContactPickerController&, const ContactsStore::Person*) { }
    // A person that passed the enabling predicate and canSelectPerson was tapped; `cell` is the row's cell.
    // Answering true would go on to the person's details; this picker shows none, so it stays on the list.
    virtual bool peoplePickerShouldContinueAfterSelectingPerson(
        ContactPickerController&, const ContactsStore::Person&, TableViewCell*)
    {
        return false;
    }
    virtual bool peoplePickerShouldContinueAfterSelectingProperty(
        ContactPickerController&, const ContactsStore::Person&, ContactsStore::Property)
    {
        return false;
    }
    // Asked for each person the predicate enables; a person refused here shows dimmed and cannot be tapped.
    virtual bool peoplePickerCanSelectPerson(ContactPickerController&, int64_t) { return true; }
};

// The phone's contact list for choosing a person: one row per person of the address book, sorted by last
// and first name, under the prompt; a Cancel button, and an Add button that pushes the new-contact form when
// the delegate wants the insert editor. Presented inside a navigation controller:
//
//   auto picker = ContactPickerController::create(book);
//   picker->setPredicateForEnablingPerson(*PredicateFilter::withFormat(
//       "(emailAddresses.@count > 0) OR (phoneNumbers.@count > 0)"));
//   picker->setPrompt("Choose a contact");
//   picker->setDelegate(self);
//   present(NavigationController::createWithRootViewController(picker));
//
// The enabling predicate sees each person as a dictionary: "firstName", "lastName", "nickname",
// "phoneNumbers" and "emailAddresses" (arrays of the values' texts).
class ContactPickerController : public ListController {
public:
    static std::shared_ptr<ContactPickerController> create(std::shared_ptr<ContactsStore> addressBook);
    explicit ContactPickerController(std::shared_ptr<ContactsStore> addressBook);
    std::string className() const override { return "ContactPickerController"; }
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    std::shared_ptr<ContactPickerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ContactPickerDelegate>& delegate);
    void setPredicateForEnablingPerson(std::shared_ptr<PredicateFilter> predicate);
    // Properties a person's details would show (kept for the owner; the list shows names only).
    const std::vector<ContactsStore::Property>& displayedProperties() const { return m_displayedProperties; }
    void setDisplayedProperties(std::vector<ContactsStore::Property> properties);
    const std::string& prompt() const { return m_prompt; }
    void setPrompt(std::string prompt);
    bool allowsCancel() const { return m_allowsCancel; }
    void setAllowsCancel(bool allows);
    // Contacts only: the searchable directories of other sources are not offered.
    bool hidesSearchableSources() const { return m_hidesSearchableSources; }
    void setHidesSearchableSources(bool hides) { m_hidesSearchableSources = hides; }
    const std::shared_ptr<ContactsStore>& addressBook() const { return m_addressBook; }

    // Whether a person's row can be tapped: the predicate holds and the delegate agrees.
    bool isPersonEnabled(const ContactsStore::Person& person);
    // What tapping a person's row does (nothing for a disabled or unknown person).
    void choosePersonWithRecordID(int64_t recordID);
    // What the Cancel button does.
    void cancel();
    // Takes the picker (and the navigation controller it was presented in) off the screen.
    void dismiss(bool animated);
    // Pushes the new-contact form (when the delegate wants it and the picker is in a navigation controller).
    void showInsertEditor();
    // Adds a person through the insert editor's path: saves it, tells the delegate.
    Result<int64_t> insertPerson(
        const ContactsStore::Person& person, const std::vector<ContactsStore::LabeledValue>& values);
    // Keeps what the list shows so a later picker of the same book starts from it (the book itself is saved).
    void saveState() { m_savedState = true; }
    bool hasSavedState() const { return m_savedState; }

    SpecifierList specifiers() override;
    void viewDidLoad() override;

private:
    void choosePerson(Specifier& row);
    void updateNavigationItems();
    Dictionary subjectForPerson(const ContactsStore::Person& person);

    std::shared_ptr<ContactsStore> m_addressBook;
    std::weak_ptr<ContactPickerDelegate> m_delegate;
    std::shared_ptr<PredicateFilter> m_predicate;
    std::vector<ContactsStore::Property> m_displayedProperties;
    std::string m_prompt;
    bool m_allowsCancel = true;
    bool m_hidesSearchableSources = false;
    bool m_savedState = false;
};

}
