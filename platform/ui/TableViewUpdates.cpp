/*
 * Turns a batch of row and section changes into a mapping from old index paths to new ones, then
 * carries cells and selection across it. Changes queue up while the update depth is above zero,
 * and the outermost endUpdates applies them. The plan is worked out from the old row counts alone
 * and then compared with what the data source reports. If either step finds a problem, the table
 * logs it and reloads completely, so the data source must already hold the new rows when the batch
 * closes.
 */
#include "platform/ui/TableView.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Batch updates: the calls of a batch are collected, checked against the rows the table showed and the rows
// the data source now reports, and applied in one step, so cells and the selection follow their rows.

namespace vyra {

namespace {

// The plan of one batch: what it asks for, then the new layout it makes of the old rows.
class UpdatePlan {
public:
    // Takes one count for each old section. Deletes, reloads and the source of a move name old
    // indexes; inserts and the destination of a move name new ones. The recording methods only
    // collect, and build() does the placing.
    explicit UpdatePlan(std::vector<long> oldRowCounts)
        : m_oldRows(std::move(oldRowCounts))
    {
    }

    void deleteSection(long section)
    {
        if (!hasOldSection(section))
            fail("deleting section " + std::to_string(section) + " that does not exist");
        m_deletedSections.insert(section);
    }
    void reloadSection(long section)
    {
        if (!hasOldSection(section))
            fail("reloading section " + std::to_string(section) + " that does not exist");
        m_reloadedSections.insert(section);
    }
    void insertSection(long section) { m_insertedSections.insert(section); }
    void moveSection(long from, long to) { m_sectionMoves[from] = to; }
    void deleteRow(const IndexPath& path)
    {
        checkOldRow(path);
        m_deletedRows.insert(path);
    }
    void reloadRow(const IndexPath& path)
    {
        checkOldRow(path);
        m_reloadedRows.insert(path);
    }
    void insertRow(const IndexPath& path) { m_insertedRows.insert(path); }
    void moveRow(const IndexPath& from, const IndexPath& to)
    {
        // Kept twice: the pair says where the row arrives, and the set lets survivingRows leave it
        // out of its old section.
        m_rowMoves.push_back({ from, to });
        m_movedFrom.insert(from);
    }

    // Builds the new layout; answers what is wrong with the batch, empty when nothing is.
    std::string build()
    {
        // A problem noted while recording stops the placing, and one found in the sections stops
        // the rows, whose indexes depend on the finished section list.
        if (m_problem.empty())
            placeSections();
        if (m_problem.empty())
            placeRows();
        return m_problem;
    }

    // The number of rows of each new section; none for a section whose rows the data source alone decides
    // (inserted or reloaded).
    std::vector<std::optional<long>> rowCounts() const
    {
        std::vector<std::optional<long>> counts;
        for (const auto& slots : m_layout)
            counts.push_back(slots ? std::optional<long>(static_cast<long>(slots->size())) : std::nullopt);
        return counts;
    }

    // Where each old row that survives the batch ends up.
    std::map<IndexPath, IndexPath> oldToNew() const
    {
        std::map<IndexPath, IndexPath> moves;
        for (size_t s = 0; s < m_layout.size(); ++s) {
            // Inserted and reloaded sections have no slots, so none of their rows appear in the
            // map and the caller treats old rows there as gone.
            if (!m_layout[s])
                continue;
            for (size_t r = 0; r < m_layout[s]->size(); ++r) {
                if (auto old = (*m_layout[s])[r])
                    moves[*old] = { static_cast<long>(s), static_cast<long>(r) };
            }
        }
        return moves;
    }

private:
    // A row of the new layout: the old row it shows, or none for an inserted or reloaded row.
    using Slot = std::optional<IndexPath>;
    // A section of the new layout: its rows, or none for an inserted or reloaded section.
    using SectionSlots = std::optional<std::vector<Slot>>;

    long oldCount() const { return static_cast<long>(m_oldRows.size()); }
    bool hasOldSection(long section) const { return section >= 0 && section < oldCount(); }
    // Nothing is thrown and recording goes on; a later problem replaces an earlier one, and
    // build() returns the one that stands.
    void fail(std::string problem) { m_problem = std::move(problem); }
    void checkOldRow(const IndexPath& path)
    {
        // The section is tested first, because the row test indexes m_oldRows with it.
        if (!hasOldSection(path.section) || path.row < 0 || path.row >= m_oldRows[static_cast<size_t>(path.section)])
            fail("changing row " + std::to_string(path.row) + " of section " + std::to_string(path.section)
                + " that does not exist");
    }

