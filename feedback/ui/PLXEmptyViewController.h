#pragma once

#include "platform/ui/ViewController.h"

// The blank detail column ("PLXEmptyStack") shown beside the lists until something is chosen; dropped when
// the split view collapses to one column.
class PLXEmptyViewController : public vyra::ViewController {
public:
    std::string className() const override { return "PLXEmptyViewController"; }
};
