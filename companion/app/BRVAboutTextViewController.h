/*
 * Holds the texts of a scrolling about page along with the views made from them. The setters only
 * store values; viewWillAppear() turns them into labels and viewDidLayoutSubviews() places those.
 */
#pragma once

#include "companion/app/BRVAboutViewController.h"

#include <vector>

namespace vyra {
class ImageView;
class Label;
class ScrollView;
}

// The about page of an opt-in: a glyph, a header, bullets (keys of the "OptinDescriptions" table) and a
// footer, scrolling under the title.
class BRVAboutTextViewController : public BRVAboutViewController {
public:
    std::string className() const override { return "BRVAboutTextViewController"; }

    // Changing a text doesn't touch labels already on screen; it takes effect at the next
    // appearance.
    const std::optional<std::string>& headerString() const { return m_headerString; }
    void setHeaderString(std::optional<std::string> text) { m_headerString = std::move(text); }
    const std::optional<std::string>& footerString() const { return m_footerString; }
    void setFooterString(std::optional<std::string> text) { m_footerString = std::move(text); }
    const std::vector<std::string>& bullets() const { return m_bullets; }
    void setBullets(std::vector<std::string> keys) { m_bullets = std::move(keys); }

    // This and the view accessors below return null, or an empty list, until the page has first
    // appeared. The header and footer labels also stay null while their strings are unset.
    std::shared_ptr<vyra::ScrollView> scrollView() const { return m_scrollView; }
    std::shared_ptr<vyra::ImageView> headerGlyphImageView() const { return m_headerGlyphImageView; }
    std::shared_ptr<vyra::Label> headerLabel() const { return m_headerLabel; }
    std::shared_ptr<vyra::Label> footerLabel() const { return m_footerLabel; }
    const std::vector<std::shared_ptr<vyra::Label>>& bulletLabels() const { return m_bulletLabels; }

    // Tells the base class that this page puts its content view in a scroll view of its own.
    bool contentViewIsInAdjustedScrollView() const override { return true; }
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<vyra::Label> makeLabel(const std::string& text) const;

    std::optional<std::string> m_headerString;
    std::optional<std::string> m_footerString;
    std::vector<std::string> m_bullets;
    // Kept across appearances, unlike the views below, which are replaced each time.
    std::shared_ptr<vyra::ScrollView> m_scrollView;
    std::shared_ptr<vyra::ImageView> m_headerGlyphImageView;
    std::shared_ptr<vyra::Label> m_headerLabel;
    std::shared_ptr<vyra::Label> m_footerLabel;
    std::vector<std::shared_ptr<vyra::Label>> m_bulletLabels;
};
