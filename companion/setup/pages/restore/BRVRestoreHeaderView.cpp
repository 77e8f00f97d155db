/*
 * Builds a title above an instruction, both wrapped to the width on offer, and tells the owner how
 * tall the pair is. Measuring and placing are separate steps that share the same spacing, so a
 * change to one needs the matching change in the other.
 */
#include "companion/setup/pages/restore/BRVRestoreHeaderView.h"

#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <limits>

using namespace vyra;

namespace {

std::shared_ptr<Label> makeLabel(const Font& font, const std::string& key)
{
    return BRVMakeLabel({ .font = font, .adjustsFontSizeToFitWidth = true }, BRVLocalizedString(key));
}

}

BRVRestoreHeaderView::BRVRestoreHeaderView()
    : View(Rect {})
    , m_title(makeLabel(BRVSetupTitleFont(), "RESTORE_TITLE"))
    , m_instruction(makeLabel(BRVAlternateRegularFont(18), "RESTORE_INSTRUCTION"))
{
    addSubview(m_title);
    addSubview(m_instruction);
}

Size BRVRestoreHeaderView::sizeThatFits(Size size) const
{
    Size title = m_title->sizeThatFits({ size.width, std::numeric_limits<double>::max() });
    Size instruction = m_instruction->sizeThatFits({ size.width, std::numeric_limits<double>::max() });
    // Of the extra 50, layoutSubviews uses 15 above the title and 10 between the labels, which
    // leaves 25 below when the label heights agree.
    return { std::max(title.width, instruction.width), title.height + instruction.height + 50 };
}

void BRVRestoreHeaderView::layoutSubviews()
{
    double b = BRVValueForScreenSize(10, 16, 17);
    // A margin of b on both sides: 320 wide with b = 10 gives labels of 300.
    double width = bounds().width() - 2 * b;
    double titleHeight = m_title->sizeThatFits({ width, std::numeric_limits<double>::max() }).height;
    m_title->setFrame({ b, 15, width, titleHeight });
    double instructionHeight = m_instruction->sizeThatFits({ width, std::numeric_limits<double>::max() }).height;
    m_instruction->setFrame({ b, m_title->frame().maxY() + 10, width, instructionHeight });
}
