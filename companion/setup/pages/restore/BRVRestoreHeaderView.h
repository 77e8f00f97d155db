/*
 * Declares a two-label view that can report its own height before it is laid out, which lets a
 * table ask for the header's size first and place it afterwards.
 */
#pragma once

#include "platform/ui/View.h"

namespace vyra {
class Label;
}

// The restore list's header: a title and an instruction.
class BRVRestoreHeaderView : public vyra::View {
public:
    BRVRestoreHeaderView();
    std::string className() const override { return "BRVRestoreHeaderView"; }

    std::shared_ptr<vyra::Label> title() const { return m_title; }
    std::shared_ptr<vyra::Label> instruction() const { return m_instruction; }

    vyra::Size sizeThatFits(vyra::Size size) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<vyra::Label> m_title;
    std::shared_ptr<vyra::Label> m_instruction;
};
