/*
 * Gives the post-pair pages their font sizes, widths and gaps, each chosen from three numbers by
 * screen class. Nothing is cached: a call looks its value up afresh, so the functions can be
 * called in any order.
 */
#include "companion/setup/pages/wrist/BRVGandlePostPairLayout.h"

#include "companion/app/BRVScreenSize.h"

double BRVGandlePostPairLayout::titleFontSize()
{
    return BRVValueForScreenSize(22, 24, 26);
}
double BRVGandlePostPairLayout::detailFontSize()
{
    return BRVValueForScreenSize(14, 14, 16);
}
double BRVGandlePostPairLayout::buttonWidth()
{
    return BRVValueForScreenSize(141.5, 141.5, 133);
}
double BRVGandlePostPairLayout::detailEdgePadding()
{
    return BRVValueForScreenSize(15, 43.5, 15);
}
double BRVGandlePostPairLayout::buttonEdgePadding()
{
    // The first two classes reuse the detail padding, which lines the buttons up with the text at
    // 15 and 43.5; the third has its own 72.
    return BRVValueForScreenSize(detailEdgePadding(), detailEdgePadding(), 72);
}
double BRVGandlePostPairLayout::verticalTitleInset()
{
    return BRVValueForScreenSize(67, 72, 87);
}
double BRVGandlePostPairLayout::restoreImageVerticalInsetFromBottomOfScreen()
{
    return BRVValueForScreenSize(143, 211.5, 203);
}
double BRVGandlePostPairLayout::restoreButtonInsetFromBottomOfImage()
{
    return BRVValueForScreenSize(15, 40, 40);
}
double BRVGandlePostPairLayout::setupButtonInsetFromBottomOfImage()
{
    return BRVValueForScreenSize(38, 69.9, 69);
}
double BRVGandlePostPairLayout::interButtonVerticalPadding()
{
    return BRVValueForScreenSize(8, 8, 8);
}
double BRVGandlePostPairLayout::interButtonHorizontalGap()
{
    // At the minimum button width a pair spans 141.5 + 5 + 141.5 = 288 in the first two classes
    // and 133 + 7.5 + 133 = 273.5 in the third.
    return BRVValueForScreenSize(5, 5, 7.5);
}
double BRVGandlePostPairLayout::wristDetailLabelInsetFromBottomOfImage()
{
    return BRVValueForScreenSize(12, 57, 44);
}
double BRVGandlePostPairLayout::leftRightButtonInsetFromBottomDetailLabel()
{
    return BRVValueForScreenSize(12, 17, 17);
}
