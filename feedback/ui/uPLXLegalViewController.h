#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/ViewController.h"

#include <optional>

namespace vyra {
class BarButtonItem;
class TextView;
}

// The legal agreement of the sign-in flow: accepting stores the agreed version, declining keeps it on screen.
class uPLXLegalViewController : public vyra::ViewController, public vyra::MethodTarget {
public:
    std::string className() const override { return "uPLXLegalViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::shared_ptr<vyra::TextView> textView() const { return m_textView.lock(); }
    std::shared_ptr<vyra::BarButtonItem> acceptButton() const { return m_acceptButton.lock(); }
    std::shared_ptr<vyra::BarButtonItem> declineButton() const { return m_declineButton.lock(); }
    void accept(const std::shared_ptr<vyra::Object>& sender);
    void decline(const std::shared_ptr<vyra::Object>& sender);
    // The bundle's agreement document as styled text; none (logged) when it is missing or cannot be read.
    static std::optional<vyra::AttributedString> legalText();

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<vyra::TextView> m_textView;
    std::weak_ptr<vyra::BarButtonItem> m_acceptButton;
    std::weak_ptr<vyra::BarButtonItem> m_declineButton;
};
