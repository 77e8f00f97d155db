/*
 * Ties a table with an active and an inactive section to the shared glance settings manager. Rows
 * come from the manager's definitions; the table's insert, delete and move callbacks, like the
 * setter behind a row's switch, end as changes to the manager's order and active flags. A reload
 * by the manager reaches the pane through the delegate call and makes it build the rows again, so
 * the manager's list, not the table, is the state to trust.
 */
#pragma once

#include "platform/ui/EditableListController.h"
#include "platform/ui/GlanceSettingsManager.h"

#include <limits>

// The watch's glances: the ones shown, in their order, and the ones not included. The table stays in editing
// mode: rows are reordered, moved between the sections, included and removed; each change goes to the shared
// glance settings manager, which stores and mirrors it.
class PNVGlanceController : public vyra::EditableListController, public vyra::GlanceSettingsManagerDelegate {
public:
    // 2147483647, held in 64 bits like the indexes it is compared with. It is positive, so a plain
    // "less than zero" check does not catch it; compare with this constant.
    static constexpr int64_t kNotFound = std::numeric_limits<int32_t>::max();

    PNVGlanceController();
    void didCreate();
    std::string className() const override { return "PNVGlanceController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    const std::shared_ptr<vyra::GlanceSettingsManager>& settingsManager() const { return m_settingsManager; }
    const vyra::SpecifierList& groupSpecifiers() const { return m_groupSpecifiers; }

    vyra::SpecifierList specifiers() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Puts the table back into editing mode without animation.
    void willUnlock() { setEditing(true, false); }
    void settingsManagerReloadedGlances(vyra::GlanceSettingsManager&) override;

    vyra::Value activeStateForSpecifier(vyra::Specifier& row);
    void setActiveStateForSpecifier(const vyra::Value& state, vyra::Specifier& row);
    void setActiveStateForSpecifierSave(bool active, const vyra::SpecifierPtr& row, bool save);
    int64_t findIndexOfGlanceWithIdentifier(const std::string& identifier) const;
    int64_t findIndexOfNthGlanceWithActiveState(int64_t n, bool active) const;

    // None for an active glance that cannot be disabled, Delete for other active ones, Insert for
    // inactive ones.
    vyra::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    bool tableViewCanMoveRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    // Rows with an insert or delete control.
    bool tableViewCanEditRowAtIndexPath(vyra::TableView& table, const vyra::IndexPath& indexPath) override
    {
        // Derived from the style, so the two answers cannot disagree: a fixed glance has style
        // None and therefore gets no control.
        return tableViewEditingStyleForRowAtIndexPath(table, indexPath) != vyra::TableViewCellEditingStyle::None;
    }
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override
    {
        return false;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(
        vyra::TableView&, vyra::TableViewCellEditingStyle, const vyra::IndexPath&) override;
    void tableViewMoveRowAtIndexPathToIndexPath(
        vyra::TableView&, const vyra::IndexPath& from, const vyra::IndexPath& to) override;

private:
    std::string text(const char* key) const { return localizedString(key, "Pennivale"); }
    static vyra::GlanceDefinitionPtr glanceOf(const vyra::SpecifierPtr& row);
    vyra::SpecifierList specifiersFromSettingsManager();
    void showLimitReached(const vyra::SpecifierPtr& row);
    void showCannotBeDisabled();
    void moveGlance(int64_t from, int64_t to);

    std::shared_ptr<vyra::GlanceSettingsManager> m_settingsManager;
    vyra::SpecifierList m_groupSpecifiers;
};
