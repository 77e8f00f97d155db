/*
 * Draws the passkey as six pairs of overlaid labels, a dash and a digit for each slot. The
 * constructor creates the pairs, setCodeLength switches each slot between dash and digit, and
 * layoutSubviews gives both labels of a pair one frame.
 */
#include "companion/setup/pairing/passkey/BRVPinKeyView.h"

#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/ui/Label.h"

#include <cmath>

using namespace vyra;

namespace {

std::shared_ptr<Label> slotLabel(double fontSize)
{
    auto label = std::make_shared<Label>(Rect {});
    label->setFont(BRVAlternateMediumFont(fontSize));
    label->setTextColor(Color::whiteColor());
    label->setTextAlignment(TextAlignment::Center);
    label->setText(BRVLocalizedString("EMPTY_DIGIT_DASH"));
    return label;
}

}

BRVPinKeyView::BRVPinKeyView(const Rect& frame)
    : View(frame)
{
    for (size_t i = 0; i < kExpectedPinLength; ++i) {
        m_dashLayers[i] = slotLabel(45);
        m_digitLayers[i] = slotLabel(36);
        addSubview(m_dashLayers[i]);
        addSubview(m_digitLayers[i]);
    }
}

// Reads the stored digits, so setDigits must come first; it only stores the string. If length
// exceeds the stored digits, the extra slots show neither dash nor digit.
void BRVPinKeyView::setCodeLength(size_t length)
{
    for (size_t i = 0; i < kExpectedPinLength; ++i) {
        bool filled = i < length;
        m_dashLayers[i]->setText(BRVLocalizedString(filled ? "DIGIT_DASH" : "EMPTY_DIGIT_DASH"));
        m_dashLayers[i]->setHidden(filled);
        m_digitLayers[i]->setText(filled && i < m_digits.size() ? m_digits.substr(i, 1) : std::string());
    }
}

void BRVPinKeyView::layoutSubviews()
{
    View::layoutSubviews();
    double slot = std::floor(bounds().width() / kExpectedPinLength);
    Label measure(Rect {});
    measure.setFont(BRVAlternateMediumFont(45));
    measure.setText(BRVLocalizedString("DIGIT_DASH"));
    measure.sizeToFit();
    Size size = measure.frame().size;
    for (size_t i = 0; i < kExpectedPinLength; ++i) {
        // Centres the dash in its slot: at width 320 a slot is 53, so a 20 wide dash in slot 2
        // starts at 106 + 16 = 122.
        Rect frame { slot * i + std::floor((slot - size.width) * 0.5), 0, size.width, size.height };
        m_dashLayers[i]->setFrame(frame);
        m_digitLayers[i]->setFrame(frame);
    }
}
