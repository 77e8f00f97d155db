#pragma once

#include "platform/ui/TableViewController.h"

// The primary column's first screen: the participant's projects with their mailboxes.
class PLXProjectListViewController : public vyra::TableViewController {
public:
    std::string className() const override { return "PLXProjectListViewController"; }
};
