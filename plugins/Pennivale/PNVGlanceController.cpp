/*
 * Shows the glances as an always-editable list with an active section and an inactive one, and
 * writes the user's changes to the shared settings manager. The manager owns the order and the
 * active flags; rows are built from it and each carries its glance as a property. Taps on the edit
 * controls and drags both change the flag first and then move the glance in the manager's single
 * list, because the target index is counted by the new flag. The list is then rebuilt from the
 * manager, which also happens when the manager reports a reload.
 */
#include "plugins/Pennivale/PNVGlanceController.h"

#include "platform/foundation/BundleClassFactory.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

using namespace vyra;

namespace {

constexpr const char* kGlanceKey = "PNVGlance";

}

PNVGlanceController::PNVGlanceController()
    : m_settingsManager(GlanceSettingsManager::sharedManager())
{
}

// The delegate is set here and not in the constructor, because shared_from_this can't be used
// until a shared pointer owns the object.
void PNVGlanceController::didCreate()
{
    m_settingsManager->setDelegate(std::static_pointer_cast<PNVGlanceController>(shared_from_this()));
}

const MethodTable& PNVGlanceController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("PNVGlanceController", &EditableListController::classMethodTable());
        t.add("activeStateForSpecifier:", &PNVGlanceController::activeStateForSpecifier);
        t.add("setActiveState:forSpecifier:", &PNVGlanceController::setActiveStateForSpecifier);
        return t;
    }();
    return table;
}

// Gives null for a missing row and for rows without a glance, such as groups and the spinner.
// Callers use that to tell glance rows from the rest.
GlanceDefinitionPtr PNVGlanceController::glanceOf(const SpecifierPtr& row)
{
    return row ? row->objectProperty<GlanceDefinition>(kGlanceKey) : nullptr;
}

SpecifierList PNVGlanceController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    setTitle(text("VESK_GLANCE_GROUP_NAME"));
    auto rows = specifiersFromSettingsManager();
    setCachedSpecifiers(rows);
    return rows;
}

SpecifierList PNVGlanceController::specifiersFromSettingsManager()
{
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    auto active = Specifier::groupSpecifierWithIdentifier("ActiveGroup");
    // The group list starts over with each build. While the settings are still loading it holds
    // only the active group, so its size tells later code whether an inactive section exists.
    m_groupSpecifiers = { active };
    SpecifierList rows { active };
    if (!m_settingsManager->hasSettings()) {
        rows.push_back(Specifier::create({}, self, {}, {}, {}, CellType::Spinner));
        return rows;
    }
    SpecifierList activeRows;
    SpecifierList inactiveRows;
    // One pass over the manager's list splits it in two and keeps the manager's order within each
    // section, even where active and inactive glances are mixed.
    m_settingsManager->enumerateGlances([&](const GlanceDefinitionPtr& glance, size_t, bool&) {
        auto row = Specifier::create(
            glance->name, self, "setActiveState:forSpecifier:", "activeStateForSpecifier:", {}, CellType::StaticText);
        row->setIdentifier(glance->identifier);
        row->setObjectProperty(kGlanceKey, glance);
        (glance->active ? activeRows : inactiveRows).push_back(row);
    });
    rows.insert(rows.end(), activeRows.begin(), activeRows.end());
    // The inactive group is added even when it has no rows, so there is still a section to drag a
    // glance into.
    auto inactive = Specifier::groupSpecifierWithIdentifier("InactiveGroup", text("VESK_GLANCE_DO_NOT_INCLUDE_HEADER"));
    m_groupSpecifiers.push_back(inactive);
    rows.push_back(inactive);
    rows.insert(rows.end(), inactiveRows.begin(), inactiveRows.end());
    return rows;
}

void PNVGlanceController::viewDidLoad()
{
    EditableListController::viewDidLoad();
    // Editing is switched on whenever the page appears, so the bar needs no button to start or end
    // it. The base sets up its bar first, hence the order.
    navigationItem()->setRightBarButtonItem(nullptr, false);
}

void PNVGlanceController::viewWillAppear(bool animated)
{
    EditableListController::viewWillAppear(animated);
    setEditing(true, false);
}

void PNVGlanceController::settingsManagerReloadedGlances(GlanceSettingsManager&)
{
    reloadSpecifiers();
}

