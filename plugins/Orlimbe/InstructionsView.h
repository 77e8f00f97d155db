#pragma once

#include "platform/ui/ListHeaderFooterView.h"
#include "platform/ui/View.h"

#include <vector>

namespace vyra {
class Label;
}

// Instruction text in a group's header or footer: the group row names a strings table ("table") and a list of
// entries ("content"), each with a "headerLabel" or a "contentLabel" key. An entry with a header shows only its
// header (bold); the others show their text; an entry with neither adds nothing.
class InstructionsView : public vyra::View, public vyra::ListHeaderFooterView {
public:
    std::string className() const override { return "InstructionsView"; }

    void initWithSpecifier(const vyra::SpecifierPtr& group) override;
    double preferredHeightForWidth(double width) override;
    void layoutSubviews() override;

    const std::shared_ptr<vyra::Label>& headerLabel() const { return m_headerLabel; }
    const std::vector<std::shared_ptr<vyra::Label>>& contentLabels() const { return m_contentLabels; }
    vyra::Size totalSize() const { return m_totalSize; }
    double backgroundInset() const { return m_backgroundInset; }
    void setBackgroundInset(double inset) { m_backgroundInset = inset; }

private:
    std::weak_ptr<vyra::Specifier> m_specifier;
    std::shared_ptr<vyra::Label> m_headerLabel;
    std::vector<std::shared_ptr<vyra::Label>> m_contentLabels;
    vyra::Size m_totalSize;
    double m_backgroundInset = 0;
};
