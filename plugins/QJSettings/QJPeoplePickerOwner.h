#pragma once

#include "platform/store/ContactPickerController.h"

#include <memory>
#include <string>

namespace vyra {
class ViewController;
}

// What both pages of the bundle do with the contact picker: make it on first use (contacts only, people with a
// number or an address, the phone and e-mail properties, Cancel), present it, and drop it when it goes.
class QJPeoplePickerOwner : public vyra::ContactPickerDelegate {
public:
    const std::shared_ptr<vyra::ContactPickerController>& peoplePickerController() const
    {
        return m_peoplePickerController;
    }
    void dismissPeoplePicker();

    void peoplePickerDidCancel(vyra::ContactPickerController&) override { dismissPeoplePicker(); }
    bool peoplePickerShouldShowInsertEditor(vyra::ContactPickerController&) override { return true; }
    void peoplePickerInsertEditorDidComplete(
        vyra::ContactPickerController& picker, const vyra::ContactsStore::Person* person) override;

protected:
    ~QJPeoplePickerOwner() override;
    // `self` is the page as this delegate (the picker holds it weakly).
    void presentPeoplePicker(vyra::ViewController& page, const std::shared_ptr<vyra::ContactPickerDelegate>& self,
        const std::shared_ptr<vyra::ContactsStore>& addressBook, const std::string& prompt);

private:
    std::shared_ptr<vyra::ContactPickerController> m_peoplePickerController;
};
