/*
 * Holds one contact picker for a page from its first presentation until it is dismissed.
 * Presenting creates and configures a picker only when none is held, then refreshes it and shows
 * it in a new navigation controller. Cancelling, or completing the insert editor with a person,
 * drops it, so the next presentation builds another.
 */
#include "plugins/QJSettings/QJPeoplePickerOwner.h"

#include "platform/ui/CompanionPalette.h"
#include "platform/ui/NavigationController.h"

using namespace vyra;

QJPeoplePickerOwner::~QJPeoplePickerOwner()
{
    // Other references may keep the picker alive longer than this owner, so it must stop calling
    // back.
    if (m_peoplePickerController)
        m_peoplePickerController->setDelegate(nullptr);
}

void QJPeoplePickerOwner::presentPeoplePicker(ViewController& page, const std::shared_ptr<ContactPickerDelegate>& self,
    const std::shared_ptr<ContactsStore>& addressBook, const std::string& prompt)
{
    if (!m_peoplePickerController) {
        m_peoplePickerController = ContactPickerController::create(addressBook);
        m_peoplePickerController->setHidesSearchableSources(true);
        if (auto predicate = PredicateFilter::withFormat("(emailAddresses.@count > 0) OR (phoneNumbers.@count > 0)");
            predicate.ok())
            m_peoplePickerController->setPredicateForEnablingPerson(predicate.value());
        m_peoplePickerController->setDisplayedProperties(
            { ContactsStore::Property::PhoneNumber, ContactsStore::Property::EmailAddress });
        m_peoplePickerController->setAllowsCancel(true);
        m_peoplePickerController->setPrompt(prompt);
        m_peoplePickerController->setDelegate(self);
    }
    // Which people can be chosen depends on the lists as they are now.
    m_peoplePickerController->reloadSpecifiers();
    auto navigation = NavigationController::createWithRootViewController(m_peoplePickerController);
    CompanionPalette::styleNavigationBar(*navigation->navigationBar());
    page.presentViewController(navigation, true);
}

void QJPeoplePickerOwner::dismissPeoplePicker()
{
    if (!m_peoplePickerController)
        return;
    m_peoplePickerController->dismiss(true);
    // Cleared while the reference is still held; a picker that lives on elsewhere then no longer
    // reports here.
    m_peoplePickerController->setDelegate(nullptr);
    m_peoplePickerController.reset();
}

void QJPeoplePickerOwner::peoplePickerInsertEditorDidComplete(
    ContactPickerController& picker, const ContactsStore::Person* person)
{
    // Without a person the picker stays open.
    if (!person)
        return;
    // The state is saved first, because dismissing gives up this owner's reference to the picker.
    picker.saveState();
    dismissPeoplePicker();
}
