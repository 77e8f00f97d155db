// A text view's caret, line padding and fitting height, which editors use to keep the caret in sight.
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vyra;

namespace {

// The inset of 5 on every side is the 5 in the expectations below; the caret's x adds the line
// padding to it.
std::shared_ptr<TextView> textView(const std::string& text, double width = 200)
{
    auto view = std::make_shared<TextView>(Rect { { 0, 0 }, { width, 40 } });
    view->setFont(Font::systemFont(17));
    view->setTextContainerInset({ 5, 5, 5, 5 });
    view->setText(text);
    return view;
}

}

TEST(UITextViewMetricsTest, CaretStartsInsideInsetAndPaddingAndMovesAlongTheLine)
{
    auto view = textView("");
    Rect empty = view->caretRectForPosition(0);
    EXPECT_DOUBLE_EQ(empty.x(), 5 + view->lineFragmentPadding());
    EXPECT_DOUBLE_EQ(empty.y(), 5);
    // Even without text the caret has a height, so an empty editor can still show it.
    EXPECT_GT(empty.height(), 0);

    view->setText("abc");
    Rect afterOne = view->caretRectForPosition(1);
    Rect atEnd = view->caretRectForPosition(3);
    EXPECT_GT(afterOne.x(), empty.x());
    EXPECT_GT(atEnd.x(), afterOne.x());
    EXPECT_DOUBLE_EQ(atEnd.y(), empty.y());
    // Past the end is the end.
    EXPECT_EQ(view->caretRectForPosition(99), atEnd);
    // Setting the text put the selection at its end, and asking for caret rectangles at other
    // positions did not move it.
    EXPECT_EQ(view->selectedRange(), (TextRange { 3, 0 }));

    view->setLineFragmentPadding(12);
    EXPECT_DOUBLE_EQ(view->caretRectForPosition(0).x(), 5 + 12);
}

TEST(UITextViewMetricsTest, CaretGoesDownWithLinesAndAfterAFinalBreak)
{
    auto view = textView("one\ntwo");
    Rect first = view->caretRectForPosition(2);
    // Positions count the break as one character: "two" starts at 4, so 6 lies in the second line
    // and 2 in the first.
    Rect second = view->caretRectForPosition(6);
    EXPECT_GT(second.y(), first.y());
    view->setText("one\n");
    // Position 4 is just after the break. No character follows, yet the caret stands on a new line
    // at its left edge.
    Rect afterBreak = view->caretRectForPosition(4);
    EXPECT_GT(afterBreak.y(), first.y());
    EXPECT_DOUBLE_EQ(afterBreak.x(), 5 + view->lineFragmentPadding());
}

TEST(UITextViewMetricsTest, FittingHeightGrowsWithWrappedTextAndIncludesInsets)
{
    auto view = textView("");
    double empty = view->fittingHeightForWidth(200);
    // The insets alone take 5 + 5 points.
    EXPECT_GE(empty, 10);
    // The long run has no space to break at, so it has to be wrapped inside the word.
    view->setText(std::string(400, 'w') + " end");
    double narrow = view->fittingHeightForWidth(100);
    double wide = view->fittingHeightForWidth(400);
    EXPECT_GT(narrow, wide);
    EXPECT_GT(wide, empty);
    // The height is rounded up to a whole point.
    EXPECT_EQ(narrow, std::ceil(narrow));
    // A final line break makes room for the line the caret goes to.
    view->setText("one");
    double one = view->fittingHeightForWidth(200);
    view->setText("one\n");
    EXPECT_GT(view->fittingHeightForWidth(200), one);
    // A view given the fitting height must have room for the caret's line too.
    EXPECT_LE(view->caretRectForPosition(4).maxY(), view->fittingHeightForWidth(200));
}
