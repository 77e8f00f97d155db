#pragma once

#include "platform/runtime/OperationQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/Specifier.h"

#include <functional>
#include <memory>

namespace vyra {

class ListTableCell;

// Lazy icons of list rows: a row with "lazyIconLoading" gets its icon from its cell's load, run off the main
// thread on the row's own queue (object property kLazyIconCustomQueueKey) or on the list kit's queue. The
// icon shows in the cell that still shows the row when the load ends; a row with "lazyIconKeepLoaded" keeps
// it as its icon, so no cell loads it again, while the others load whenever a cell shows them anew.
class LazyIconLoader {
public:
    static constexpr const char* kLazyIconCustomQueueKey = "lazyIconQueue";
    static constexpr int kDefaultQueueWidth = 4;
    // Made on the main thread with what it needs of the row: it runs on a loading queue, where rows are not
    // to be read.
    using Load = std::function<ImagePtr()>;

    static OperationQueuePtr defaultQueue();
    static bool wantsLazyIcon(const Specifier& row);
    // Starts the load for the row now shown in `cell`, unless the row has its icon or one is on the way.
    static void loadIconForCell(const std::shared_ptr<ListTableCell>& cell, const SpecifierPtr& row, Load load);
};

}
