/*
 * Builds labels from a group row's entries and stacks them in one column, measuring the column for
 * the table that shows it. initWithSpecifier creates the labels once; layoutSubviews then places
 * them and records the total size. preferredHeightForWidth runs that same layout at the asked
 * width, so the reported height comes from the very frames that are displayed.
 */
#include "plugins/Orlimbe/InstructionsView.h"

#include "platform/foundation/LocaleServices.h"
#include "platform/system/AccessibilityPrefs.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "plugins/Orlimbe/AXBridgeShared.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

namespace {

// The inset beside a phone's grouped table.
constexpr double kPhoneInset = 27;

std::shared_ptr<Label> makeLabel(const std::string& text, bool bold)
{
    auto label = std::make_shared<Label>();
    label->setNumberOfLines(0);
    label->setText(text);
    label->setTextColor(Color::white(0.5));
    label->setFont(bold ? Font::boldSystemFont(17) : Font::systemFont(17));
    if (LocaleServices::isRightToLeftLanguage(LocaleServices::languageCode()))
        label->setTextAlignment(TextAlignment::Right);
    return label;
}

// Each pass searches from the start and erases the whole multi-byte character, so the loop ends
// when none is left. Spaces stay: a bullet followed by " Tap" leaves " Tap".
std::string withoutBullets(std::string text)
{
    const std::string bullet = "\xe2\x80\xa2";
    for (auto at = text.find(bullet); at != std::string::npos; at = text.find(bullet))
        text.erase(at, bullet.size());
    return text;
}

}

void InstructionsView::initWithSpecifier(const SpecifierPtr& group)
{
    // The row is held weakly, so this view does not keep it alive. With no row, or with content
    // that is not an array, the view simply has no labels.
    m_specifier = group;
    setFrame(Rect());
    if (!group)
        return;
    std::string table = group->stringProperty("table");
    Value content = group->property("content");
    if (!content.isArray())
        return;
    for (const auto& entry : content.array()) {
        if (!entry.isDictionary())
            continue;
        const auto& d = entry.dictionary();
        // A missing or empty key gives an empty string without a lookup in the strings table,
        // which lets the tests below treat both cases alike.
        auto textOf = [&](const char* key) {
            auto it = d.find(key);
            return it == d.end() || it->second.toString().empty() ? std::string()
                                                                  : settingsLocString(it->second.toString(), table);
        };
        std::string header = textOf("headerLabel");
        std::string text = textOf("contentLabel");
        if (!header.empty()) {
            m_headerLabel = makeLabel(header, true);
            addSubview(m_headerLabel);
        } else if (!text.empty()) {
            auto label = makeLabel(text, false);
            // The spoken label drops the bullets while the visible text keeps them.
            label->setAccessibilityLabel(withoutBullets(text));
            m_contentLabels.push_back(label);
            addSubview(label);
        }
    }
}

// Measuring has a side effect: the view keeps the new width, because the layout reads it from the
// bounds. Origin and height stay as they were.
double InstructionsView::preferredHeightForWidth(double width)
{
    Rect f = frame();
    setFrame(Rect(f.x(), f.y(), width, f.height()));
    layoutSubviews();
    return std::round(m_totalSize.height);
}

void InstructionsView::layoutSubviews()
{
    View::layoutSubviews();
    // Reset first, so that a view without width reports zero rather than the size of an earlier
    // layout.
    m_totalSize = Size { 0, 0 };
    if (bounds().width() <= 0)
        return;
    // Inside a table the list's own cell margin wins. Elsewhere a phone gets its fixed inset, and
    // a tablet keeps whatever setBackgroundInset stored, or 0.
    if (std::dynamic_pointer_cast<TableView>(superview()))
        m_backgroundInset = ListMetrics::kCellLeftMargin;
    else if (!AccessibilityPrefs::isTablet())
        m_backgroundInset = kPhoneInset;
    // The text has 10 points of padding on each side within the inset. On a phone outside a table,
    // a width of 320 gives 320 - 54 - 20 = 246 for the text, starting at x = 37.
    double width = std::max(0.0, bounds().width() - 2 * m_backgroundInset - 20);
    double x = m_backgroundInset + 10;
    double bottom = 0;
    if (m_headerLabel) {
        Size size = m_headerLabel->sizeThatFits(Size { width, 0 });
        m_headerLabel->setFrame(Rect(std::round(x), 4, std::ceil(size.width), std::ceil(size.height)));
        bottom = m_headerLabel->frame().maxY();
    }
    // Each label starts where the one before it ends; without a header the first one starts at 0.
    for (const auto& label : m_contentLabels) {
        Size size = label->sizeThatFits(Size { width, 0 });
        label->setFrame(Rect(x, bottom, size.width, size.height));
        bottom = label->frame().maxY();
    }
    if (!m_contentLabels.empty())
        m_totalSize = Size { bounds().width(), m_contentLabels.back()->frame().maxY() };
}
