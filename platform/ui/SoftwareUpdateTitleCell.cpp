/*
 * Holds the update's texts, progress and summary as plain members and copies most of them into its
 * views at layout. Setters for these store the value and ask for a layout, while the gear's
 * animation flag and the summary's HTML go to their views straight away. The views are made in
 * didSetUp, so code that needs them calls ensureSetUp first. The row's height and its layout
 * measure the summary separately and must stay in step.
 */
#include "platform/ui/SoftwareUpdateTitleCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SoftwareUpdateAnimatedIcon.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"

#include <cmath>

namespace vyra {

namespace {

constexpr double kMargin = 15;
// The text column starts right of the icon: 15 + 60 + 15 = 90.
constexpr double kTextLeft = kMargin + SoftwareUpdateTitleCell::kIconSize + 15;

}

SoftwareUpdateTitleCell::SoftwareUpdateTitleCell()
    : ListTableCell(CellType::StaticText, "SoftwareUpdateTitleCell")
{
    setSelectionStyle(TableViewCellSelectionStyle::None);
}

std::shared_ptr<SoftwareUpdateAnimatedIcon> SoftwareUpdateTitleCell::newSoftwareUpdateAnimatedIconWithFrame(
    const Rect& frame)
{
    return std::make_shared<SoftwareUpdateAnimatedIcon>(frame);
}

void SoftwareUpdateTitleCell::didSetUp()
{
    auto content = contentView();
    m_gearBackground = std::make_shared<ImageView>(gearBackgroundImage());
    m_gearBackground->setFrame({ kMargin, kMargin, kIconSize, kIconSize });
    content->addSubview(m_gearBackground);
    m_icon = newSoftwareUpdateAnimatedIconWithFrame({ kMargin, kMargin, kIconSize, kIconSize });
    if (m_icon) {
        // setAnimatingGearView may have been called before the icon existed, when it could only
        // store the flag.
        m_icon->setAnimating(m_animatingGear);
        content->addSubview(m_icon);
    }
    m_nameLabel = std::make_shared<Label>();
    m_nameLabel->setFont(Font::boldSystemFont(17));
    m_publisherLabel = std::make_shared<Label>();
    m_publisherLabel->setFont(Font::systemFont(15));
    m_statusLabel = std::make_shared<Label>();
    m_statusLabel->setFont(Font::systemFont(13));
    for (auto& label : { m_nameLabel, m_publisherLabel, m_statusLabel }) {
        label->setBackgroundColor(Color::clear());
        content->addSubview(label);
    }
    m_progressView = std::make_shared<ProgressView>(ProgressViewStyle::Bar);
    content->addSubview(m_progressView);
    m_summaryView = std::make_shared<WebView>();
    m_summaryView->setBackgroundColor(Color::clear());
    m_summaryView->setUserInteractionEnabled(false);
    content->addSubview(m_summaryView);
}

void SoftwareUpdateTitleCell::refreshCellContentsWithSpecifier(const SpecifierPtr& specifier, const Value& value)
{
    ListTableCell::refreshCellContentsWithSpecifier(specifier, value);
    // The row has no title of its own: the cell's labels show the update.
    textLabel()->setText({});
    // These follow the base refresh so that nothing it sets can override them.
    setAccessoryType(TableViewCellAccessoryType::None);
    setSelectionStyle(TableViewCellSelectionStyle::None);
    setNeedsLayout();
}

void SoftwareUpdateTitleCell::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsLayout();
}

void SoftwareUpdateTitleCell::setDetailText(std::string text)
{
    m_detailText = std::move(text);
    setNeedsLayout();
}

void SoftwareUpdateTitleCell::setStatusMessage(std::optional<std::string> message)
{
    m_statusMessage = std::move(message);
    setNeedsLayout();
}

void SoftwareUpdateTitleCell::setProgress(float progress)
{
    m_progress = progress;
    setNeedsLayout();
}

void SoftwareUpdateTitleCell::setProgressDisplayStyle(int32_t style)
{
    m_progressStyle = style;
    setNeedsLayout();
}

void SoftwareUpdateTitleCell::setAnimatingGearView(bool animating)
{
    m_animatingGear = animating;
    if (m_icon)
        m_icon->setAnimating(animating);
}

