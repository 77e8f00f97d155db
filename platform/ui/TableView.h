#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewRowAction.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vyra {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

// Heights the delegate may answer to mean "the table's default".
inline constexpr double kTableViewAutomaticDimension = -1;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView&) { return 1; }
    virtual long tableViewNumberOfRowsInSection(TableView&, long section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, long) { return std::nullopt; }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView&, long) { return std::nullopt; }
    virtual bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    virtual bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(TableView&, TableViewCellEditingStyle, const IndexPath&)
    {
    }
    virtual void tableViewMoveRowAtIndexPathToIndexPath(TableView&, const IndexPath&, const IndexPath&) { }
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView&) { return {}; }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual double tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return kTableViewAutomaticDimension;
    }
    virtual double tableViewHeightForHeaderInSection(TableView&, long) { return kTableViewAutomaticDimension; }
    virtual double tableViewHeightForFooterInSection(TableView&, long) { return kTableViewAutomaticDimension; }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, long) { return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, long) { return nullptr; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView&, TableViewCell&, const IndexPath&) { }
    virtual void tableViewDidEndDisplayingCellForRowAtIndexPath(TableView&, TableViewCell&, const IndexPath&) { }
    virtual bool tableViewShouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    // Answer another index path to select that one instead, or nullopt to refuse.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& indexPath)
    {
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView&, const IndexPath& indexPath)
    {
        return indexPath;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath&) { }
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        TableView&, const IndexPath&)
    {
        return std::nullopt;
    }
    // The buttons a swipe across the row shows; none: the delete confirmation (when the style is delete).
    virtual std::vector<TableViewRowActionPtr> tableViewEditActionsForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return {};
    }
    virtual bool tableViewShouldIndentWhileEditingRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    // Where a moved row may go (default: where it was dropped).
    virtual IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        TableView&, const IndexPath&, const IndexPath& proposed)
    {
        return proposed;
    }
    virtual void tableViewWillDisplayHeaderViewForSection(TableView&, View&, long) { }
    virtual void tableViewWillDisplayFooterViewForSection(TableView&, View&, long) { }
};

// Rows in sections from a data source: the table asks for counts and heights, makes the cells of the
// visible rows (reusing cells by identifier), and lays them out with section headers and footers. Batch
// updates check the data source's new counts against the inserted and deleted rows; a mismatch is
// logged and the table reloads everything instead of ending up inconsistent.
class TableView : public ScrollView {
public:
    explicit TableView(TableViewStyle style = TableViewStyle::Plain);
    TableView(const Rect& frame, TableViewStyle style);
    ~TableView() override;
    std::string className() const override { return "TableView"; }

