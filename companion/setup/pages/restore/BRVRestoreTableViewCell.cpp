/*
 * Draws one backup as a dark rounded card with a picture of the watch on the left and four lines
 * of text on the right. The constructor creates the views once, setRestoreDetails fills them for a
 * backup and asks for a new layout, and layoutSubviews places everything from the measured picture
 * and text sizes. Because cells are reused, the contents must come entirely from the latest
 * setRestoreDetails call.
 */
#include "companion/setup/pages/restore/BRVRestoreTableViewCell.h"

#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVWatchView.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/CompanionDeviceNames.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <ctime>
#include <limits>

using namespace vyra;

namespace {

constexpr double kBackgroundHeight = 148;

// Draws a small tile to be stretched to the card's size. The 14-point caps are larger than the
// corner radius of 13, so the corners keep their shape while the middle stretches.
ImagePtr roundedSquare(double white)
{
    auto context = GraphicsContext::createImageContext({ 28, 28 }, false, Screen::mainScreen().scale());
    BezierPath path = BezierPath::roundedRect({ 0, 0, 28, 28 }, 13);
    context->fillPath(path, Color::white(white));
    return context->makeImage()->stretchableImageWithLeftCapWidthTopCapHeight(14, 14);
}

// Multiline labels wrap and keep their font size; the others stay on one line and shrink the font
// to fit.
std::shared_ptr<Label> makeLabel(double fontSize, Color color, bool multiline)
{
    return BRVMakeLabel({ .font = BRVAlternateMediumFont(fontSize),
        .color = color,
        .alignment = TextAlignment::Left,
        .lines = multiline ? 0 : 1,
        .adjustsFontSizeToFitWidth = !multiline });
}

// Measures with unlimited height, so wrapped text reports all the height it needs at this width.
Size fitted(const std::shared_ptr<Label>& label, double width)
{
    return label->sizeThatFits({ width, std::numeric_limits<double>::max() });
}

}

BRVRestoreTableViewCell::BRVRestoreTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    m_background = std::make_shared<ImageView>(roundedSquare(0.101));
    // The press is shown by this lighter card, while the cell's own selected background below
    // stays black and so adds no colour around it.
    m_background->setHighlightedImage(roundedSquare(0.202));
    m_watchView = std::make_shared<BRVWatchView>(BRVWatchViewStyleRestore);
    Color grey = Color::rgb255(142, 142, 147);
    m_deviceTitleLabel = makeLabel(BRVValueForScreenSize(16, 17, 17), Color::whiteColor(), true);
    m_deviceMaterialLabel = makeLabel(BRVValueForScreenSize(13, 14, 14), grey, true);
    m_deviceCaseSizeLabel = makeLabel(BRVValueForScreenSize(13, 14, 14), grey, false);
    m_deviceLastBackupDetailLabel = makeLabel(BRVValueForScreenSize(10, 11, 12), grey, false);
    auto content = contentView();
    // The background comes first in the list so that it lies beneath the picture and the labels.
    for (auto& subview : std::initializer_list<std::shared_ptr<View>> { m_background, m_watchView, m_deviceTitleLabel,
             m_deviceMaterialLabel, m_deviceCaseSizeLabel, m_deviceLastBackupDetailLabel })
        content->addSubview(subview);
    setBackgroundColor(Color::black());
    auto selected = std::make_shared<View>(Rect {});
    selected->setBackgroundColor(Color::black());
    selected->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
    setSelectedBackgroundView(selected);
}

// Formats in UTC on a 24-hour clock. %e pads a one-digit day with a space, so a Unix time of 0
// gives "Jan  1, 1970, 00:00" in the C locale.
std::string BRVRestoreTableViewCell::backupDateText(const Date& date)
{
    std::time_t seconds = static_cast<std::time_t>(date.unixTime());
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%b %e, %Y, %H:%M", &parts);
    return text;
}