Value PNVGlanceController::activeStateForSpecifier(Specifier& row)
{
    auto glance = row.objectProperty<GlanceDefinition>(kGlanceKey);
    return glance && glance->active;
}

void PNVGlanceController::setActiveStateForSpecifier(const Value& state, Specifier& row)
{
    setActiveStateForSpecifierSave(state.toBool(), std::static_pointer_cast<Specifier>(row.shared_from_this()), true);
    reloadSpecifiers();
}

// With save set, the row and the glance are both moved to their default place in the new section.
// Without it only the flag changes and the caller does the moving, as a drag does because the user
// chose the place. A full active section stops the change before anything is written.
void PNVGlanceController::setActiveStateForSpecifierSave(bool active, const SpecifierPtr& row, bool save)
{
    auto glance = glanceOf(row);
    if (!glance)
        return;
    if (active && m_settingsManager->hasMaximumActiveGlances()) {
        showLimitReached(row);
        return;
    }
    (void)m_settingsManager->setGlanceActive(glance, active);
    if (!save)
        return;
    // The row is taken out before the inactive group's index is looked up, so the index is already
    // right for the insertion. With [ActiveGroup, A, B, InactiveGroup, C], switching A off leaves
    // the inactive group at 2 and inserts A at 3, above C. Switching C on instead finds the group
    // at 3 and inserts there, after B.
    removeSpecifier(row, true);
    if (m_groupSpecifiers.size() > 1) {
        auto inactiveGroup = m_groupSpecifiers[1];
        if (auto at = indexOfSpecifier(inactiveGroup))
            insertSpecifier(row, active ? *at : *at + 1, true);
    }
    // Matches the row's place: a glance switched on goes to the end of the whole list, and so
    // comes last among the active ones, while one switched off goes to the first inactive
    // position.
    moveGlance(findIndexOfGlanceWithIdentifier(row->identifier()),
        findIndexOfNthGlanceWithActiveState(active ? kNotFound : 0, active));
}

// Negative indexes are tested before the cast, since as size_t they would turn into huge
// positions.
void PNVGlanceController::moveGlance(int64_t from, int64_t to)
{
    // A glance that left the list since the rows were built (or a position past it) moves nothing.
    if (from < 0 || to < 0
        || !m_settingsManager->moveGlanceFromIndexToIndex(static_cast<size_t>(from), static_cast<size_t>(to)))
        reloadSpecifiers();
}

int64_t PNVGlanceController::findIndexOfGlanceWithIdentifier(const std::string& identifier) const
{
    int64_t found = kNotFound;
    m_settingsManager->enumerateGlances([&](const GlanceDefinitionPtr& glance, size_t index, bool& stop) {
        if (glance->identifier == identifier) {
            found = static_cast<int64_t>(index);
            stop = true;
        }
    });
    return found;
}

// Gives the list index of the match numbered n, counting from 0. For A active, B inactive, C
// active, asking for n = 1 among the active ones passes A and B and stops at C, index 2. With
// kNotFound, or with fewer matches than needed, the walk runs to the end and gives the last index;
// an empty list gives -1, which moveGlance answers with a reload.
int64_t PNVGlanceController::findIndexOfNthGlanceWithActiveState(int64_t n, bool active) const
{
    int64_t position = 0;
    int64_t matches = 0;
    bool stopped = false;
    m_settingsManager->enumerateGlances([&](const GlanceDefinitionPtr& glance, size_t, bool& stop) {
        if (glance->active == active) {
            ++matches;
            if (n != kNotFound && matches > n) {
                stop = stopped = true;
                return;
            }
        }
        ++position;
    });
    return stopped ? position : position - 1;
}

TableViewCellEditingStyle PNVGlanceController::tableViewEditingStyleForRowAtIndexPath(
    TableView&, const IndexPath& indexPath)
{
    auto glance = glanceOf(specifierAtIndexPath(indexPath));
    // A glance that can't be disabled gets no edit control, but it can still be dragged within the
    // active section.
    if (!glance || glance->cannotBeDisabled)
        return TableViewCellEditingStyle::None;
    return glance->active ? TableViewCellEditingStyle::Delete : TableViewCellEditingStyle::Insert;
}

