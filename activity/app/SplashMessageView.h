#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

// The message of a store without activity: the rings, a title, what to do, and a learn-more link.
class SplashMessageView : public vyra::View, public vyra::TextViewDelegate {
public:
    static std::shared_ptr<SplashMessageView> create(const vyra::Rect& frame);
    std::string className() const override { return "SplashMessageView"; }

    void layoutSubviews() override;
    // A link in the text is always opened.
    bool textViewShouldInteractWithURL(vyra::TextView&, const std::string&, vyra::TextRange) override { return true; }

    const std::shared_ptr<vyra::Label>& titleLabel() const { return m_title; }
    const std::shared_ptr<vyra::Label>& messageLabel() const { return m_message; }
    const std::shared_ptr<vyra::TextView>& learnMoreTextView() const { return m_learnMore; }

private:
    explicit SplashMessageView(const vyra::Rect& frame)
        : View(frame)
    {
    }
    double scaled(double small, double big) const;

    std::shared_ptr<vyra::ImageView> m_rings;
    std::shared_ptr<vyra::Label> m_title;
    std::shared_ptr<vyra::Label> m_message;
    std::shared_ptr<vyra::TextView> m_learnMore;
};