    // The rows an old section keeps: all but the deleted and the moved-out ones; reloaded rows lose their past.
    SectionSlots survivingRows(long section) const
    {
        // Reloading the section outweighs changes to single rows in it: its whole content comes
        // from the data source.
        if (m_reloadedSections.count(section))
            return std::nullopt;
        std::vector<Slot> rows;
        for (long r = 0; r < m_oldRows[static_cast<size_t>(section)]; ++r) {
            IndexPath path { section, r };
            if (m_deletedRows.count(path) || m_movedFrom.count(path))
                continue;
            // A reloaded row keeps its place but not its identity. In a section of 4 rows with row
            // 1 deleted and row 2 reloaded, the slots are old 0, empty, old 3: the count is 3, and
            // old row 3 becomes row 2.
            rows.push_back(m_reloadedRows.count(path) ? Slot() : Slot(path));
        }
        return rows;
    }

    // Surviving old sections in order, then inserted and moved sections at their new indexes, lowest first.
    void placeSections()
    {
        std::vector<std::pair<long, SectionSlots>> moved;
        for (long s = 0; s < oldCount(); ++s) {
            if (m_deletedSections.count(s))
                continue;
            // A moved section takes its surviving rows along, so row changes inside it still
            // apply. A section both deleted and moved counts as deleted, since that test comes
            // first.
            if (auto move = m_sectionMoves.find(s); move != m_sectionMoves.end())
                moved.push_back({ move->second, survivingRows(s) });
            else
                m_layout.push_back(survivingRows(s));
        }
        std::vector<std::pair<long, SectionSlots>> placed;
        for (long s : m_insertedSections)
            placed.push_back({ s, std::nullopt });
        for (auto& section : moved)
            placed.push_back(std::move(section));
        // Lowest first makes each index final when it is used, as all places before it are filled.
        // With sections A, B, C, deleting 0 and inserting at 0 and 2 goes from B, C to new, B, C
        // and then to new, B, new, C. A stable sort keeps the order of entries that share an
        // index.
        std::stable_sort(placed.begin(), placed.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& [s, slots] : placed) {
            // An index equal to the current size appends; anything higher would leave a hole.
            if (s < 0 || s > static_cast<long>(m_layout.size()))
                return fail("inserting section " + std::to_string(s) + " beyond the end");
            m_layout.insert(m_layout.begin() + s, std::move(slots));
        }
    }

    // Inserted and moved-in rows at their new index paths, lowest first.
    void placeRows()
    {
        std::vector<std::pair<IndexPath, Slot>> arriving;
        for (const auto& path : m_insertedRows)
            arriving.push_back({ path, std::nullopt });
        // The slot keeps the old path, which is how oldToNew later finds the row. This holds even
        // when its old section was deleted, so a row can be moved out of a section that goes away.
        for (const auto& [from, to] : m_rowMoves)
            arriving.push_back({ to, from });
        std::stable_sort(arriving.begin(), arriving.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& [path, old] : arriving) {
            bool sectionExists = path.section >= 0 && path.section < static_cast<long>(m_layout.size());
            if (sectionExists && !m_layout[static_cast<size_t>(path.section)])
                continue; // rows of an inserted section come from the data source
            if (!sectionExists)
                return fail("inserting row " + std::to_string(path.row) + " into section "
                    + std::to_string(path.section) + " that does not exist");
            auto& rows = *m_layout[static_cast<size_t>(path.section)];
            // The limit is the size after removals and earlier arrivals. In a section of 3 rows
            // with one deleted, inserting at row 2 appends, while row 3 is refused.
            if (path.row < 0 || path.row > static_cast<long>(rows.size()))
                return fail("inserting row " + std::to_string(path.row) + " beyond the end of section "
                    + std::to_string(path.section));
            rows.insert(rows.begin() + path.row, old);
        }
    }

