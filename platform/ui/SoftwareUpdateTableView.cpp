/*
 * Lays the current-version text or the checking spinner over the table according to one mode
 * value. The mode setter decides which views are hidden and asks for a layout; the layout pass
 * then measures and places just the visible pair. The constructor makes all four views, so a mode
 * change only hides and shows them.
 */
#include "platform/ui/SoftwareUpdateTableView.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace vyra {

SoftwareUpdateTableView::SoftwareUpdateTableView(TableViewStyle style)
    : TableView(style)
    , m_checkingLabel(std::make_shared<Label>())
    , m_subtitleLabel(std::make_shared<Label>())
    , m_currentVersionLabel(std::make_shared<Label>())
    , m_spinner(std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray))
{
    m_checkingLabel->setText("Checking for Update\u2026");
    m_checkingLabel->setFont(Font::systemFont(15));
    m_checkingLabel->setTextColor(Color::gray());
    m_subtitleLabel->setText("Your software is up to date.");
    m_subtitleLabel->setFont(Font::systemFont(15));
    m_subtitleLabel->setTextColor(Color::gray());
    m_subtitleLabel->setTextAlignment(TextAlignment::Center);
    m_currentVersionLabel->setFont(Font::systemFont(17));
    m_currentVersionLabel->setTextAlignment(TextAlignment::Center);
    m_currentVersionLabel->setNumberOfLines(0);
    for (auto& label : { m_checkingLabel, m_subtitleLabel, m_currentVersionLabel })
        label->setBackgroundColor(Color::clear());
    addSubview(m_currentVersionLabel);
    addSubview(m_subtitleLabel);
    addSubview(m_checkingLabel);
    addSubview(m_spinner);
    // The mode starts as checking, and setMode returns early for an unchanged mode, so this call
    // is what first starts the spinner.
    updateVisibility();
}

void SoftwareUpdateTableView::setMode(int32_t mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    updateVisibility();
    setNeedsLayout();
}

void SoftwareUpdateTableView::setCurrentVersion(std::string text)
{
    m_currentVersion = std::move(text);
    m_currentVersionLabel->setText(m_currentVersion);
    setNeedsLayout();
}

void SoftwareUpdateTableView::updateVisibility()
{
    // A mode other than these two, kModeRows included, hides all four views and stops the spinner.
    bool current = m_mode == kModeCurrentVersion;
    bool checking = m_mode == kModeChecking;
    m_currentVersionLabel->setHidden(!current);
    m_subtitleLabel->setHidden(!current);
    m_checkingLabel->setHidden(!checking);
    m_spinner->setHidden(!checking);
    if (checking)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
}

void SoftwareUpdateTableView::layoutSubviews()
{
    TableView::layoutSubviews();
    Rect b = bounds();
    double width = b.width();
    // Both arrangements hang on this line, 40% down the bounds: with y 0 and height 480 it is 192.
    // Adding b.y() keeps it in place when the bounds don't start at zero.
    double middle = b.y() + std::floor(b.height() * 0.4);
    if (m_mode == kModeCurrentVersion) {
        Size title = m_currentVersionLabel->sizeThatFits({ width - 40, 0 });
        Size subtitle = m_subtitleLabel->sizeThatFits({ width - 40, 0 });
        m_currentVersionLabel->setFrame({ 20, middle - title.height, width - 40, title.height });
        m_subtitleLabel->setFrame({ 20, middle + 4, width - 40, subtitle.height });
        bringSubviewToFront(m_currentVersionLabel);
        bringSubviewToFront(m_subtitleLabel);
    } else if (m_mode == kModeChecking) {
        Size spinner = m_spinner->sizeThatFits({});
        Size label = m_checkingLabel->sizeThatFits({ width - 40, 0 });
        // Spinner, gap and label are centred as one. With width 320, a spinner 20 wide and a label
        // 150 wide, total is 178 and x is 71, so the label starts at 99.
        double total = spinner.width + 8 + label.width;
        double x = std::floor((width - total) / 2);
        m_spinner->setFrame({ x, middle - spinner.height / 2, spinner.width, spinner.height });
        m_checkingLabel->setFrame({ x + spinner.width + 8, middle - label.height / 2, label.width, label.height });
        bringSubviewToFront(m_spinner);
        bringSubviewToFront(m_checkingLabel);
    }
}

}
