#pragma once

#include "platform/store/ContactsStore.h"

#include <memory>
#include <string>

namespace vyra {

class Image;

// Round images of a person's initials, the stand-in for a contact photo in lists.
//
//   ContactMonogramRenderer monogrammer(ContactMonogramRenderer::kStyleFilled, 32);
//   row->setIcon(monogrammer.monogramForPerson(person));
//
// The style picks the colours: light is a pale disc with dark letters, filled a grey disc with white letters.
class ContactMonogramRenderer {
public:
    enum Style : int { kStyleLight = 0, kStyleFilled = 3 };

    ContactMonogramRenderer(int style, double diameter);
    int style() const { return m_style; }
    double diameter() const { return m_diameter; }

    // The first letter of the first name and of the last name, upper case ("AL"); the nickname's first letter
    // when both are empty; "" when all are.
    static std::string initialsForPerson(const ContactsStore::Person& person);
    // A disc of the diameter at the main screen's scale; one without initials shows the disc alone.
    std::shared_ptr<Image> monogramForPerson(const ContactsStore::Person& person) const;

private:
    int m_style;
    double m_diameter;
};

}
