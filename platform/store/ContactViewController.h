#pragma once

#include "platform/store/ContactsStore.h"
#include "platform/ui/Color.h"
#include "platform/ui/ListController.h"

#include <optional>

namespace vyra {

// One person's card: the name, then one row per phone number and e-mail address with its label. It shows
// either a saved person of an address book or an unknown contact, an unsaved person made of the values given
// (the card of an address nobody in the book has).
//
//   auto card = ContactViewController::createForPerson(book, *book->person(id));
//   card->setHighlightedValue(ContactsStore::Property::PhoneNumber, 0);
//   navigationController->pushViewController(card, true);
class ContactViewController : public ListController {
public:
    // The colours a host gives the card so it matches its own lists.
    struct Style {
        std::optional<Color> backgroundColor;
        std::optional<Color> sectionBackgroundColor;
        std::optional<Color> selectedCellBackgroundColor;
        std::optional<Color> separatorColor;
        bool singleLineSeparators = false;
        std::optional<Color> valueTextColor;
    };

    static std::shared_ptr<ContactViewController> createForPerson(
        std::shared_ptr<ContactsStore> addressBook, ContactsStore::Person person);
    static std::shared_ptr<ContactViewController> createForUnknownPerson(
        std::shared_ptr<ContactsStore> addressBook, std::vector<ContactsStore::LabeledValue> values);
    std::string className() const override { return "ContactViewController"; }
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    bool isUnknownPerson() const { return m_unknown; }
    const ContactsStore::Person& person() const { return m_person; }
    const std::vector<ContactsStore::LabeledValue>& displayedValues() const { return m_values; }
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
    bool showsLinkedPeople() const { return m_showsLinkedPeople; }
    void setShowsLinkedPeople(bool shows) { m_showsLinkedPeople = shows; }
    const Style& style() const { return m_style; }
    void setStyle(Style style);
    std::optional<Color> tintColor() const { return m_tintColor; }
    void setTintColor(Color color) { m_tintColor = color; }

    // Marks the index-th value of a property (counted among that property's values); out of range: none.
    void setHighlightedValue(ContactsStore::Property property, size_t index);
    // The highlighted value's position in displayedValues().
    std::optional<size_t> highlightedValueIndex() const { return m_highlighted; }

    SpecifierList specifiers() override;
    void viewDidLoad() override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override;

private:
    ContactViewController(std::shared_ptr<ContactsStore> addressBook, ContactsStore::Person person,
        std::vector<ContactsStore::LabeledValue> values, bool unknown);
    Value valueOfRow(Specifier& row);
    void applyStyle();

    std::shared_ptr<ContactsStore> m_addressBook;
    ContactsStore::Person m_person;
    std::vector<ContactsStore::LabeledValue> m_values;
    bool m_unknown = false;
    bool m_allowsEditing = true;
    bool m_showsLinkedPeople = false;
    Style m_style;
    std::optional<Color> m_tintColor;
    std::optional<size_t> m_highlighted;
};

}
