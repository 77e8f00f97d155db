#pragma once

#include "platform/ui/ListController.h"

namespace vyra {

// A list whose rows the user can delete and reorder: the Edit button in the navigation bar toggles
// editing; rows with the property "isEditable" (or every non-group row when editableByDefault()) show the
// delete control; "isMovable" rows show the reorder control. Subclasses hear of each change.
class EditableListController : public ListController {
public:
    static constexpr const char* kEditableKey = "isEditable";
    static constexpr const char* kMovableKey = "isMovable";

    std::string className() const override { return "EditableListController"; }
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    virtual bool editableByDefault() const { return false; }
    bool isSpecifierEditable(const SpecifierPtr& specifier) const;
    bool isSpecifierMovable(const SpecifierPtr& specifier) const;

    // Hooks: answer false to keep the row.
    virtual bool performDeletionActionForSpecifier(const SpecifierPtr& specifier);
    virtual void didMoveSpecifier(const SpecifierPtr&, size_t /*fromIndex*/, size_t /*toIndex*/) { }
    virtual void editingDidChange(bool) { }

    void setEditing(bool editing, bool animated) override;
    void viewDidLoad() override;

    bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) override;
    bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(TableView&, TableViewCellEditingStyle, const IndexPath&) override;
    void tableViewMoveRowAtIndexPathToIndexPath(TableView&, const IndexPath& from, const IndexPath& to) override;
    TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath&) override;
    IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        TableView&, const IndexPath& from, const IndexPath& proposed) override;
};

}
