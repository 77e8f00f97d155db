#pragma once

#include "platform/ui/MethodTable.h"
#include "platform/ui/ViewController.h"

namespace vyra {
class Label;
}

// A blocking notice of a title and a subtitle from the storyboard (connection problem, outdated client, not a
// participant); its labels wrap to the width they were laid out at.
class PLXSimpleTextNoticeController : public vyra::ViewController, public vyra::MethodTarget {
public:
    std::string className() const override { return "PLXSimpleTextNoticeController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::shared_ptr<vyra::Label> titleLabel() const { return m_titleLabel.lock(); }
    std::shared_ptr<vyra::Label> subtitleLabel() const { return m_subtitleLabel.lock(); }

protected:
    void viewDidLayoutSubviews() override;

private:
    std::weak_ptr<vyra::Label> m_titleLabel;
    std::weak_ptr<vyra::Label> m_subtitleLabel;
};
