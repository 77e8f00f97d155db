/*
 * Stacks the wrapped instructions over the list caption and reports the height they need. Both
 * layout and measuring work from the view's current bounds, so the owner must set the width before
 * asking for a size.
 */
#include "companion/setup/pairing/passkey/BRVSecurePairingHeader.h"

#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"

#include <limits>

using namespace vyra;

BRVSecurePairingHeader::BRVSecurePairingHeader(const Rect& frame)
    : View(frame)
{
    m_headerLabel = std::make_shared<Label>(Rect {});
    m_headerLabel->setBackgroundColor(Color::clear());
    m_headerLabel->setTextColor(Color::whiteColor());
    m_headerLabel->setFont(BRVAlternateMediumFont(20));
    m_headerLabel->setNumberOfLines(0);
    m_headerLabel->setTextAlignment(TextAlignment::Center);
    m_headerLabel->setText(BRVLocalizedString("SECURE_PAIR_INSTRUCTIONS"));
    addSubview(m_headerLabel);

    m_devices = std::make_shared<Label>(Rect {});
    m_devices->setBackgroundColor(Color::clear());
    m_devices->setTextColor(CompanionPalette::detailTextColor());
    m_devices->setFont(BRVAlternateMediumFont(13));
    m_devices->setNumberOfLines(0);
    m_devices->setTextAlignment(TextAlignment::Left);
    m_devices->setText(BRVLocalizedString("DEVICES"));
    addSubview(m_devices);
}

void BRVSecurePairingHeader::layoutSubviews()
{
    View::layoutSubviews();
    // Leaves 18 on each side: a view 320 wide gives the instructions 284.
    double width = bounds().width() - 36;
    Size header = m_headerLabel->sizeThatFits({ width, std::numeric_limits<double>::max() });
    m_headerLabel->setFrame({ 18, 20, width, header.height });
    m_devices->sizeToFit();
    Size caption = m_devices->frame().size;
    // The caption follows the instructions' measured height: if they are 48 high, it starts at 20
    // + 48 + 30 = 98.
    m_devices->setFrame({ 18, m_headerLabel->frame().maxY() + 30, caption.width, caption.height });
}

// The height depends on the current bounds, not on the size passed in, which affects only the
// returned width. With the caption at 98 and 16 high, the result is 98 + 16 + 5 = 119.
Size BRVSecurePairingHeader::sizeThatFits(Size size) const
{
    const_cast<BRVSecurePairingHeader*>(this)->layoutSubviews();
    Size header = m_headerLabel->sizeThatFits(size);
    return { header.width, m_devices->frame().maxY() + 5 };
}
