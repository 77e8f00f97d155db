/*
 * Exercises the views of a software update screen one by one, along with the toolkit parts they
 * lean on: HTML reduced to text, CSS colours, footer views made by class name, and tinting. Most
 * tests build a single view, set its state and read it back through accessors or its line of
 * screen text, without a window. The footer test is the exception in its setup, as it registers a
 * class in a registry shared by the whole process and has to take it out again.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListController.h"
#include "platform/ui/ListHeaderFooterView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressRingView.h"
#include "platform/ui/SoftwareUpdateAnimatedIcon.h"
#include "platform/ui/SoftwareUpdateReleaseNotesDetail.h"
#include "platform/ui/SoftwareUpdateTableView.h"
#include "platform/ui/SoftwareUpdateTitleCell.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(WebView, ShowsTheDocumentAsTextAndRunsStyleScripts)
{
    struct Case {
        const char* name;
        const char* html;
        const char* text;
    };
    // Each row fixes one rule of the conversion. The numeric references &#233; and &#xE9; are the
    // same character in decimal and hex. A dropped reference leaves a space on both sides, which
    // then fold into one, so "a &#xZZ; b" becomes "a b". The surrogate row uses 0xD847 and 56320,
    // which is 0xDC00; both lie in the range D800 to DFFF, where no value is a character by
    // itself.
    const Case cases[] = {
        { "blocks on lines", "<h1>2.1</h1><p>Faster <b>apps</b>.</p><ul><li>One</li><li>Two</li></ul>",
            "2.1\nFaster apps.\nOne\nTwo" },
        { "entities", "<p>A &amp; B &lt;C&gt; &#233;t&#xE9; &quot;q&quot;</p>", "A & B <C> été \"q\"" },
        { "white space folds", "  one\n\n   two  ", "one two" },
        { "scripts and styles are no text", "<head><style>p{}</style></head><script>x()</script><p>Body</p>", "Body" },
        { "a bad entity is dropped", "<p>a &#xZZ; b &#0; c</p>", "a b c" },
        { "an open tag ends the text", "text <b", "text" },
        // Found by fuzzing: a reference to half of a UTF-16 pair came out as invalid UTF-8.
        { "a surrogate reference is dropped", "<p>a &#xD847; b &#56320; c</p>", "a b c" },
        { "end tags in any case", "<SCRIPT>x()</Script><Title>T</TITLE><p>Body</p>", "Body" },
        { "an unended script hides the rest", "<p>a</p><script>x()", "a" },
        { "ampersands without entities stay text", "a && b &c d", "a && b &c d" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebView::plainTextFromHTML(c.html), c.text);
    }

    auto web = std::make_shared<WebView>(Rect { 0, 0, 300, 200 });
    web->loadHTMLString("<p>Notes</p>");
    EXPECT_EQ(web->documentText(), "Notes");
    // Read before the scripts run, so that the false further down is known to come from the
    // userSelect assignment.
    EXPECT_TRUE(web->allowsTextSelection());
    web->stringByEvaluatingJavaScriptFromString("document.body.style.webkitUserSelect='none';");
    web->stringByEvaluatingJavaScriptFromString("document.body.style.backgroundColor='rgba(28, 28, 30, 1)';");
    web->stringByEvaluatingJavaScriptFromString("document.body.style.color='#FFFFFF';");
    web->stringByEvaluatingJavaScriptFromString("window.scrollTo(0, 0);");
    EXPECT_FALSE(web->allowsTextSelection());
    EXPECT_EQ(web->bodyBackgroundColor(), Color::rgb255(28, 28, 30));
    EXPECT_EQ(web->bodyTextColor(), Color::whiteColor());
    // The body's text colour has to reach the inner scroll view as well, not just the web view's
    // own record of it.
    EXPECT_EQ(web->scrollView()->textColor(), Color::whiteColor());
    // The scrollTo call counts too, although it sets none of the values read here.
    EXPECT_EQ(web->evaluatedScripts().size(), 4u);
    // Link colour arrives by a different route from the others: it is taken from the style sheet's
    // a:link rule and not from a script.
    web->setUserStyleSheet("a:link {color: rgba(255, 149, 0, 1);}\n");
    EXPECT_EQ(web->linkColor(), Color::rgb255(255, 149, 0));
}

TEST(WebView, CSSColours)
{
    EXPECT_EQ(WebView::colorFromCSS("#fff"), Color::whiteColor());
    EXPECT_EQ(WebView::colorFromCSS(" black "), Color::black());
    EXPECT_EQ(WebView::colorFromCSS("rgb(255, 0, 0)"), Color::rgb(1, 0, 0));
    EXPECT_EQ(WebView::colorFromCSS("rgba(0, 0, 255, 2)"), Color::rgb(0, 0, 1, 1)) << "alpha is clamped";
    // Five digits fit neither the three-digit nor the six-digit form.
    EXPECT_EQ(WebView::colorFromCSS("#12345"), std::nullopt);
    EXPECT_EQ(WebView::colorFromCSS("#GGGGGG"), std::nullopt);
    // This is a real CSS colour name, yet the parser does not know it, so callers need an answer
    // for nullopt even when the CSS is valid.
    EXPECT_EQ(WebView::colorFromCSS("chartreuse"), std::nullopt);
    EXPECT_EQ(WebView::colorFromCSS("RGB( 255 ,0,0 )"), Color::rgb(1, 0, 0));
    // A fourth value is read as alpha under the plain rgb name too.
    EXPECT_EQ(WebView::colorFromCSS("rgb(0, 0, 255, 0.5)"), Color::rgb(0, 0, 1, 0.5));
    // Found by fuzzing: a number of points only threw out of the parser.
    for (const char* css : { "rgb(.,0,0)", "rgb(0,.,0)", "rgba(0,0,0,.)", "rgb(1.2.3,0,0)", "rgb(,0,0)", "rgb(0,0)",
             "rgb(0,0,0,0,0)", "rgb(0,0,0", "rgb(-1,0,0)", "rgb(1e3,0,0)", "rgb()" }) {
        SCOPED_TRACE(css);
        // Malformed input gives nullopt and must not throw: a point without digits, two points, an
        // empty or missing value, a fifth value, no closing bracket. A sign or an exponent is
        // refused as well, so -1 is rejected and not clamped to 0, unlike an alpha that is too
        // high.
        EXPECT_EQ(WebView::colorFromCSS(css), std::nullopt);
    }
}

TEST(SoftwareUpdateTableView, EachModeShowsItsOwnView)
{
    vyra::testing::TaskEnvironment env;
    auto made = std::make_shared<SoftwareUpdateTableView>();
    auto& table = *made;
    table.setFrame({ 0, 0, 320, 480 });
    table.setCurrentVersion("Watch OS 2.0");
    struct Case {
        int32_t mode;
        bool current;
        bool checking;
    };
    // One table goes through the modes in turn, so every step after the first also checks that the
    // previous mode's views were put away. The rows mode shows none of them.
    for (const auto& c : { Case { SoftwareUpdateTableView::kModeCurrentVersion, true, false },
             Case { SoftwareUpdateTableView::kModeChecking, false, true },
             Case { SoftwareUpdateTableView::kModeRows, false, false } }) {
        SCOPED_TRACE(c.mode);
        table.setMode(c.mode);
        table.layoutIfNeeded();
        EXPECT_EQ(!table.currentVersionLabel()->isHidden(), c.current);
        EXPECT_EQ(!table.subtitleLabel()->isHidden(), c.current);
        EXPECT_EQ(!table.checkingLabel()->isHidden(), c.checking);
        EXPECT_EQ(table.checkingSpinner()->isAnimating(), c.checking);
    }
    EXPECT_EQ(table.currentVersionLabel()->text(), "Watch OS 2.0");
}

TEST(ProgressRingView, ClampsItsProgressAndSaysItOnScreen)
{
    ProgressRingView ring(0);
    // The ring has a fixed size: even an empty proposal gets the full diameter back.
    EXPECT_EQ(ring.sizeThatFits({}), (Size { ProgressRingView::kDiameter, ProgressRingView::kDiameter }));
    ring.setCurrentProgress(0.42f);
    EXPECT_EQ(ring.screenTextLine(), "ProgressRing 42%");
    // Progress is kept within 0 to 1, so 3 becomes 1 and -1 becomes 0.
    ring.setCurrentProgress(3);
    EXPECT_FLOAT_EQ(ring.currentProgress(), 1);
    ring.setCurrentProgress(-1);
    EXPECT_FLOAT_EQ(ring.currentProgress(), 0);
}

TEST(SoftwareUpdateTitleCell, ShowsTheUpdateStatusAndProgress)
{
    auto cell = std::make_shared<SoftwareUpdateTitleCell>();
    cell->setFrame({ 0, 0, 320, 90 });
    cell->setText("Watch OS 2.1");
    cell->setDetailText("Vyra");
    cell->setStatusMessage("Paused");
    cell->setProgress(0.5f);
    cell->setProgressDisplayStyle(SoftwareUpdateTitleCell::kProgressPaused);
    cell->setAnimatingGearView(true);
    cell->layoutIfNeeded();
    // The closing word "paused" stems from the display style, while the quoted "Paused" is the
    // free status text; setting one does not stand in for the other.
    EXPECT_EQ(cell->screenTextLine(), "UpdateTitle \"Watch OS 2.1\" \"Vyra\" status \"Paused\" progress 50% paused");
    EXPECT_TRUE(cell->animatedIcon()->isAnimating());
    auto table = std::make_shared<SoftwareUpdateTableView>();
    table->setFrame({ 0, 0, 320, 480 });
    // Measured before the summary is set, so the summary is the only thing that can account for
    // the greater height later.
    double plain = cell->preferredHeightForTable(*table);
    cell->setReleaseNotesSummary("<p>Fixes and improvements.</p>");
    EXPECT_GT(cell->preferredHeightForTable(*table), plain) << "the summary adds its height";
    EXPECT_EQ(cell->releaseNotesSummaryView()->documentText(), "Fixes and improvements.");
}

namespace {

// A footer view that reveals the order in which the list treats it. Its height is 0 until it has
// been laid out and a tenth of the width afterwards, so a list that asks too early gets the wrong
// number.
class TestFooterView : public View, public ListHeaderFooterView {
public:
    std::string className() const override { return "TestFooterView"; }
    void initWithSpecifier(const SpecifierPtr& group) override { m_group = group; }
    double preferredHeightForWidth(double width) override { return m_laidOut ? width / 10 : 0; }
    void layoutSubviews() override { m_laidOut = true; }
    SpecifierPtr group() const { return m_group.lock(); }

private:
    // Weak, so the footer does not keep its group alive; group() returns null once the specifier
    // is gone.
    std::weak_ptr<Specifier> m_group;
    bool m_laidOut = false;
};

class FooterList : public ListController {
public:
    SpecifierList specifiers() override
    {
        // The specifiers are built once and then served from the cache. Building new ones on each
        // call would break the test's comparison of the footer's group with specifierForID("G"),
        // which compares pointers.
        if (!hasCachedSpecifiers()) {
            auto group = Specifier::groupSpecifierWithIdentifier("G");
            group->setFooterText("Shown by the footer view");
            group->setStringProperty(SpecifierKey::kFooterViewClass, "TestFooterView");
            auto plain = Specifier::groupSpecifierWithIdentifier("P");
            plain->setFooterText("Plain footer");
            plain->setStringProperty(SpecifierKey::kFooterViewClass, "NoSuchFooterView");
            // Each group specifier opens a section, so G with its row is section 0 and P with its
            // row is section 1.
            setCachedSpecifiers({ group, Specifier::buttonSpecifier("Row", nullptr, {}), plain,
                Specifier::buttonSpecifier("Other", nullptr, {}) });
        }
        return cachedSpecifiers();
    }
};

}

TEST(ListController, AGroupsFooterViewClassIsMadeByNameAndHandedTheGroup)
{
    // Must come before the list asks for the footer, since the list only has the name
    // "TestFooterView" from the group's property and finds the class through the registry.
    ClassRegistry::shared().registerClass(
        "TestFooterView", [] { return std::static_pointer_cast<Object>(std::make_shared<TestFooterView>()); });
    auto list = std::make_shared<FooterList>();
    list->loadViewIfNeeded();
    auto table = list->table();
    table->setFrame({ 0, 0, 320, 480 });
    auto view = std::dynamic_pointer_cast<TestFooterView>(list->tableViewViewForFooterInSection(*table, 0));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->group(), list->specifierForID("G"));
    EXPECT_EQ(list->tableViewTitleForFooterInSection(*table, 0), std::nullopt) << "the view shows the text";
    // 320 / 10 = 32; a result of 0 would mean that the height was asked for before layout.
    EXPECT_EQ(list->tableViewHeightForFooterInSection(*table, 0), 32) << "laid out at the table's width first";
    // An unknown class gives no view; the text stays hidden rather than shown twice.
    EXPECT_FALSE(list->tableViewViewForFooterInSection(*table, 1));
    // The registry is shared, so the name would otherwise still resolve in tests that run later.
    ClassRegistry::shared().unregisterClass("TestFooterView");
}

TEST(Button, ATitleThatFollowsTheTintTakesANewOne)
{
    auto button = std::make_shared<Button>(ButtonType::System);
    button->setTitle("Agree");
    // The title is set first, so the label already has a colour that the new tint must replace.
    button->setTintColor(Color::rgb255(255, 149, 0));
    EXPECT_EQ(button->titleLabel()->textColor(), Color::rgb255(255, 149, 0));
}

TEST(ImageView, ATemplateImageIsDrawnInTheTint)
{
    auto view = std::make_shared<ImageView>(NavigationBar::backIndicatorImage());
    view->sizeToFit();
    view->setTintColor(Color::rgb(1, 0, 0));
    auto size = view->bounds().size;
    // An empty image would leave nothing to draw and no pixels to search, so this stops the test
    // before a context is made from it.
    ASSERT_GT(size.width, 0);
    // A scale of 1 gives one pixel per point.
    auto context = GraphicsContext::createImageContext(size, false, 1);
    view->drawRect(*context, view->bounds());
    auto image = context->makeImage();
    bool red = false;
    for (int y = 0; y < image->pixelHeight() && !red; ++y)
        for (int x = 0; x < image->pixelWidth() && !red; ++x) {
            auto pixel = image->pixelAt(x, y);
            // One clearly red pixel is enough. The limits are loose because pixels at the edge of
            // the shape may be partly transparent, and the search ends at the first match.
            red = pixel.alpha > 0.5 && pixel.red > 0.9 && pixel.green < 0.1;
        }
    EXPECT_TRUE(red);
}

TEST(SoftwareUpdateReleaseNotesDetail, ShowsTheNotesItIsHanded)
{
    auto page = std::make_shared<SoftwareUpdateReleaseNotesDetail>();
    // Notes are handed over once before the test touches the web view and once after, and both
    // must end up in it.
    page->setReleaseNotes("<p>Before load</p>");
    ASSERT_TRUE(page->webView());
    EXPECT_EQ(page->webView()->documentText(), "Before load");
    page->setReleaseNotes("<p>After load</p>");
    EXPECT_EQ(page->webView()->documentText(), "After load");
}

TEST(SoftwareUpdateAnimatedIcon, StacksTheGearsItsSubclassSupplies)
{
    class Gears : public SoftwareUpdateAnimatedIcon {
    public:
        std::shared_ptr<View> outerGearView() override { return std::make_shared<View>(); }
        std::shared_ptr<View> innerGearView() override { return std::make_shared<View>(); }
    };
    auto icon = std::make_shared<Gears>();
    icon->setFrame({ 0, 0, 60, 60 });
    icon->layoutIfNeeded();
    // Asserted, not just expected, because front() on an empty list below would be undefined.
    ASSERT_EQ(icon->gearViews().size(), 2u);
    // The supplied gears have no frame of their own; layout stretches them to the icon's bounds.
    EXPECT_EQ(icon->gearViews().front()->frame(), (Rect { 0, 0, 60, 60 }));
    icon->layoutIfNeeded();
    EXPECT_EQ(icon->subviews().size(), 2u) << "installed once";
}
