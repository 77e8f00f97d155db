#pragma once

// Layout metrics of the post-pair choice pages (wrist selection, crown) for the current screen class; 0 on an
// unknown screen class.
class BRVGandlePostPairLayout {
public:
    static double titleFontSize();
    static double detailFontSize();
    static double buttonWidth();
    static double detailEdgePadding();
    static double buttonEdgePadding();
    static double verticalTitleInset();
    static double restoreImageVerticalInsetFromBottomOfScreen();
    static double restoreButtonInsetFromBottomOfImage();
    static double setupButtonInsetFromBottomOfImage();
    static double interButtonVerticalPadding();
    static double interButtonHorizontalGap();
    static double wristDetailLabelInsetFromBottomOfImage();
    static double leftRightButtonInsetFromBottomDetailLabel();
};