    std::vector<long> m_oldRows;
    std::string m_problem;
    std::set<long> m_deletedSections, m_reloadedSections, m_insertedSections;
    std::set<IndexPath> m_deletedRows, m_reloadedRows, m_movedFrom, m_insertedRows;
    std::map<long, long> m_sectionMoves; // old -> new
    std::vector<std::pair<IndexPath, IndexPath>> m_rowMoves;
    std::vector<SectionSlots> m_layout;
};

// What the data source reports against what the batch makes of the old rows; empty when they agree.
std::string mismatchWithDataSource(
    TableViewDataSource& dataSource, TableView& table, const std::vector<std::optional<long>>& rowCounts)
{
    // A negative answer counts as zero, here and for the rows below.
    long sections = std::max<long>(0, dataSource.numberOfSectionsInTableView(table));
    if (sections != static_cast<long>(rowCounts.size()))
        return "the data source has " + std::to_string(sections) + " sections, the updates give "
            + std::to_string(rowCounts.size());
    for (long s = 0; s < sections; ++s) {
        auto expected = rowCounts[static_cast<size_t>(s)];
        // The updates make no claim about the rows of an inserted or reloaded section, so there is
        // nothing to compare.
        if (!expected)
            continue;
        long rows = std::max<long>(0, dataSource.tableViewNumberOfRowsInSection(table, s));
        if (rows != *expected)
            return "section " + std::to_string(s) + " has " + std::to_string(rows)
                + " rows in the data source, the updates give " + std::to_string(*expected);
    }
    return {};
}

}

void TableView::beginUpdates()
{
    // Settles the rows the batch starts from before any change is queued; applyUpdates later takes
    // its old counts from them.
    ensureData();
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // An endUpdates without a matching beginUpdates is ignored, so the depth does not drop below
    // zero.
    if (m_updateDepth == 0)
        return;
    // With two nested batches the inner end takes the depth from 2 to 1 and applies nothing; the
    // outer end takes it to 0 and applies both together.
    if (--m_updateDepth == 0)
        applyUpdates();
}

void TableView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion)
{
    beginUpdates();
    // A null block still opens and closes a batch, which outside another batch with nothing queued
    // measures the rows again.
    if (updates)
        updates();
    endUpdates();
    if (completion)
        View::animate(kTransitionDuration, {}, std::move(completion));
}

void TableView::queueUpdate(Update update)
{
    // Read before beginUpdates raises the depth, so the method closes only a batch it opened
    // itself. A lone change is thus applied before the call returns.
    bool standalone = m_updateDepth == 0;
    if (standalone)
        beginUpdates();
    m_pendingUpdates.push_back(update);
    if (standalone)
        endUpdates();
}

void TableView::queueSectionUpdates(Update::Kind kind, const std::set<long>& sections)
{
    ensureData();
    for (long s : sections)
        queueUpdate({ kind, s, {}, {} });
}

// Rows named in one call outside a batch form one batch.
void TableView::queueRowUpdates(Update::Kind kind, const std::vector<IndexPath>& indexPaths)
{
    ensureData();
    // An empty list opens no batch, as closing one would measure all rows again for nothing.
    bool standalone = m_updateDepth == 0 && !indexPaths.empty();
    if (standalone)
        beginUpdates();
    for (auto& p : indexPaths)
        m_pendingUpdates.push_back({ kind, 0, p, {} });
    if (standalone)
        endUpdates();
}

void TableView::insertSections(const std::set<long>& sections, TableViewRowAnimation)
{
    queueSectionUpdates(Update::Kind::InsertSection, sections);
}

void TableView::deleteSections(const std::set<long>& sections, TableViewRowAnimation)
{
    queueSectionUpdates(Update::Kind::DeleteSection, sections);
}

void TableView::reloadSections(const std::set<long>& sections, TableViewRowAnimation)
{
    queueSectionUpdates(Update::Kind::ReloadSection, sections);
}

void TableView::moveSection(long section, long newSection)
{
    ensureData();
    // The new section index travels in the target path; its row of 0 is not read.
    queueUpdate({ Update::Kind::MoveSection, section, {}, { newSection, 0 } });
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    queueRowUpdates(Update::Kind::InsertRow, indexPaths);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    queueRowUpdates(Update::Kind::DeleteRow, indexPaths);
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    queueRowUpdates(Update::Kind::ReloadRow, indexPaths);
}