void BRVRestoreTableViewCell::setRestoreDetails(const WatchBackup& backup)
{
    m_deviceTitleLabel->setText(backup.name);
    m_deviceMaterialLabel->setText(CompanionDeviceNames::localizedMaterialName(backup.topEnclosureMaterial));
    m_sizeCode = CompanionDeviceNames::caseSizeCodeForProductType(backup.productType);
    m_deviceCaseSizeLabel->setText(CompanionDeviceNames::localizedCaseSizeForProductType(backup.productType));
    auto format = BRVLocalizedString("DATE_AND_OS_%@_%@");
    // Each call replaces the first placeholder still left, so the order of the two calls below
    // matters: the date goes in first, then the version. With no placeholder left, the text is
    // dropped.
    auto fill = [&](const std::string& text) {
        if (auto at = format.find("%@"); at != std::string::npos)
            format.replace(at, 2, text);
    };
    fill(backupDateText(backup.lastModificationDate));
    fill(backup.marketingVersion);
    m_deviceLastBackupDetailLabel->setText(format);
    // Uses the size code set above, so that assignment has to come first.
    m_watchView->overrideMaterialSize(backup.topEnclosureMaterial, static_cast<uint64_t>(m_sizeCode));
    // The new texts may wrap differently, which moves the lines below them.
    setNeedsLayout();
}

void BRVRestoreTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    double width = bounds().width();
    double d = BRVValueForScreenSize(10, 16, 17);
    double e = BRVValueForScreenSize(20, 23, 25);
    double f = BRVValueForScreenSize(15, 20, 24);
    m_background->setFrame({ d, 0, width - 2 * d, kBackgroundHeight });
    m_background->setHighlighted(isHighlighted());
    Size picture = m_watchView->sizeThatFits({});
    // Centres the picture in the card's height, not the cell's: a picture 120 high gets y =
    // floor((148 - 120) * 0.5) = 14.
    m_watchView->setFrame(
        { d + e, std::floor((kBackgroundHeight - picture.height) * 0.5), picture.width, picture.height });
    double x = m_watchView->frame().maxX() + f;
    // Runs from the text's left edge to the card's right edge. With width 320, d = 10, e = 20, f =
    // 15 and a picture 100 wide, the picture ends at 130, x is 145 and the text gets 320 - 10 -
    // 145 = 165, ending at 310.
    double textWidth = width - d - (f + m_watchView->frame().maxX());
    Size title = fitted(m_deviceTitleLabel, textWidth);
    Size material = fitted(m_deviceMaterialLabel, textWidth);
    Size caseSize = fitted(m_deviceCaseSizeLabel, textWidth);
    Size lastBackup = fitted(m_deviceLastBackupDetailLabel, textWidth);
    // The gaps of 6, 1 and 6 are repeated in the y steps below and must stay equal to them for the
    // group to be centred.
    double group = title.height + 6 + material.height + 1 + caseSize.height + 6 + lastBackup.height;
    // Text that is too tall is only logged. It is still centred on the picture, so it sticks out
    // equally above and below, apart from rounding.
    if (group > picture.height) {
        PAIRING_LOG_WARNING("########### Back text group is too tall. %s // %s // %s // %s",
            m_deviceTitleLabel->text().c_str(), m_deviceMaterialLabel->text().c_str(),
            m_deviceCaseSizeLabel->text().c_str(), m_deviceLastBackupDetailLabel->text().c_str());
    }
    // With the picture at y = 14 and 120 high, a group of 78 starts at 21 + 14 = 35.
    double y = std::floor((picture.height - group) * 0.5) + m_watchView->frame().y();
    m_deviceTitleLabel->setFrame({ x, y, textWidth, title.height });
    y += title.height + 6;
    // As wide as its text, but never past the card; the title and backup lines take the full width
    // instead.
    m_deviceMaterialLabel->setFrame({ x, y, std::min(material.width, textWidth), material.height });
    y += material.height + 1;
    m_deviceCaseSizeLabel->setFrame({ x, y, std::min(caseSize.width, textWidth), caseSize.height });
    y += caseSize.height + 6;
    m_deviceLastBackupDetailLabel->setFrame({ x, y, textWidth, lastBackup.height });
}
