// "spin" and "toggle": a person's swipe on the wheel of the picker shown ("spin 1" moves the first wheel one row
// down), a tap on the switch of the row that shows a text ("toggle \"Turn Alerts\"") and a tap on the insert or
// delete control of a row in an editing table ("edit-row insert \"Weather\"").
#include "platform/launcher/LauncherCommands.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/UIDriver.h"

#include <algorithm>
#include <cstdlib>

namespace vyra::launcher {

namespace {

// Reads a whole decimal number with an optional sign. The text has to be used up: "-2" gives -2,
// while "3x" leaves end at the "x" and is refused. Empty text needs its own test, since strtol
// then leaves end at the terminating zero, just as after a good number.
Result<long> integerArgument(const std::string& text)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end)
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "\"" + text + "\" is no number");
    return value;
}

LauncherCommands::Registration spinCommand("spin",
    "spin ROWS [WHEEL] - turns a wheel (the first when none is named) of the picker shown by ROWS rows",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.empty() || line.arguments.size() > 2)
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "\"spin\" takes a number of rows and optionally a wheel");
        auto rows = integerArgument(line.arguments[0]);
        if (!rows.ok())
            return rows.error();
        // Wheels count from 0, so a line without a wheel turns the first one and "spin 1 1" turns
        // the second.
        long wheel = 0;
        if (line.arguments.size() == 2) {
            auto named = integerArgument(line.arguments[1]);
            if (!named.ok())
                return named.error();
            wheel = *named;
        }
        // A PickerView is looked for first, and a DatePicker gets the spin when no PickerView is
        // found. The two take it differently: the first is given the row to land on, the second
        // the number of rows to move by.
        if (auto picker = context.driver.findFirst<PickerView>()) {
            if (wheel < 0 || wheel >= picker->numberOfComponents())
                return Error::withDescription(
                    kPlatformErrorDomain, kErrorInvalidArgument, "the picker has no such wheel");
            long count = picker->numberOfRowsInComponent(wheel);
            // An empty wheel has to leave here: count - 1 would be -1, and std::clamp requires
            // that its upper bound is not below its lower one.
            if (count == 0)
                return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "the wheel has no rows");
            // ROWS is relative to the selected row and stops at the ends of the wheel. With row 2
            // of 5 selected, 1 gives row 3, 10 gives 12 clamped to 4, and -5 gives -3 clamped to
            // 0.
            long row = std::clamp<long>(picker->selectedRowInComponent(wheel) + *rows, 0, count - 1);
            picker->userSelectRowInComponent(row, wheel);
        } else if (auto date = context.driver.findFirst<DatePicker>()) {
            // A negative wheel must be refused before the cast to size_t below, which would turn
            // -1 into a huge index.
            if (wheel < 0)
                return Error::withDescription(
                    kPlatformErrorDomain, kErrorInvalidArgument, "the picker has no such wheel");
            date->userSpinWheel(static_cast<size_t>(wheel), static_cast<int>(*rows));
        } else {
            return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "no picker is shown");
        }
        context.driver.settle(1.0);
        return Status::success();
    });

}

// The switch inside the table row that holds `view`.
std::shared_ptr<Switch> switchOfRow(const std::shared_ptr<View>& view)
{
    // The climb starts at the view itself, so a view that is a cell counts as its own row. A view
    // outside any cell runs out of superviews and yields null.
    auto cell = view;
    while (cell && !std::dynamic_pointer_cast<TableViewCell>(cell))
        cell = cell->superview();
    if (!cell)
        return nullptr;
    // Searches the cell's whole subtree depth first, taking views from the back of the list. Later
    // subviews are therefore visited before earlier ones, and in a cell with several switches the
    // one reached first in that order is returned.
    std::vector<std::shared_ptr<View>> pending { cell };
    while (!pending.empty()) {
        auto next = pending.back();
        pending.pop_back();
        if (auto control = std::dynamic_pointer_cast<Switch>(next))
            return control;
        pending.insert(pending.end(), next->subviews().begin(), next->subviews().end());
    }
    return nullptr;
}

LauncherCommands::Registration toggleCommand("toggle", "toggle \"TEXT\" - taps the switch of the row that shows TEXT",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.size() != 1)
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "\"toggle\" takes one text");
        // The text may also stand in places without a switch, such as a heading, so each match is
        // tried in turn and the first whose row holds a switch is tapped. The tap's own status is
        // kept over the settling and becomes the result of the line.
        for (auto& view : context.driver.findAllByText(line.arguments[0])) {
            if (auto control = switchOfRow(view)) {
                auto tapped = context.driver.tapView(control);
                context.driver.settle(1.0);
                return tapped;
            }
        }
        return Error::withDescription(
            kPlatformErrorDomain, kErrorNotFound, "no row with a switch shows \"" + line.arguments[0] + "\"");
    });

LauncherCommands::Registration editRowCommand("edit-row",
    "edit-row insert|delete \"TEXT\" - taps the insert or delete control of the row that shows TEXT",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.size() != 2 || (line.arguments[0] != "insert" && line.arguments[0] != "delete"))
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "\"edit-row\" takes insert or delete and a text");
        auto style
            = line.arguments[0] == "insert" ? TableViewCellEditingStyle::Insert : TableViewCellEditingStyle::Delete;
        // Each match is followed up to its cell and from there to its table. Matches that do not
        // lie in a row of an editing table are passed over, so the same text elsewhere on the
        // screen does no harm.
        for (auto& view : context.driver.findAllByText(line.arguments[1])) {
            std::shared_ptr<View> cell = view;
            while (cell && !std::dynamic_pointer_cast<TableViewCell>(cell))
                cell = cell->superview();
            std::shared_ptr<View> table = cell;
            while (table && !std::dynamic_pointer_cast<TableView>(table))
                table = table->superview();
            auto tableView = std::dynamic_pointer_cast<TableView>(table);
            // This also covers a match outside any cell: cell is then null, the climb to the table
            // starts from null, and tableView ends up null. Past this test cell is known to be a
            // TableViewCell, which the static cast below relies on.
            if (!tableView || !tableView->isEditing())
                continue;
            auto path = tableView->indexPathForCell(*std::static_pointer_cast<TableViewCell>(cell));
            if (!path)
                continue;
            auto delegate = tableView->delegate().lock();
            // The first row that qualifies decides: if its delegate names another editing style,
            // the line fails and later matches are not tried. A table without a delegate is not
            // asked, and the requested style is committed.
            if (delegate && delegate->tableViewEditingStyleForRowAtIndexPath(*tableView, *path) != style)
                return Error::withDescription(kPlatformErrorDomain, kErrorNotFound,
                    "the row \"" + line.arguments[1] + "\" has no " + line.arguments[0] + " control");
            tableView->userCommitEditingStyleForRowAtIndexPath(style, *path);
            context.driver.settle(1.0);
            return Status::success();
        }
        return Error::withDescription(
            kPlatformErrorDomain, kErrorNotFound, "no row of an editing table shows \"" + line.arguments[1] + "\"");
    });

}
