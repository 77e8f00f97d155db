#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/TableViewController.h"

// The base of the app's lists: they reload when the user picks another text size. Each list says how it
// reloads.
class PLXTableViewControler : public vyra::TableViewController {
public:
    std::string className() const override { return "PLXTableViewControler"; }
    // Lists must override it; the base logs the omission and reloads nothing.
    virtual void reloadView();

protected:
    void viewDidLoad() override;

private:
    // Ends with the list.
    vyra::EventCenter::TokenPtr m_textSizeObserver;
};
