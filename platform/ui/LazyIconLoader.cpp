#include "platform/ui/LazyIconLoader.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/ListTableCell.h"

namespace vyra {

namespace {

constexpr const char* kLoadingKey = "lazyIconLoadInFlight";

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
    // Rows are touched on the main thread only; the flag is set and cleared there.
    if (row->property(kLoadingKey).toBool())
        return;
    row->setProperty(kLoadingKey, true);
    auto queue = row->objectProperty<OperationQueue>(kLazyIconCustomQueueKey);
    if (!queue)
        queue = defaultQueue();
    std::weak_ptr<ListTableCell> weakCell = cell;
    std::weak_ptr<Specifier> weakRow = row;
    queue->addOperation([weakCell, weakRow, load = std::move(load)] {
        if (weakRow.expired())
            return;
        ImagePtr icon = load();
        TaskQueues::main()->async([weakCell, weakRow, icon] {
            auto row = weakRow.lock();
            if (!row)
                return;
            row->removeProperty(kLoadingKey);
            if (!icon)
                return;
            if (row->property(SpecifierKey::kLazyIconKeepLoaded).toBool())
                row->setIcon(icon);
            auto cell = weakCell.lock();
            if (cell && cell->specifier() == row) {
                cell->imageView()->setImage(icon);
                cell->setNeedsLayout();
            }
        });
    });
}

}
