#pragma once

#include "platform/ui/TableViewController.h"

// The base of the app's lists; each list says how it reloads.
class PLXTableViewControler : public vyra::TableViewController {
public:
    std::string className() const override { return "PLXTableViewControler"; }
    // Lists must override it; the base logs the omission and reloads nothing.
    virtual void reloadView();
};
