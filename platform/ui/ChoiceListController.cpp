/*
 * Builds a radio list from the opening row's values and writes the picked one back to that row. A
 * tap hands its row's value to chooseValue, which runs the opening row's setter and then reloads
 * this table and the parent's row. No selection is stored here: the group's getter asks the
 * opening row for its current value.
 */
#include "platform/ui/ChoiceListController.h"

#include "platform/ui/ListTableCell.h"

namespace vyra {

const MethodTable& ChoiceListController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("ChoiceListController", &ListController::classMethodTable());
        t.add("choiceValue:", &ChoiceListController::choiceValue);
        return t;
    }();
    return table;
}

Value ChoiceListController::choiceValue(Specifier&)
{
    return currentValue();
}

SpecifierList ChoiceListController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows;
    auto row = specifier();
    // This empty list is not cached, so a later call can still build the rows once there is an
    // opening row.
    if (!row)
        return rows;
    if (title().empty())
        setTitle(row->name());
    // One radio group whose value is the opening row's value.
    auto self = std::static_pointer_cast<ChoiceListController>(shared_from_this());
    auto group = Specifier::groupSpecifier();
    group->setRadioGroup(true);
    group->setTarget(self);
    group->setGetter("choiceValue:");
    rows.push_back(group);
    Array values = row->values();
    auto titles = row->titles();
    for (size_t i = 0; i < values.size(); ++i) {
        // Titles may be fewer than values: with three values and two titles, the third row shows
        // its value as text.
        auto choice = Specifier::create(
            i < titles.size() ? titles[i] : values[i].toString(), self, {}, {}, {}, CellType::ListItem);
        choice->setValue(values[i]);
        choice->setIdentifier(values[i].toString());
        rows.push_back(choice);
    }
    setCachedSpecifiers(rows);
    return rows;
}

Value ChoiceListController::currentValue()
{
    auto row = specifier();
    return row ? row->performGetter() : Value();
}

void ChoiceListController::chooseValue(const Value& value)
{
    auto row = specifier();
    if (!row)
        return;
    row->performSetter(value);
    reloadTableIfLoaded();
    if (auto parent = std::dynamic_pointer_cast<ListController>(parentController()))
        parent->reloadSpecifier(row);
}

void ChoiceListController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    auto choice = specifierAtIndexPath(indexPath);
    // Comes before the check, so a tap that chooses nothing is deselected too.
    table.deselectRowAtIndexPath(indexPath, true);
    if (!choice || choice->cellType() != CellType::ListItem)
        return;
    chooseValue(choice->value());
}

}
