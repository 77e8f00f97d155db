/*
 * Shows sections of rows in a scroll view while keeping cells only for the rows that are on
 * screen. Counts, titles and heights are read from the data source and delegate into m_sections, a
 * cache that setters mark stale through m_dataValid and that is rebuilt when next needed. Each
 * layout or scroll step compares this geometry with the bounds, asks for the missing cells and
 * puts those that scrolled away into a pool by reuse identifier. Touches are mapped back to rows
 * through the same geometry and end in a selection or a delete confirmation. Selection is stored
 * by index path, not in the cells, so it survives cells being recycled.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Appearance.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vyra {

namespace {

// The view of a section's title header or footer.
class SectionTextView : public View {
public:
    // Style and kind are fixed here: grouped headers are upper-cased and small, and only the plain
    // style has a background of its own.
    SectionTextView(std::string text, bool header, TableViewStyle style)
        : m_header(header)
    {
        // The title takes no touches itself, so it does not stand between the finger and the
        // table.
        setUserInteractionEnabled(false);
        setOpaque(false);
        m_label = std::make_shared<Label>();
        m_label->setText(style == TableViewStyle::Grouped && header ? upper(text) : text);
        m_label->setFont(Font::systemFont(header ? (style == TableViewStyle::Grouped ? 13 : 15) : 13));
        m_label->setTextColor(style == TableViewStyle::Grouped ? Color::rgb255(109, 109, 114) : Color::black());
        m_label->setNumberOfLines(0);
        addSubview(m_label);
        if (style == TableViewStyle::Plain)
            setBackgroundColor(Color::white(0.97));
    }
    std::string className() const override { return m_header ? "TableViewHeader" : "TableViewFooter"; }
    void layoutSubviews() override
    {
        Rect b = bounds();
        Size s = m_label->sizeThatFits({ std::max(0.0, b.width() - 30), 0 });
        // A header's text rests 7 points above the bottom edge, near its rows, while a footer's
        // starts 7 points below the top. In a header 44 high with text 16 high, the label starts
        // at 21.
        double y = m_header ? b.height() - s.height - 7 : 7;
        m_label->setFrame({ 15, std::max(0.0, y), std::max(0.0, b.width() - 30), s.height });
    }
    std::string screenTextLine() const override
    {
        return std::string(m_header ? "Header " : "Footer ") + ScreenTextWriter::quoted(m_label->text());
    }
    bool screenTextIncludesSubviews() const override { return false; }
    // Measures with a throwaway label, because heights are needed before a view exists. The font
    // choice and the 30 points of side margin must match the constructor and layoutSubviews; the
    // 14 added are the 7 points above and below the text.
    static double heightForText(const std::string& text, double width, bool header, TableViewStyle style)
    {
        Label probe;
        probe.setFont(Font::systemFont(header ? (style == TableViewStyle::Grouped ? 13 : 15) : 13));
        probe.setNumberOfLines(0);
        probe.setText(text);
        return std::ceil(probe.sizeThatFits({ std::max(1.0, width - 30), 0 }).height) + 14;
    }

private:
    // Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through intact.
    static std::string upper(std::string s)
    {
        for (auto& c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return s;
    }
    std::shared_ptr<Label> m_label;
    bool m_header;
};

}

TableView::TableView(TableViewStyle style)
    : TableView(Rect {}, style)
{
}

// The section heights depend on the style and are used where the delegate gives no height of its
// own.
TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame)
    , m_style(style)
    , m_sectionHeaderHeight(style == TableViewStyle::Grouped ? 35 : 28)
    , m_sectionFooterHeight(style == TableViewStyle::Grouped ? 17 : 28)
{
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb255(239, 239, 244) : Color::whiteColor());
    setAlwaysBounceVertical(true);
}

TableView::~TableView() = default;

// Only marks the geometry stale; the new source is first asked for its counts when something needs
// them. Cells already on screen stay until reloadData or until they scroll away.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    m_dataValid = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    // The same object also serves as the scroll delegate, so the pointer is copied here and passed
    // on below.
    m_delegate = delegate;
    setScrollDelegate(delegate);
    m_dataValid = false;
    setNeedsLayout();
}

// A negative height means automatic, and computeGeometry then falls back to the estimate or the
// standard height.
void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    m_dataValid = false;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = height;
    m_dataValid = false;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = height;
    m_dataValid = false;
    setNeedsLayout();
}

// The view keeps its own height and is stretched to the table's width in computeGeometry. The old
// view is removed before the new one is added, so passing the same view again leaves it attached.
void TableView::setTableHeaderView(const std::shared_ptr<View>& view)
{
    if (m_tableHeaderView)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = view;
    if (view)
        addSubview(view);
    m_dataValid = false;
    setNeedsLayout();
}

void TableView::setTableFooterView(const std::shared_ptr<View>& view)
{
    if (m_tableFooterView)
        m_tableFooterView->removeFromSuperview();
    // Its position is not known yet: computeGeometry puts it below the last section.
    m_tableFooterView = view;
    if (view)
        addSubview(view);
    m_dataValid = false;
    setNeedsLayout();
}

void TableView::setBackgroundView(const std::shared_ptr<View>& view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = view;
    // Must lie at index 0, since layoutVisibleCells inserts cells at index 1 when there is a
    // background. It takes no part in the heights, so the geometry stays valid.
    if (view)
        insertSubviewAtIndex(view, 0);
    setNeedsLayout();
}

// A grouped table gives even untitled sections a gap: 35 above the first one by default, then 17
// of footer plus 17 of header between two sections. A grouped title can enlarge its header: text
// 16 high needs 30 with padding, and 14 more make 44, which beats 35. Plain sections without a
// title get no header.
double TableView::defaultHeaderHeight(long section, const SectionInfo& info) const
{
    if (info.headerTitle)
        return m_style == TableViewStyle::Grouped ? std::max(m_sectionHeaderHeight,
                   SectionTextView::heightForText(*info.headerTitle, bounds().width(), true, m_style) + 14)
                                                  : m_sectionHeaderHeight;
    if (m_style == TableViewStyle::Grouped)
        return section == 0 ? m_sectionHeaderHeight : m_sectionFooterHeight;
    return 0;
}

double TableView::defaultFooterHeight(long, const SectionInfo& info) const
{
    if (info.footerTitle)
        return SectionTextView::heightForText(*info.footerTitle, bounds().width(), false, m_style);
    return m_style == TableViewStyle::Grouped ? m_sectionFooterHeight : 0;
}

// Lets the const getters fill the cache on first use, so callers need not care whether a setter
// has just invalidated it.
void TableView::ensureData() const
{
    if (m_dataValid)
        return;
    const_cast<TableView*>(this)->computeGeometry();
}

// Stacks everything from the top down, with y as the running edge. In a plain table with a row
// height of 50 and no delegate, a titled section of three rows takes 28 + 150 = 178 points, so the
// next section starts at 178.
void TableView::computeGeometry()
{
    // Set before any callback runs: a data source or delegate that asks the table for its counts
    // would otherwise start this computation again without end. During the pass such a call sees
    // only the sections finished so far.
    m_dataValid = true;
    auto dataSource = m_dataSource.lock();
    auto delegate = m_delegate.lock();
    m_sections.clear();
    // Without a data source the count is 0, so the loop below never touches the null pointer.
    // Negative counts are treated as 0.
    long count = dataSource ? std::max<long>(0, dataSource->numberOfSectionsInTableView(*this)) : 0;
    double y = 0;
    if (m_tableHeaderView) {
        m_tableHeaderView->setFrame({ 0, 0, bounds().width(), m_tableHeaderView->bounds().height() });
        y = m_tableHeaderView->bounds().height();
    }
    m_sectionsTop = y;
    for (long s = 0; s < count; ++s) {
        SectionInfo info;
        info.rows = std::max<long>(0, dataSource->tableViewNumberOfRowsInSection(*this, s));
        info.headerTitle = dataSource->tableViewTitleForHeaderInSection(*this, s);
        info.footerTitle = dataSource->tableViewTitleForFooterInSection(*this, s);
        double header = delegate ? delegate->tableViewHeightForHeaderInSection(*this, s) : kTableViewAutomaticDimension;
        // Zero is a real answer that hides the header; only a negative height asks for the
        // default. Titles must be read before this, as the default depends on them.
        info.headerHeight = header >= 0 ? header : defaultHeaderHeight(s, info);
        double footer = delegate ? delegate->tableViewHeightForFooterInSection(*this, s) : kTableViewAutomaticDimension;
        info.footerHeight = footer >= 0 ? footer : defaultFooterHeight(s, info);
        info.top = y;
        double h = info.headerHeight;
        for (long r = 0; r < info.rows; ++r) {
            double rh
                = delegate ? delegate->tableViewHeightForRowAtIndexPath(*this, { s, r }) : kTableViewAutomaticDimension;
            // Rows of automatic height take the estimate (else the standard height): a negative height would
            // leave them undrawn.
            if (rh < 0)
                rh = m_rowHeight >= 0          ? m_rowHeight
                    : m_estimatedRowHeight > 0 ? m_estimatedRowHeight
                                               : kStandardRowHeight;
            info.rowHeights.push_back(rh);
            h += rh;
        }
        h += info.footerHeight;
        info.height = h;
        y += h;
        m_sections.push_back(std::move(info));
    }
    if (m_tableFooterView) {
        m_tableFooterView->setFrame({ 0, y, bounds().width(), m_tableFooterView->bounds().height() });
        y += m_tableFooterView->bounds().height();
    }
    // The width stored here is what layoutSubviews later compares with the bounds to notice a
    // resize.
    setContentSize({ bounds().width(), y });
}

long TableView::numberOfSections() const
{
    ensureData();
    return static_cast<long>(m_sections.size());
}

long TableView::numberOfRowsInSection(long section) const
{
    ensureData();
    if (section < 0 || section >= static_cast<long>(m_sections.size()))
        return 0;
    return m_sections[static_cast<size_t>(section)].rows;
}

// An unknown section gives an empty rectangle rather than an error.
Rect TableView::rectForSection(long section) const
{
    ensureData();
    if (section < 0 || section >= static_cast<long>(m_sections.size()))
        return {};
    auto& info = m_sections[static_cast<size_t>(section)];
    return { 0, info.top, bounds().width(), info.height };
}

Rect TableView::rectForHeaderInSection(long section) const
{
    Rect r = rectForSection(section);
    if (r.isEmpty() && r.height() == 0 && numberOfSections() <= section)
        return {};
    return { 0, r.y(), bounds().width(), m_sections[static_cast<size_t>(section)].headerHeight };
}

Rect TableView::rectForFooterInSection(long section) const
{
    Rect r = rectForSection(section);
    if (section < 0 || section >= numberOfSections())
        return {};
    double h = m_sections[static_cast<size_t>(section)].footerHeight;
    // Measured back from the section's bottom edge: a section from 100 to 300 with a footer of 17
    // has it at 283.
    return { 0, r.maxY() - h, bounds().width(), h };
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) const
{
    ensureData();
    if (indexPath.section < 0 || indexPath.section >= static_cast<long>(m_sections.size()))
        return {};
    auto& info = m_sections[static_cast<size_t>(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= info.rows)
        return {};
    // Row positions are not stored, so the heights above are summed on each call. With a header of
    // 28 and rows of 50 in a section at 0, row 2 starts at 128.
    double y = info.top + info.headerHeight;
    for (long r = 0; r < indexPath.row; ++r)
        y += info.rowHeights[static_cast<size_t>(r)];
    return { 0, y, bounds().width(), info.rowHeights[static_cast<size_t>(indexPath.row)] };
}

// Looks at y alone. A point on a header or footer matches no row and gives nullopt.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const
{
    ensureData();
    for (size_t s = 0; s < m_sections.size(); ++s) {
        auto& info = m_sections[s];
        double y = info.top + info.headerHeight;
        if (point.y < info.top || point.y >= info.top + info.height)
            continue;
        for (long r = 0; r < info.rows; ++r) {
            double h = info.rowHeights[static_cast<size_t>(r)];
            // The range is half open, so a shared edge belongs to the lower row: with rows
            // starting at 28 and 50 high, y = 78 is row 1.
            if (point.y >= y && point.y < y + h)
                return IndexPath { static_cast<long>(s), r };
            y += h;
        }
    }
    return std::nullopt;
}

void TableView::registerCellFactory(const std::string& reuseIdentifier, CellFactory factory)
{
    m_cellFactories[reuseIdentifier] = std::move(factory);
}

// Prefers the most recently pooled cell and falls back to the registered factory; null means
// neither exists and the caller must create the cell. Only pooled cells go through
// prepareForReuse.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier)
{
    auto& pool = m_reusePool[reuseIdentifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    if (auto it = m_cellFactories.find(reuseIdentifier); it != m_cellFactories.end())
        return it->second(reuseIdentifier);
    return nullptr;
}

void TableView::enqueueCell(const std::shared_ptr<TableViewCell>& cell)
{
    // A pooled cell must not come back for another row with its delete button open. The weak
    // reference is dropped too, or the next tap would be spent on closing a confirmation that is
    // gone.
    if (cell->showingDeleteConfirmation())
        cell->setShowingDeleteConfirmation(false, false);
    if (m_deleteConfirmationCell.lock() == cell)
        m_deleteConfirmationCell.reset();
    cell->removeFromSuperview();
    // A cell without an identifier could never be asked for again, so the table just lets go of
    // it.
    if (!cell->reuseIdentifier().empty())
        m_reusePool[cell->reuseIdentifier()].push_back(cell);
}

// Knows only the cells now on screen; a row that is scrolled away gives null even though it
// exists.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const
{
    auto it = m_visibleCells.find(indexPath);
    return it == m_visibleCells.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    // Compares addresses, so a pooled cell or one of another table is not found.
    for (auto& [path, c] : m_visibleCells)
        if (c.get() == &cell)
            return path;
    return std::nullopt;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [path, cell] : m_visibleCells)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> paths;
    for (auto& [path, cell] : m_visibleCells)
        paths.push_back(path);
    return paths;
}

std::shared_ptr<View> TableView::headerViewForSection(long section) const
{
    auto it = m_visibleHeaders.find(section);
    return it == m_visibleHeaders.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(long section) const
{
    auto it = m_visibleFooters.find(section);
    return it == m_visibleFooters.end() ? nullptr : it->second;
}

void TableView::removeAllShownViews()
{
    auto delegate = m_delegate.lock();
    for (auto& [path, cell] : m_visibleCells) {
        // The delegate hears of it while the cell is still in the table, before enqueueCell
        // detaches it.
        if (delegate)
            delegate->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, path);
        enqueueCell(cell);
    }
    m_visibleCells.clear();
    removeHeadersAndFooters();
}

void TableView::removeHeadersAndFooters()
{
    for (auto& [s, v] : m_visibleHeaders)
        v->removeFromSuperview();
    for (auto& [s, v] : m_visibleFooters)
        v->removeFromSuperview();
    m_visibleHeaders.clear();
    m_visibleFooters.clear();
}

void TableView::reloadData()
{
    // The old cells are pooled first, so the layout below can already reuse them, and their
    // end-of-display calls still carry the old paths.
    removeAllShownViews();
    m_selected.clear();
    m_dataValid = false;
    ensureData();
    // Laid out at once instead of at the next layout pass, so cellForRowAtIndexPath finds the new
    // cells as soon as this returns.
    layoutVisibleCells();
    setNeedsLayout();
}

// A view from the delegate wins over a title. Null is a normal result, for instance for an
// untitled grouped section, whose space then stays blank. The section must exist in m_sections.
std::shared_ptr<View> TableView::makeHeaderFooterView(long section, bool header)
{
    auto delegate = m_delegate.lock();
    std::shared_ptr<View> view;
    if (delegate)
        view = header ? delegate->tableViewViewForHeaderInSection(*this, section)
                      : delegate->tableViewViewForFooterInSection(*this, section);
    if (view)
        return view;
    auto& info = m_sections[static_cast<size_t>(section)];
    auto& title = header ? info.headerTitle : info.footerTitle;
    if (!title)
        return nullptr;
    return std::make_shared<SectionTextView>(*title, header, m_style);
}

// Moves the cells that stay visible from m_visibleCells to a new map and makes the missing ones.
// What is left in m_visibleCells afterwards has scrolled away. If rows 0 to 9 were shown and now 2
// to 11 are, rows 10 and 11 are requested, then 0 and 1 go to the pool for a later pass.
void TableView::layoutVisibleCells()
{
    // Callbacks and size changes below can lead back here through contentOffsetDidChange; a nested
    // pass would alter the maps while they are being walked.
    if (m_inLayout)
        return;
    m_inLayout = true;
    ensureData();
    auto dataSource = m_dataSource.lock();
    auto delegate = m_delegate.lock();
    Rect visible = bounds();
    double width = bounds().width();
    if (m_backgroundView)
        m_backgroundView->setFrame(visible);

    std::map<IndexPath, std::shared_ptr<TableViewCell>> shown;
    for (size_t si = 0; si < m_sections.size(); ++si) {
        long s = static_cast<long>(si);
        auto& info = m_sections[si];
        Rect headerRect { 0, info.top, width, info.headerHeight };
        Rect footerRect { 0, info.top + info.height - info.footerHeight, width, info.footerHeight };
        auto place = [&](std::map<long, std::shared_ptr<View>>& map, const Rect& rect, bool header) {
            // A height of 0 means the delegate or the defaults want no view at all.
            bool want = rect.height() > 0 && rect.intersects(visible);
            auto it = map.find(s);
            if (!want) {
                if (it != map.end()) {
                    // Header and footer views are dropped when they leave the screen, not pooled,
                    // and are made anew when they return.
                    it->second->removeFromSuperview();
                    map.erase(it);
                }
                return;
            }
            if (it == map.end()) {
                auto v = makeHeaderFooterView(s, header);
                if (!v)
                    return;
                it = map.emplace(s, v).first;
                addSubview(v);
                if (delegate) {
                    if (header)
                        delegate->tableViewWillDisplayHeaderViewForSection(*this, *v, s);
                    else
                        delegate->tableViewWillDisplayFooterViewForSection(*this, *v, s);
                }
            }
            it->second->setFrame(rect);
        };
        place(m_visibleHeaders, headerRect, true);
        place(m_visibleFooters, footerRect, false);

        double y = info.top + info.headerHeight;
        for (long r = 0; r < info.rows; ++r) {
            double h = info.rowHeights[static_cast<size_t>(r)];
            Rect rowRect { 0, y, width, h };
            y += h;
            if (!rowRect.intersects(visible))
                continue;
            IndexPath path { s, r };
            std::shared_ptr<TableViewCell> cell;
            if (auto it = m_visibleCells.find(path); it != m_visibleCells.end()) {
                cell = it->second;
                // Taken out so that the clean-up loop at the end does not treat this cell as gone.
                m_visibleCells.erase(it);
            } else if (dataSource) {
                cell = dataSource->tableViewCellForRowAtIndexPath(*this, path);
                if (!cell) {
                    SystemConsoleLog::logf(
                        LogLevel::Error, "ui", "The data source gave no cell for row %ld of section %ld", r, s);
                    // A blank cell stands in, so the row keeps its place and the missing cell is
                    // not requested again on every scroll step.
                    cell = std::make_shared<TableViewCell>();
                }
                applyEditing(*cell, path, false);
                // A recycled cell may still carry the state of its former row, so the selection is
                // set from m_selected either way. This precedes the delegate call, which can then
                // adjust the finished cell.
                cell->setSelected(m_selected.count(path) > 0, false);
                if (delegate)
                    delegate->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, path);
            }
            if (!cell)
                continue;
            cell->setFrame(rowRect);
            // Inserted at the back, just above any background view, so headers, footers and other
            // added views stay in front of the cells.
            if (cell->superview().get() != this)
                insertSubviewAtIndex(cell, m_backgroundView ? 1 : 0);
            shown[path] = cell;
        }
    }
    for (auto& [path, cell] : m_visibleCells) {
        if (delegate)
            delegate->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, path);
        enqueueCell(cell);
    }
    m_visibleCells = std::move(shown);
    m_inLayout = false;
}

void TableView::layoutSubviews()
{
    ensureData();
    // Catches a width that changed without going through setFrame. Wrapped title heights and the
    // content width depend on it; the tolerance ignores rounding differences.
    if (std::abs(contentSize().width - bounds().width()) > 0.5)
        computeGeometry();
    layoutVisibleCells();
}

void TableView::setFrame(const Rect& frame)
{
    // Has to be read before the base call, which replaces the old bounds. A change in height alone
    // leaves the geometry valid.
    bool widthChanged = frame.width() != bounds().width();
    ScrollView::setFrame(frame);
    if (widthChanged)
        m_dataValid = false;
}

// Runs within the scroll step itself, so rows entering the screen have their cells without waiting
// for a layout pass.
void TableView::contentOffsetDidChange()
{
    layoutVisibleCells();
}

std::shared_ptr<View> TableView::hitTest(Point point)
{
    return ScrollView::hitTest(point);
}

void TableView::touchesBegan(const TouchList& touches)
{
    m_touchStart.reset();
    if (!touches.empty())
        m_touchStart = touches.front().locationInView(this);
}

void TableView::touchesEnded(const TouchList& touches)
{
    if (touches.empty())
        return;
    // Delegate calls made below may release the last outside reference to the table; this one
    // holds it until the method returns.
    auto keep = shared_from_this();
    // Reading the start also clears it, so it cannot be paired with a later touch.
    auto start = std::exchange(m_touchStart, std::nullopt);
    Point end = touches.front().locationInView(this);
    if (start && !m_editing) {
        double dx = end.x - start->x, dy = end.y - start->y;
        // Only a leftward and fairly flat movement counts: 60 left with 20 down passes, as 60 >
        // 40, but with 35 down it fails against 70. The row is the one where the touch began, and
        // the gesture never turns into a selection.
        if (dx <= -kSwipeDistance && std::abs(dx) > 2 * std::abs(dy)) {
            if (auto path = indexPathForRowAtPoint(*start))
                showDeleteConfirmationForRowAtIndexPath(*path);
            return;
        }
    }
    // A tap that is not on the confirmation button only puts the confirmation away.
    if (!m_deleteConfirmationCell.expired()) {
        hideDeleteConfirmation(true);
        return;
    }
    Point p = touches.front().locationInView(this);
    if (auto path = indexPathForRowAtPoint(p))
        userSelectRowAtIndexPath(*path);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selected.empty())
        return std::nullopt;
    // With several rows selected this is the first in path order, not the one picked last.
    return *m_selected.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const
{
    return { m_selected.begin(), m_selected.end() };
}

void TableView::selectCellsForSelection()
{
    for (auto& [path, cell] : m_visibleCells)
        cell->setSelected(m_selected.count(path) > 0, false);
}

// Selection from code: the delegate's selection methods and the cell's trigger are not called, and
// m_allowsSelection is not consulted. No path clears the whole selection, also in multiple mode. A
// row past the end selects nothing, though single mode has dropped the old selection by then.
void TableView::selectRowAtIndexPath(
    const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position)
{
    if (!m_allowsMultipleSelection || !indexPath)
        m_selected.clear();
    if (indexPath && indexPath->section < numberOfSections()
        && indexPath->row < numberOfRowsInSection(indexPath->section))
        m_selected.insert(*indexPath);
    selectCellsForSelection();
    if (indexPath && position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated)
{
    m_selected.erase(indexPath);
    if (auto cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
}

// Selection by the user, with the delegate asked first and told afterwards. Its answer may name
// another row: if a tap on row 3 is answered with row 5, row 5 is selected. Without a delegate the
// tapped row is taken as it is.
void TableView::userSelectRowAtIndexPath(const IndexPath& indexPath)
{
    if (m_editing ? !m_allowsSelectionDuringEditing : !m_allowsSelection)
        return;
    if (indexPath.section >= numberOfSections() || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return;
    auto keep = shared_from_this();
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->tableViewShouldHighlightRowAtIndexPath(*this, indexPath))
        return;
    // In multiple mode a tap on a selected row switches it off and goes no further.
    if (m_allowsMultipleSelection && m_selected.count(indexPath)) {
        auto target = delegate ? delegate->tableViewWillDeselectRowAtIndexPath(*this, indexPath) : indexPath;
        if (!target)
            return;
        deselectRowAtIndexPath(*target, false);
        if (delegate)
            delegate->tableViewDidDeselectRowAtIndexPath(*this, *target);
        return;
    }
    std::optional<IndexPath> target
        = delegate ? delegate->tableViewWillSelectRowAtIndexPath(*this, indexPath) : indexPath;
    if (!target)
        return;
    if (!m_allowsMultipleSelection) {
        // Walks a copy, because deselectRowAtIndexPath erases from m_selected and delegate calls
        // may change it too.
        for (auto old : std::set<IndexPath>(m_selected)) {
            // Tapping the selected row again causes no deselection, but the trigger and the
            // did-select call below still run.
            if (old == *target)
                continue;
            auto deselect = delegate ? delegate->tableViewWillDeselectRowAtIndexPath(*this, old) : old;
            if (!deselect)
                continue;
            deselectRowAtIndexPath(*deselect, false);
            if (delegate)
                delegate->tableViewDidDeselectRowAtIndexPath(*this, *deselect);
        }
    }
    m_selected.insert(*target);
    auto cell = cellForRowAtIndexPath(*target);
    if (cell)
        cell->setSelected(true, false);
    if (cell && cell->selectionTrigger() && !m_editing) {
        // The copy keeps the function alive while it runs, even if it replaces the cell's trigger.
        // It runs before the delegate hears of the selection.
        auto trigger = cell->selectionTrigger();
        trigger(*cell);
    }
    if (delegate)
        delegate->tableViewDidSelectRowAtIndexPath(*this, *target);
}

// With a top inset of 64, a height of 500 and a row from 1000 to 1050, 436 points are visible. Top
// gives 936, Middle 1025 - 64 - 218 = 743 and Bottom 1050 - 64 - 436 = 550. An unknown row or one
// of zero height has an empty rectangle and causes no scrolling.
void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated)
{
    Rect row = rectForRowAtIndexPath(indexPath);
    if (row.isEmpty())
        return;
    EdgeInsets inset = contentInset();
    double visibleHeight = bounds().height() - inset.top - inset.bottom;
    Point offset = contentOffset();
    switch (position) {
    case TableViewScrollPosition::Top:
        offset.y = row.y() - inset.top;
        break;
    case TableViewScrollPosition::Middle:
        offset.y = row.midY() - inset.top - visibleHeight / 2;
        break;
    case TableViewScrollPosition::Bottom:
        offset.y = row.maxY() - inset.top - visibleHeight;
        break;
    case TableViewScrollPosition::None:
        scrollRectToVisible(row, animated);
        return;
    }
    // Clamping keeps a row near either end from pulling the content past its limits.
    setContentOffsetAnimated(clampedContentOffset(offset), animated);
}

// Writes in reading order rather than subview order: table header, each section's header, rows and
// footer, table footer, then other added views. The clip passed down is the part of the table
// visible in the window.
void TableView::writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const
{
    if (isHidden() || alpha() <= 0.01)
        return;
    Rect inWindow = convertRectToView(bounds(), nullptr);
    if (!inWindow.intersects(visibleInWindow))
        return;
    writer.line(*this, m_editing ? "Table (editing)" : "Table");
    writer.indent();
    Rect clip = visibleInWindow.intersection(inWindow);
    if (m_tableHeaderView)
        m_tableHeaderView->writeScreenText(writer, clip);
    for (size_t si = 0; si < m_sections.size(); ++si) {
        long s = static_cast<long>(si);
        if (auto h = headerViewForSection(s))
            h->writeScreenText(writer, clip);
        // The map is sorted by section and then row, so one section's cells form a single run
        // starting at its first visible row.
        for (auto it = m_visibleCells.lower_bound({ s, 0 }); it != m_visibleCells.end() && it->first.section == s; ++it)
            it->second->writeScreenText(writer, clip);
        if (auto f = footerViewForSection(s))
            f->writeScreenText(writer, clip);
    }
    if (m_tableFooterView)
        m_tableFooterView->writeScreenText(writer, clip);
    // Anything else callers put in the table.
    for (auto& sub : subviews()) {
        if (sub == m_tableHeaderView || sub == m_tableFooterView || sub == m_backgroundView)
            continue;
        // Skips every cell, as the visible ones have been written above.
        if (std::dynamic_pointer_cast<TableViewCell>(sub))
            continue;
        bool isSectionView = false;
        for (auto& [s, v] : m_visibleHeaders)
            isSectionView = isSectionView || v == sub;
        for (auto& [s, v] : m_visibleFooters)
            isSectionView = isSectionView || v == sub;
        if (!isSectionView)
            sub->writeScreenText(writer, clip);
    }
    writer.outdent();
}

// A setting that is absent leaves the table's current colour in place.
void TableView::applyAppearance(const AppearanceSettings& settings)
{
    ScrollView::applyAppearance(settings);
    if (auto color = settings.color(AppearanceKey::kSeparatorColor))
        setSeparatorColor(*color);
    if (auto color = settings.color(AppearanceKey::kSectionIndexColor))
        setSectionIndexColor(*color);
    if (auto color = settings.color(AppearanceKey::kSectionIndexBackgroundColor))
        setSectionIndexBackgroundColor(*color);
}

}