    TableViewStyle style() const { return m_style; }
    std::weak_ptr<TableViewDataSource> dataSource() const { return m_dataSource; }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::weak_ptr<TableViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(double height) { m_estimatedRowHeight = height; }
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);
    std::shared_ptr<View> tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(const std::shared_ptr<View>& view);
    std::optional<Color> separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(std::optional<Color> color) { m_separatorColor = color; }
    EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(EdgeInsets insets) { m_separatorInset = insets; }
    std::optional<Color> sectionIndexColor() const { return m_sectionIndexColor; }
    void setSectionIndexColor(std::optional<Color> color) { m_sectionIndexColor = color; }
    std::optional<Color> sectionIndexBackgroundColor() const { return m_sectionIndexBackgroundColor; }
    void setSectionIndexBackgroundColor(std::optional<Color> color) { m_sectionIndexBackgroundColor = color; }

    // Data.
    void reloadData();
    long numberOfSections() const;
    long numberOfRowsInSection(long section) const;
    // Cell reuse: a registered class (factory) makes a new cell when the pool has none.
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;
    void registerCellFactory(const std::string& reuseIdentifier, CellFactory factory);
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier);
    // The cell shown for a row, if the row is visible.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::shared_ptr<View> headerViewForSection(long section) const;
    std::shared_ptr<View> footerViewForSection(long section) const;
    Rect rectForSection(long section) const;
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    Rect rectForHeaderInSection(long section) const;
    Rect rectForFooterInSection(long section) const;
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // Selection.
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool value) { m_allowsSelection = value; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool value) { m_allowsMultipleSelection = value; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool value) { m_allowsSelectionDuringEditing = value; }
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // Programmatic selection: no delegate callbacks.
    void selectRowAtIndexPath(
        const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    // What a tap on the row does: highlight, will-select, select, did-select (and deselect of the old one).
    void userSelectRowAtIndexPath(const IndexPath& indexPath);

    // Editing.
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated);
    // What the delete (or insert) control of a row does while editing: commit through the data source.
    void userCommitEditingStyleForRowAtIndexPath(TableViewCellEditingStyle style, const IndexPath& indexPath);
    // What a swipe to the left across a row does, when the row may be edited: shows the delegate's swipe actions
    // for it, or else its delete confirmation button when its editing style is delete. Showing one row's
    // buttons hides another's; a tap elsewhere in the table, a change of editing, a reload or the row leaving
    // the screen hides them. Tapping the confirmation hides it and commits the delete through the data source;
    // tapping an action hides the buttons and runs its handler with the row.
    void showDeleteConfirmationForRowAtIndexPath(const IndexPath& indexPath, bool animated = true);
    void hideDeleteConfirmation(bool animated = true);
    std::optional<IndexPath> indexPathForDeleteConfirmation() const;
    // What dragging a row's reorder control does: asks the delegate for the target and tells the data source.
    void userMoveRowAtIndexPathToIndexPath(const IndexPath& from, const IndexPath& to);

    // Batch updates. Outside a begin/end pair each call is its own batch.
    void beginUpdates();
    void endUpdates();
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});
    void insertSections(const std::set<long>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::set<long>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::set<long>& sections, TableViewRowAnimation animation);
    void moveSection(long section, long newSection);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void moveRowAtIndexPathToIndexPath(const IndexPath& from, const IndexPath& to);
    // Batches that were inconsistent with the data source and fell back to a full reload.
    size_t inconsistentUpdateCount() const { return m_inconsistentUpdates; }

    void layoutSubviews() override;
    void applyAppearance(const AppearanceSettings& settings) override;
    void setFrame(const Rect& frame) override;
    void writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const override;
    std::shared_ptr<View> hitTest(Point point) override;
    void touchesBegan(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    // A finger that moves this far to the left, mostly sideways, swipes the row it started on.
    static constexpr double kSwipeDistance = 30;

protected:
    void contentOffsetDidChange() override;

private:
    // Puts the cell of a row in or out of edit mode with the delegate's editing style and indentation.
    void applyEditing(TableViewCell& cell, const IndexPath& indexPath, bool animated);
    struct SectionInfo {
        long rows = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        std::optional<std::string> headerTitle;
        std::optional<std::string> footerTitle;
        std::vector<double> rowHeights;
        double top = 0; // y of the header
        double height = 0;
    };
    struct Update {
        enum class Kind {
            InsertSection,
            DeleteSection,
            ReloadSection,
            InsertRow,
            DeleteRow,
            ReloadRow,
            MoveRow,
            MoveSection
        };
        Kind kind;
        long section = 0;
        IndexPath indexPath;
        IndexPath target;
    };

    void setUp();
    void ensureData() const;
    void computeGeometry();
    double defaultHeaderHeight(long section, const SectionInfo& info) const;
    double defaultFooterHeight(long section, const SectionInfo& info) const;
    void layoutVisibleCells();
    void enqueueCell(const std::shared_ptr<TableViewCell>& cell);
    void removeAllShownViews();
    void removeHeadersAndFooters();
    void applyUpdates();
    // After a batch: visible cells and the selection move with their rows; the rest is laid out anew.
    void moveCellsAndSelection(const std::map<IndexPath, IndexPath>& oldToNew);
    void queueUpdate(Update update);
    void queueSectionUpdates(Update::Kind kind, const std::set<long>& sections);
    void queueRowUpdates(Update::Kind kind, const std::vector<IndexPath>& indexPaths);
    std::shared_ptr<View> makeHeaderFooterView(long section, bool header);
    void selectCellsForSelection();

    TableViewStyle m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    static constexpr double kStandardRowHeight = 44;
    double m_rowHeight = kStandardRowHeight;
    double m_estimatedRowHeight = 0;
    double m_sectionHeaderHeight;
    double m_sectionFooterHeight;
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;
    std::shared_ptr<View> m_backgroundView;
    std::optional<Color> m_separatorColor;
    EdgeInsets m_separatorInset { 0, 15, 0, 0 };
    std::optional<Color> m_sectionIndexColor;
    std::optional<Color> m_sectionIndexBackgroundColor;
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    bool m_allowsSelectionDuringEditing = false;
    bool m_editing = false;

    mutable bool m_dataValid = false;
    mutable std::vector<SectionInfo> m_sections;
    double m_sectionsTop = 0;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visibleCells;
    std::map<long, std::shared_ptr<View>> m_visibleHeaders;
    std::map<long, std::shared_ptr<View>> m_visibleFooters;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reusePool;
    std::map<std::string, CellFactory> m_cellFactories;
    std::set<IndexPath> m_selected;
    std::weak_ptr<TableViewCell> m_deleteConfirmationCell;
    std::optional<Point> m_touchStart;
    int m_updateDepth = 0;
    std::vector<Update> m_pendingUpdates;
    size_t m_inconsistentUpdates = 0;
    bool m_inLayout = false;
};

using TableViewPtr = std::shared_ptr<TableView>;

}
