#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class CollectionView;

// A cell of a collection view: its content goes into contentView(); cells leaving the screen are kept for
// reuse under their identifier.
class CollectionViewCell : public View {
public:
    CollectionViewCell();
    std::string className() const override { return "CollectionViewCell"; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    // Called before a kept cell is handed out again.
    virtual void prepareForReuse() { }
    void layoutSubviews() override;

private:
    friend class CollectionView;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
};

using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

// Lays items out in lines (rows, for vertical scrolling): as many items of the item size as fit between the
// section insets with at least the inter-item spacing, the spacing spread evenly, lines the line spacing apart.
class CollectionViewFlowLayout {
public:
    Size itemSize() const { return m_itemSize; }
    void setItemSize(Size size) { m_itemSize = size; }
    double minimumInteritemSpacing() const { return m_interitem; }
    void setMinimumInteritemSpacing(double spacing) { m_interitem = spacing; }
    double minimumLineSpacing() const { return m_line; }
    void setMinimumLineSpacing(double spacing) { m_line = spacing; }
    EdgeInsets sectionInset() const { return m_inset; }
    void setSectionInset(EdgeInsets inset) { m_inset = inset; }

    // Frames of `count` items for a view `width` wide, and the height of the content.
    std::vector<Rect> itemFramesForWidth(double width, size_t count) const;
    double contentHeightForWidth(double width, size_t count) const;

private:
    size_t itemsPerLine(double width) const;

    Size m_itemSize { 50, 50 };
    double m_interitem = 10;
    double m_line = 10;
    EdgeInsets m_inset;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual size_t collectionViewNumberOfItemsInSection(CollectionView&, size_t section) = 0;
    virtual CollectionViewCellPtr collectionViewCellForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
};

class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath&) { }
};

enum class CollectionViewScrollPosition { Top, CenteredVertically, Bottom };

// A scrolling grid of one section laid out by a flow layout. Only the cells in view exist (visibleCells());
// a tap on one selects its item.
class CollectionView : public ScrollView {
public:
    using CellFactory = std::function<CollectionViewCellPtr()>;

    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout);
    std::string className() const override { return "CollectionView"; }

    const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return m_layout; }
    std::weak_ptr<CollectionViewDataSource> dataSource() const { return m_dataSource; }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> source) { m_dataSource = std::move(source); }
    std::weak_ptr<CollectionViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) { m_delegate = std::move(delegate); }

    void registerCellFactory(const std::string& reuseIdentifier, CellFactory factory);
    CollectionViewCellPtr dequeueReusableCellWithReuseIdentifier(
        const std::string& reuseIdentifier, const IndexPath& indexPath);

    void reloadData();
    size_t numberOfItemsInSection(size_t section) const;
    // The cell shown for an item, none when the item is out of view.
    CollectionViewCellPtr cellForItemAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point point) const;
    std::vector<CollectionViewCellPtr> visibleCells() const;
    std::optional<Rect> frameForItemAtIndexPath(const IndexPath& indexPath) const;
    void scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated);

    void layoutSubviews() override;
    void touchesEnded(const TouchList& touches) override;

protected:
    void contentOffsetDidChange() override;

private:
    void updateLayout();
    void tileCells();

    std::shared_ptr<CollectionViewFlowLayout> m_layout;
    std::weak_ptr<CollectionViewDataSource> m_dataSource;
    std::weak_ptr<CollectionViewDelegate> m_delegate;
    std::map<std::string, CellFactory> m_factories;
    std::map<std::string, std::vector<CollectionViewCellPtr>> m_reusable;
    std::map<IndexPath, CollectionViewCellPtr> m_visible;
    std::vector<Rect> m_frames;
    size_t m_count = 0;
    double m_layoutWidth = -1;
    bool m_needsReload = true;
};

}
