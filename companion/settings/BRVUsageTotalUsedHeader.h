/*
 * Declares a list header view whose setters each change one label and refresh a stored height,
 * which the list reads through preferredHeightForWidth.
 */
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/ListHeaderFooterView.h"
#include "platform/ui/View.h"

// The storage group's header: its title, then the available text on the left and the used text on the right.
class BRVUsageTotalUsedHeader : public vyra::View, public vyra::ListHeaderFooterView {
public:
    BRVUsageTotalUsedHeader();
    std::string className() const override { return "BRVUsageTotalUsedHeader"; }
    // Takes nothing from the specifier; the texts arrive through the setters.
    void initWithSpecifier(const vyra::SpecifierPtr&) override { }

    void setName(const std::string& text);
    void setUsed(const std::string& text);
    void setAvailable(const std::string& text);
    const std::shared_ptr<vyra::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<vyra::Label>& usedLabel() const { return m_usedLabel; }
    const std::shared_ptr<vyra::Label>& availableLabel() const { return m_availableLabel; }

    void recalcHeight();
    double height() const { return m_height; }
    // The width plays no part: this is the height from the last recalcHeight, and 0 until a text
    // is set or recalcHeight is called.
    double preferredHeightForWidth(double) override { return m_height; }
    void layoutSubviews() override;

private:
    void setText(const std::shared_ptr<vyra::Label>& label, const std::string& text);
    double topMargin() const;

    std::shared_ptr<vyra::Label> m_titleLabel;
    std::shared_ptr<vyra::Label> m_usedLabel;
    std::shared_ptr<vyra::Label> m_availableLabel;
    double m_height = 0;
};
