#pragma once

#include "platform/ui/ListHeaderFooterView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

// The footer under the update pane's install button: the install group's footer text, taken from the group
// each time the view lays out.
class BRVSoftwareUpdateCellFooterView : public vyra::View,
                                        public vyra::ListHeaderFooterView,
                                        public vyra::TextViewDelegate {
public:
    BRVSoftwareUpdateCellFooterView();
    std::string className() const override { return "BRVSoftwareUpdateCellFooterView"; }

    void initWithSpecifier(const vyra::SpecifierPtr& group) override;
    double preferredHeightForWidth(double width) override;

    vyra::SpecifierPtr specifier() const { return m_specifier.lock(); }
    std::shared_ptr<vyra::TextView> textView() const { return m_textView; }
    const std::string& text() const { return m_text; }

    void layoutSubviews() override;
    vyra::Size sizeThatFits(vyra::Size size) const override;

private:
    std::weak_ptr<vyra::Specifier> m_specifier;
    std::shared_ptr<vyra::TextView> m_textView;
    std::string m_text;
};
