/*
 * Shows a fixed set of labelled values as a one-section list, headed by the person's name. The two
 * factories decide where the values come from, the book or the caller, and after that the card
 * works on its own copy without reading the book again. Row i always stands for m_values[i], and
 * the highlight relies on that. Colours reach the table in applyStyle() and the cells in
 * tableViewCellForRowAtIndexPath(), so a style change reloads the table to touch both.
 */
#include "platform/store/ContactViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace vyra {

const MethodTable& ContactViewController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("ContactViewController", &ListController::classMethodTable());
        // specifiers() names this getter by the same string, so the two must stay equal.
        t.add("_valueOfRow:", &ContactViewController::valueOfRow);
        return t;
    }();
    return table;
}

ContactViewController::ContactViewController(std::shared_ptr<ContactsStore> addressBook, ContactsStore::Person person,
    std::vector<ContactsStore::LabeledValue> values, bool unknown)
    : m_addressBook(std::move(addressBook))
    , m_person(std::move(person))
    , m_values(std::move(values))
    , m_unknown(unknown)
{
}

std::shared_ptr<ContactViewController> ContactViewController::createForPerson(
    std::shared_ptr<ContactsStore> addressBook, ContactsStore::Person person)
{
    std::vector<ContactsStore::LabeledValue> values;
    // A null book or a failed read still gives a card, with the name and no rows.
    if (addressBook) {
        if (auto stored = addressBook->values(person.identifier); stored.ok())
            values = std::move(stored.value());
    }
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    return std::shared_ptr<ContactViewController>(
        new ContactViewController(std::move(addressBook), std::move(person), std::move(values), false));
}

std::shared_ptr<ContactViewController> ContactViewController::createForUnknownPerson(
    std::shared_ptr<ContactsStore> addressBook, std::vector<ContactsStore::LabeledValue> values)
{
    ContactsStore::Person person;
    person.identifier = ContactsStore::kInvalidRecordID;
    return std::shared_ptr<ContactViewController>(
        new ContactViewController(std::move(addressBook), std::move(person), std::move(values), true));
}

void ContactViewController::setHighlightedValue(ContactsStore::Property property, size_t index)
{
    // Cleared first, so an index past the last match leaves nothing highlighted. `index` counts
    // only values of the given property, while the stored position counts all of them: with phone,
    // e-mail, phone, asking for phone number 1 stores 2.
    m_highlighted.reset();
    size_t seen = 0;
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (m_values[i].property != property)
            continue;
        if (seen++ == index) {
            m_highlighted = i;
            break;
        }
    }
    if (hasCachedSpecifiers())
        reloadSpecifiers();
}

void ContactViewController::setStyle(Style style)
{
    m_style = std::move(style);
    // Before the view is loaded the style is only kept; viewDidLoad() applies it then.
    if (isViewLoaded())
        applyStyle();
}

void ContactViewController::viewDidLoad()
{
    ListController::viewDidLoad();
    // The name heads the card; the bar keeps a short title.
    setTitle("Contact");
    applyStyle();
}

void ContactViewController::applyStyle()
{
    auto table = this->table();
    if (!table)
        return;
    // An unset colour leaves the table's current one in place.
    if (m_style.backgroundColor)
        table->setBackgroundColor(m_style.backgroundColor);
    if (m_style.separatorColor)
        table->setSeparatorColor(m_style.separatorColor);
    table->reloadData();
}

Value ContactViewController::valueOfRow(Specifier& row)
{
    return row.value();
}

SpecifierList ContactViewController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    std::string name = ContactsStore::compositeName(m_person);
    // An unknown contact has no name, so its first value becomes the heading; with no values the
    // heading stays empty.
    if (m_unknown && !m_values.empty())
        name = m_values.front().value;
    SpecifierList rows { Specifier::groupSpecifier(name) };
    auto self = std::static_pointer_cast<ContactViewController>(shared_from_this());
    for (size_t i = 0; i < m_values.size(); ++i) {
        const auto& value = m_values[i];
        auto row = Specifier::create(
            ContactsStore::localizedLabel(value.label), self, {}, "_valueOfRow:", {}, CellType::TitleValue);
        row->setValue(Value(value.value));
        // The position makes the identifier unique even when two values share a label and text.
        row->setIdentifier("value-" + std::to_string(i));
        rows.push_back(row);
    }
    setCachedSpecifiers(rows);
    return rows;
}

std::shared_ptr<TableViewCell> ContactViewController::tableViewCellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath)
{
    auto cell = ListController::tableViewCellForRowAtIndexPath(table, indexPath);
    if (!cell)
        return cell;
    if (m_style.sectionBackgroundColor)
        cell->setBackgroundColor(m_style.sectionBackgroundColor);
    if (m_style.selectedCellBackgroundColor) {
        auto selected = std::make_shared<View>();
        selected->setBackgroundColor(m_style.selectedCellBackgroundColor);
        cell->setSelectedBackgroundView(selected);
    }
    if (m_style.valueTextColor) {
        // A cell without a detail label has no value text to colour.
        if (auto detail = cell->detailTextLabelIfCreated())
            detail->setTextColor(*m_style.valueTextColor);
    }
    bool highlighted = m_highlighted && indexPath.section == 0 && size_t(indexPath.row) == *m_highlighted;
    // Set for every row, false included, so a cell that was highlighted for one row does not keep
    // the mark when it is handed out for another.
    cell->setHighlighted(highlighted, false);
    return cell;
}

}
