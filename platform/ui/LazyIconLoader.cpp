#include "platform/ui/LazyIconLoader.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/ListTableCell.h"

namespace vyra {

namespace {

constexpr const char* kLoadingKey = "lazyIconLoadInFlight";

// The cell the icon of a load in flight goes to: a list that reloads while the load runs shows the row in a new
// cell, and the icon belongs there, not in the cell that asked first.
struct PendingIcon {
    std::weak_ptr<ListTableCell> cell;
};

}

OperationQueuePtr LazyIconLoader::defaultQueue()
{
    static auto queue = std::make_shared<OperationQueue>("com.vyra.lazyicons", kDefaultQueueWidth);
    return queue;
}

bool LazyIconLoader::wantsLazyIcon(const Specifier& row)
{
    return row.property(SpecifierKey::kLazyIconLoading).toBool();
}

void LazyIconLoader::loadIconForCell(const std::shared_ptr<ListTableCell>& cell, const SpecifierPtr& row, Load load)
{
    if (!cell || !row || !load || !wantsLazyIcon(*row) || row->icon())
        return;
    // Rows are touched on the main thread only; the pending load is set and cleared there.
    if (auto pending = row->objectProperty<PendingIcon>(kLoadingKey)) {
        pending->cell = cell;
        return;
    }
    auto pending = std::make_shared<PendingIcon>(PendingIcon { cell });
    row->setObjectProperty(kLoadingKey, pending);
    auto queue = row->objectProperty<OperationQueue>(kLazyIconCustomQueueKey);
    if (!queue)
        queue = defaultQueue();
    std::weak_ptr<Specifier> weakRow = row;
    queue->addOperation([weakRow, pending, load = std::move(load)] {
        if (weakRow.expired())
            return;
        ImagePtr icon = load();
        TaskQueues::main()->async([weakRow, pending, icon] {
            auto row = weakRow.lock();
            if (!row)
                return;
            row->removeObjectProperty(kLoadingKey);
            if (!icon)
                return;
            if (row->property(SpecifierKey::kLazyIconKeepLoaded).toBool())
                row->setIcon(icon);
            auto cell = pending->cell.lock();
            if (cell && cell->specifier() == row) {
                cell->imageView()->setImage(icon);
                cell->setNeedsLayout();
            }
        });
    });
}

}
