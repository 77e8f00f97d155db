#pragma once

#include "platform/ui/ListController.h"

namespace vyra {

// The list of choices of a link-list row: one row per value, titled by its title, the current value checked.
// Choosing a row writes its value through the opening row's setter; the opening row shows it on return.
class ChoiceListController : public ListController {
public:
    std::string className() const override { return "ChoiceListController"; }
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    SpecifierList specifiers() override;
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) override;

    // The value the opening row has now.
    Value currentValue();
    // Chooses a value as a tap on its row does.
    void chooseValue(const Value& value);

private:
    Value choiceValue(Specifier& specifier);
};

}