void SoftwareUpdateTitleCell::setReleaseNotesSummary(std::optional<std::string> summary)
{
    m_summary = std::move(summary);
    // Loading here rather than in layoutSubviews keeps a layout pass from reloading the page. An
    // unset summary loads an empty string, which clears the previous one.
    releaseNotesSummaryView()->loadHTMLString(m_summary.value_or(std::string()));
    setNeedsLayout();
}

std::shared_ptr<WebView> SoftwareUpdateTitleCell::releaseNotesSummaryView()
{
    ensureSetUp();
    return m_summaryView;
}

std::shared_ptr<SoftwareUpdateAnimatedIcon> SoftwareUpdateTitleCell::animatedIcon()
{
    ensureSetUp();
    return m_icon;
}

double SoftwareUpdateTitleCell::contentHeightForWidth(double width)
{
    ensureSetUp();
    // Without a summary the row is 15 + 60 + 15 = 90 high. A summary measured at 40.3 adds 41 +
    // 15, which makes 146.
    double height = kMargin + kIconSize + kMargin;
    if (m_summary && !m_summary->empty()) {
        // Very narrow tables still measure with a width of 1, not zero or less. layoutSubviews
        // uses the same expression.
        Size summary = m_summaryView->sizeThatFits({ std::max(1.0, width - 2 * kMargin), 0 });
        height += std::ceil(summary.height) + kMargin;
    }
    return height;
}

double SoftwareUpdateTitleCell::preferredHeightForTable(const TableView& table)
{
    // The width comes from the table, so the height doesn't depend on the cell having a frame yet.
    return contentHeightForWidth(table.bounds().width());
}

void SoftwareUpdateTitleCell::layoutSubviews()
{
    ListTableCell::layoutSubviews();
    ensureSetUp();
    double width = bounds().width();
    double textWidth = std::max(0.0, width - kTextLeft - kMargin);
    m_nameLabel->setText(m_text);
    m_publisherLabel->setText(m_detailText);
    m_statusLabel->setText(m_statusMessage.value_or(std::string()));
    // An unset message hides the label; an empty one leaves it shown but blank.
    m_statusLabel->setHidden(!m_statusMessage);
    m_nameLabel->setTextColor(listAppearance().textColor);
    m_publisherLabel->setTextColor(listAppearance().altTextColor);
    m_statusLabel->setTextColor(listAppearance().altTextColor);
    // y runs down the text column. With labels 20 and 18 high it goes from 15 to 37 to 57; a bar
    // then sits at 61 and moves the status line to 67.
    double y = kMargin;
    for (auto& label : { m_nameLabel, m_publisherLabel }) {
        Size size = label->sizeThatFits({ textWidth, 0 });
        label->setFrame({ kTextLeft, y, textWidth, size.height });
        y += size.height + 2;
    }
    // A paused download keeps its bar, drawn at half opacity below; other styles hide it and take
    // no room for it.
    bool bar = m_progressStyle == kProgressBar || m_progressStyle == kProgressPaused;
    m_progressView->setHidden(!bar);
    m_progressView->setProgress(m_progress);
    m_progressView->setAlpha(m_progressStyle == kProgressPaused ? 0.5 : 1);
    if (bar) {
        m_progressView->setFrame({ kTextLeft, y + 4, textWidth, 2 });
        y += 10;
    }
    Size status = m_statusLabel->sizeThatFits({ textWidth, 0 });
    m_statusLabel->setFrame({ kTextLeft, y, textWidth, status.height });
    bool summary = m_summary && !m_summary->empty();
    m_summaryView->setHidden(!summary);
    if (summary) {
        // The same 90 that contentHeightForWidth starts from, so change the two together.
        double top = kMargin + kIconSize + kMargin;
        Size size = m_summaryView->sizeThatFits({ std::max(1.0, width - 2 * kMargin), 0 });
        m_summaryView->setFrame({ kMargin, top, std::max(0.0, width - 2 * kMargin), std::ceil(size.height) });
    }
}

std::string SoftwareUpdateTitleCell::screenTextLine() const
{
    std::string line = "UpdateTitle " + ScreenTextWriter::quoted(m_text) + " " + ScreenTextWriter::quoted(m_detailText);
    if (m_statusMessage)
        line += " status " + ScreenTextWriter::quoted(*m_statusMessage);
    // Progress is a fraction rounded to a whole percent: 0.456 prints as 46%.
    if (m_progressStyle != kProgressNone)
        line += " progress " + std::to_string(static_cast<int>(std::lround(m_progress * 100))) + "%"
            + (m_progressStyle == kProgressPaused ? " paused" : "");
    return line;
}

}