void TableView::moveRowAtIndexPathToIndexPath(const IndexPath& from, const IndexPath& to)
{
    ensureData();
    queueUpdate({ Update::Kind::MoveRow, 0, from, to });
}

void TableView::applyUpdates()
{
    // The queue is emptied before any callback can run, so a batch started from one does not pick
    // up these changes again.
    auto updates = std::move(m_pendingUpdates);
    m_pendingUpdates.clear();
    if (updates.empty()) {
        // An empty batch still measures the rows again, so a row whose content grew takes its new height.
        if (m_dataValid) {
            computeGeometry();
            layoutVisibleCells();
        }
        return;
    }
    // With nobody to check the batch against, the table reloads instead.
    auto dataSource = m_dataSource.lock();
    if (!dataSource) {
        reloadData();
        return;
    }
    // The data source and delegate are called below and could release the table, so it holds on to
    // itself until the end.
    auto keep = shared_from_this();

    std::vector<long> oldRows;
    // The sections still describe the rows from before the batch; these counts must be taken
    // before reloadData or moveCellsAndSelection replaces them.
    for (const auto& section : m_sections)
        oldRows.push_back(section.rows);
    UpdatePlan plan(std::move(oldRows));
    // Deletes and inserts may come in either order: deleting row 0 and inserting row 0 replaces
    // the first row whichever is called first.
    for (const auto& u : updates) {
        switch (u.kind) {
        case Update::Kind::DeleteSection:
            plan.deleteSection(u.section);
            break;
        case Update::Kind::ReloadSection:
            plan.reloadSection(u.section);
            break;
        case Update::Kind::InsertSection:
            plan.insertSection(u.section);
            break;
        case Update::Kind::MoveSection:
            plan.moveSection(u.section, u.target.section);
            break;
        case Update::Kind::DeleteRow:
            plan.deleteRow(u.indexPath);
            break;
        case Update::Kind::ReloadRow:
            plan.reloadRow(u.indexPath);
            break;
        case Update::Kind::InsertRow:
            plan.insertRow(u.indexPath);
            break;
        case Update::Kind::MoveRow:
            plan.moveRow(u.indexPath, u.target);
            break;
        }
    }
    std::string problem = plan.build();
    // The data source is asked only after the plan holds together, because a failed build leaves
    // the layout half placed and its counts meaningless.
    if (problem.empty())
        problem = mismatchWithDataSource(*dataSource, *this, plan.rowCounts());
    if (!problem.empty()) {
        ++m_inconsistentUpdates;
        SystemConsoleLog::logf(
            LogLevel::Error, "ui", "Invalid table update (%s); reloading the whole table", problem.c_str());
        reloadData();
        return;
    }
    moveCellsAndSelection(plan.oldToNew());
}

void TableView::moveCellsAndSelection(const std::map<IndexPath, IndexPath>& oldToNew)
{
    std::map<IndexPath, std::shared_ptr<TableViewCell>> cells;
    auto delegate = m_delegate.lock();
    for (auto& [path, cell] : m_visibleCells) {
        // A surviving row keeps its very cell under the new path, without asking the data source
        // for another.
        if (auto it = oldToNew.find(path); it != oldToNew.end()) {
            cells[it->second] = cell;
            continue;
        }
        // The delegate hears the old path, the one the cell was shown under, and hears it before
        // the cell enters the reuse pool.
        if (delegate)
            delegate->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, path);
        enqueueCell(cell);
    }
    m_visibleCells = std::move(cells);
    std::set<IndexPath> selected;
    for (auto& path : m_selected) {
        // Selected rows that were deleted or reloaded have no entry and drop out of the selection.
        if (auto it = oldToNew.find(path); it != oldToNew.end())
            selected.insert(it->second);
    }
    m_selected = std::move(selected);
    removeHeadersAndFooters();
    // The order matters from here: the sections are rebuilt from the data source first, then the
    // offset is clamped in case the content became shorter, and the cells are laid out last, at
    // the final scroll position.
    m_dataValid = false;
    ensureData();
    setContentOffset(clampedContentOffset(contentOffset()));
    layoutVisibleCells();
}

}