std::optional<std::string> PNVGlanceController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    TableView&, const IndexPath&)
{
    return text("VESK_GLANCE_REMOVE");
}

bool PNVGlanceController::tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    return m_settingsManager->hasSettings() && glanceOf(specifierAtIndexPath(indexPath));
}

void PNVGlanceController::tableViewCommitEditingStyleForRowAtIndexPath(
    TableView&, TableViewCellEditingStyle style, const IndexPath& indexPath)
{
    auto row = specifierAtIndexPath(indexPath);
    auto glance = glanceOf(row);
    if (!glance)
        return;
    // Checked here as well as in the setter, so that the method returns with only the alert shown;
    // the reload below would otherwise run under it. The row is refreshed when the alert is
    // closed.
    if (style == TableViewCellEditingStyle::Insert && m_settingsManager->hasMaximumActiveGlances()) {
        showLimitReached(row);
        return;
    }
    // The row moves to the other section here; the base's own removal would take it out twice.
    setActiveStateForSpecifierSave(!glance->active, row, true);
    reloadSpecifiers();
}

void PNVGlanceController::tableViewMoveRowAtIndexPathToIndexPath(TableView&, const IndexPath& from, const IndexPath& to)
{
    auto row = specifierAtIndexPath(from);
    auto glance = glanceOf(row);
    if (!glance) {
        reloadSpecifiers();
        return;
    }
    // Section 0 is the active group. The refusals below happen before the manager is changed, and
    // the alert's button reloads the list, which puts the dragged row back.
    bool toActive = to.section == 0;
    if (!toActive && glance->cannotBeDisabled) {
        showCannotBeDisabled();
        return;
    }
    if (toActive != glance->active) {
        if (toActive && m_settingsManager->hasMaximumActiveGlances()) {
            // No row is passed, so closing the alert reloads the whole list; refreshing a single
            // row wouldn't undo its move between sections.
            showLimitReached(nullptr);
            return;
        }
        // The flag must change before the target index is counted, so that the dragged glance
        // counts as part of its new section. With A and B active and C inactive, dropping C on row
        // 1 of the active section finds B at index 1, and C moves from 2 to 1.
        setActiveStateForSpecifierSave(toActive, row, false);
    }
    moveGlance(
        findIndexOfGlanceWithIdentifier(row->identifier()), findIndexOfNthGlanceWithActiveState(to.row, toActive));
    reloadSpecifiers();
}

// A row given here is reloaded alone once the alert is closed, which resets its edit control; null
// reloads the whole list. The page is held weakly, so a waiting alert doesn't keep it alive.
void PNVGlanceController::showLimitReached(const SpecifierPtr& row)
{
    std::weak_ptr<PNVGlanceController> weakSelf = std::static_pointer_cast<PNVGlanceController>(shared_from_this());
    std::weak_ptr<Specifier> weakRow = row;
    auto alert = AlertController::create(
        text("VESK_GLANCE_LIMIT_TITLE"), text("VESK_GLANCE_LIMIT_MESSAGE"), AlertControllerStyle::Alert);
    alert->addAction(
        AlertAction::create(text("VESK_GLANCE_OK"), AlertActionStyle::Cancel, [weakSelf, weakRow, row](AlertAction&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (auto shown = weakRow.lock(); row && shown)
                self->reloadSpecifier(shown, true);
            else
                self->reloadSpecifiers();
        }));
    presentViewController(alert, true);
}

void PNVGlanceController::showCannotBeDisabled()
{
    std::weak_ptr<PNVGlanceController> weakSelf = std::static_pointer_cast<PNVGlanceController>(shared_from_this());
    auto alert = AlertController::create(text("VESK_GLANCE_CANNOT_BE_DISABLED_TITLE"),
        text("VESK_GLANCE_CANNOT_BE_DISABLED_MESSAGE"), AlertControllerStyle::Alert);
    alert->addAction(AlertAction::create(text("VESK_GLANCE_OK"), AlertActionStyle::Cancel, [weakSelf](AlertAction&) {
        if (auto self = weakSelf.lock())
            self->reloadSpecifiers();
    }));
    presentViewController(alert, true);
}

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(PNVGlanceController));
