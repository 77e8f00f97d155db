/*
 * Shows a scrolling grid in which cells exist only for the items in view. A reload or a width
 * change recomputes one frame per item in m_frames, and every tiling pass then compares those
 * frames with bounds() to decide which cells to drop and which to request. Dropped cells wait in a
 * pool per reuse identifier, from which the data source can take them back while it answers the
 * next request. Frames must exist before tiling, so scrolling does nothing until the first layout
 * has run. Lookups by point or index path read the same frames and never call the data source.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <cmath>

namespace vyra {

CollectionViewCell::CollectionViewCell()
    : m_contentView(std::make_shared<View>())
{
    addSubview(m_contentView);
}

void CollectionViewCell::layoutSubviews()
{
    View::layoutSubviews();
    m_contentView->setFrame(bounds());
}

size_t CollectionViewFlowLayout::itemsPerLine(double width) const
{
    double room = width - m_inset.left - m_inset.right;
    // An item wider than the room still gets a line of its own. Returning at least 1 also keeps
    // the callers' divisions by the items per line valid.
    if (m_itemSize.width <= 0 || room < m_itemSize.width)
        return 1;
    // The first item needs no gap, each further one needs its width plus the minimum gap. With
    // zero insets, width 320, items 50 wide and a gap of 10, this is 1 + floor(270 / 60) = 5.
    return 1 + static_cast<size_t>(std::floor((room - m_itemSize.width) / (m_itemSize.width + m_interitem)));
}

std::vector<Rect> CollectionViewFlowLayout::itemFramesForWidth(double width, size_t count) const
{
    std::vector<Rect> frames;
    size_t perLine = itemsPerLine(width);
    double room = width - m_inset.left - m_inset.right;
    // The room left over goes evenly between the items of a full line.
    double spacing
        = perLine > 1 ? (room - static_cast<double>(perLine) * m_itemSize.width) / static_cast<double>(perLine - 1) : 0;
    for (size_t i = 0; i < count; ++i) {
        size_t line = i / perLine, column = i % perLine;
        frames.push_back({ m_inset.left + static_cast<double>(column) * (m_itemSize.width + spacing),
            m_inset.top + static_cast<double>(line) * (m_itemSize.height + m_line), m_itemSize.width,
            m_itemSize.height });
    }
    return frames;
}

double CollectionViewFlowLayout::contentHeightForWidth(double width, size_t count) const
{
    // Without this return, lines - 1 below would wrap around, since size_t is unsigned.
    if (count == 0)
        return m_inset.top + m_inset.bottom;
    size_t perLine = itemsPerLine(width);
    // Rounds up so a partly filled line counts: 11 items at 5 per line give (11 + 4) / 5 = 3
    // lines, with 2 line gaps between them.
    size_t lines = (count + perLine - 1) / perLine;
    return m_inset.top + static_cast<double>(lines) * m_itemSize.height + static_cast<double>(lines - 1) * m_line
        + m_inset.bottom;
}

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame)
    , m_layout(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>())
{
}

void CollectionView::registerCellFactory(const std::string& reuseIdentifier, CellFactory factory)
{
    // Registering an identifier again replaces its factory; cells already pooled under it stay in
    // use.
    m_factories[reuseIdentifier] = std::move(factory);
}

CollectionViewCellPtr CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& reuseIdentifier, const IndexPath&)
{
    auto& pool = m_reusable[reuseIdentifier];
    // Pooled cells come before new ones, the most recently returned first. Only these get
    // prepareForReuse(); a freshly made cell does not.
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = m_factories.find(reuseIdentifier);
    auto cell = factory != m_factories.end() ? factory->second() : std::make_shared<CollectionViewCell>();
    // The identifier decides which pool the cell returns to once it leaves the view, so it is set
    // here for factory-made and plain cells alike.
    cell->m_reuseIdentifier = reuseIdentifier;
    return cell;
}

void CollectionView::reloadData()
{
    // Cells go back to their pools before the data source is asked again, so the reload can reuse
    // them.
    for (auto& [path, cell] : m_visible) {
        cell->removeFromSuperview();
        m_reusable[cell->reuseIdentifier()].push_back(cell);
    }
    m_visible.clear();
    m_needsReload = true;
    updateLayout();
}

size_t CollectionView::numberOfItemsInSection(size_t section) const
{
    // Answers with the count taken at the last reload and does not ask the data source.
    return section == 0 ? m_count : 0;
}

void CollectionView::updateLayout()
{
    auto source = m_dataSource.lock();
    if (m_needsReload) {
        // An expired data source counts as zero items, which empties the grid.
        m_count = source ? source->collectionViewNumberOfItemsInSection(*this, 0) : 0;
        m_needsReload = false;
        // No real width equals -1, so the frames are recomputed below even if the width is
        // unchanged.
        m_layoutWidth = -1;
    }
    double width = bounds().size.width;
    // Frames depend on the width and the item count, and on the layout's settings at this moment.
    // After changing the settings of the layout object, call reloadData() to have them applied at
    // an unchanged width.
    if (width != m_layoutWidth) {
        m_frames = m_layout->itemFramesForWidth(width, m_count);
        setContentSize({ width, m_layout->contentHeightForWidth(width, m_count) });
        m_layoutWidth = width;
        // Cells already on screen move to their new frames instead of being requested again. Their
        // rows are valid indexes because the count changes only on a reload, which has cleared
        // m_visible first.
        for (auto& [path, cell] : m_visible)
            cell->setFrame(m_frames[static_cast<size_t>(path.row)]);
    }
    tileCells();
}

void CollectionView::tileCells()
{
    auto source = m_dataSource.lock();
    Rect shown = bounds();
    // Removal runs before the requests below, so a cell that has just scrolled out can serve an
    // item that scrolls in during the same pass. erase() returns the next entry, which keeps the
    // loop valid.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (!m_frames[static_cast<size_t>(it->first.row)].intersects(shown)) {
            it->second->removeFromSuperview();
            m_reusable[it->second->reuseIdentifier()].push_back(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    // Without a data source, cells leaving the view are still recycled, but no new ones appear.
    if (!source)
        return;
    for (size_t i = 0; i < m_frames.size(); ++i) {
        IndexPath path { 0, static_cast<long>(i) };
        if (!m_frames[i].intersects(shown) || m_visible.count(path))
            continue;
        auto cell = source->collectionViewCellForItemAtIndexPath(*this, path);
        // A null cell leaves the item's place empty. It is not recorded in m_visible, so the next
        // pass asks for it again.
        if (!cell)
            continue;
        cell->setFrame(m_frames[i]);
        addSubview(cell);
        m_visible[path] = cell;
    }
}

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    updateLayout();
}

void CollectionView::contentOffsetDidChange()
{
    // A negative width means that no frames have been computed yet, or that a reload is about to
    // replace them. updateLayout() tiles at its end anyway.
    if (m_layoutWidth >= 0)
        tileCells();
}

CollectionViewCellPtr CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) const
{
    auto found = m_visible.find(indexPath);
    return found == m_visible.end() ? nullptr : found->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const
{
    // Cells are matched by object identity, so one waiting in a pool has no index path.
    for (auto& [path, shown] : m_visible) {
        if (shown.get() == &cell)
            return path;
    }
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) const
{
    // The point is in the same coordinates as the frames. Items out of view are found too, while a
    // point in a gap or an inset gives none.
    for (size_t i = 0; i < m_frames.size(); ++i) {
        if (m_frames[i].contains(point))
            return IndexPath { 0, static_cast<long>(i) };
    }
    return std::nullopt;
}

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() const
{
    std::vector<CollectionViewCellPtr> cells;
    for (auto& [path, cell] : m_visible)
        cells.push_back(cell);
    return cells;
}

std::optional<Rect> CollectionView::frameForItemAtIndexPath(const IndexPath& indexPath) const
{
    // The sign is checked before the cast, which would turn a negative row into a huge index.
    if (indexPath.section != 0 || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= m_frames.size())
        return std::nullopt;
    return m_frames[static_cast<size_t>(indexPath.row)];
}

void CollectionView::scrollToItemAtIndexPath(
    const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated)
{
    auto frame = frameForItemAtIndexPath(indexPath);
    if (!frame)
        return;
    double height = bounds().size.height;
    // Top is the starting case. For an item at y 600, 50 high, in a view 400 high, Top gives 600,
    // CenteredVertically 625 - 200 = 425 and Bottom 650 - 400 = 250, before clamping to the
    // allowed offsets.
    double y = frame->origin.y;
    if (position == CollectionViewScrollPosition::CenteredVertically)
        y = frame->midY() - height / 2;
    else if (position == CollectionViewScrollPosition::Bottom)
        y = frame->maxY() - height;
    setContentOffsetAnimated(clampedContentOffset({ contentOffset().x, y }), animated);
}

void CollectionView::touchesEnded(const TouchList& touches)
{
    if (touches.empty() || !isUserInteractionEnabled())
        return;
    // Holds the view for the rest of the call, since the delegate may release the last other
    // reference to it.
    auto keep = shared_from_this();
    auto path = indexPathForItemAtPoint(touches.front().locationInView(this));
    if (!path)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->collectionViewDidSelectItemAtIndexPath(*this, *path);
}

}
