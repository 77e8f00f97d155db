/*
 * Shows the last navigation item's title and buttons, with a back button named after the item
 * below it. Changes to items, style or title attributes lead to refresh, which rebuilds the
 * subviews and asks for layout; layoutSubviews then places the back button and left items from the
 * left, the right items from the right, and the title in the room between. Items report changes
 * through handlers that hold the bar weakly. The bar must already be owned by a shared_ptr when
 * items are set, since those handlers come from shared_from_this.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/Appearance.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace vyra {

NavigationBar::NavigationBar()
    : View(Rect(0, 0, 320, kHeight))
{
}

void NavigationBar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    refresh();
}

void NavigationBar::setItems(std::vector<NavigationItemPtr> items, bool)
{
    // The outgoing items must stop refreshing this bar. An item that is also in the new list gets
    // its handler back in the loop below.
    for (auto& item : m_items)
        item->setChangeHandler({});
    m_items = std::move(items);
    // The bar owns its items and they own their handlers, so a strong pointer here would form a
    // cycle and keep the bar alive.
    std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(shared_from_this());
    for (auto& item : m_items) {
        item->setChangeHandler([weak] {
            if (auto self = weak.lock())
                self->refresh();
        });
    }
    refresh();
}

ImagePtr NavigationBar::backgroundImageForBarMetrics(BarMetrics metrics) const
{
    auto it = m_backgroundImages.find(metrics);
    return it == m_backgroundImages.end() ? nullptr : it->second;
}

void NavigationBar::setBackgroundImage(ImagePtr image, BarMetrics metrics)
{
    // Just the default metrics are recorded as an appearance property, and drawRect reads that
    // same entry.
    if (metrics == BarMetrics::Default)
        noteAppearancePropertySet(AppearanceKey::kBackgroundImage);
    m_backgroundImages[metrics] = std::move(image);
    setNeedsDisplay();
}

void NavigationBar::setShadowImage(ImagePtr image)
{
    noteAppearancePropertySet(AppearanceKey::kShadowImage);
    m_shadowImage = std::move(image);
    setNeedsDisplay();
}

void NavigationBar::setTitleFont(std::optional<Font> font)
{
    // An empty value goes back to the semibold 17 point system font at the next refresh.
    m_titleFont = font;
    refresh();
}

void NavigationBar::setTitleColor(std::optional<Color> color)
{
    m_titleColor = color;
    refresh();
}

std::string NavigationBar::backButtonTitle() const
{
    auto back = backItem();
    if (!back)
        return {};
    // An explicit back item decides the title even when its own title is empty; the item's title
    // and the "Back" fallback are then not consulted.
    if (auto item = back->backBarButtonItem())
        return item->title();
    if (!back->title().empty())
        return back->title();
    return "Back";
}

std::shared_ptr<View> NavigationBar::viewForItem(const BarButtonItemPtr& item)
{
    // A custom view is used as it is and gets no change handler here; other items get a button
    // built for them and are watched.
    if (auto custom = item->customView())
        return custom;
    auto button = BarButtonItem::makeBarView(item);
    watchItem(item);
    return button;
}

void NavigationBar::watchItem(const BarButtonItemPtr& item)
{
    std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(shared_from_this());
    item->setChangeHandler([weak] {
        if (auto self = weak.lock())
            self->refresh();
    });
}

// Takes the old item views and title view out first, then adds what the current top item asks for.
// The title label and the back button are created once and reused, so their settings and the tap
// action survive a rebuild. Frames are left to the layout pass requested at the end.
void NavigationBar::refresh()
{
    for (auto& v : m_leftViews)
        v->removeFromSuperview();
    for (auto& v : m_rightViews)
        v->removeFromSuperview();
    m_leftViews.clear();
    m_rightViews.clear();
    if (m_titleView)
        m_titleView->removeFromSuperview();
    m_titleView.reset();

    auto top = topItem();
    // The label is made on the first refresh, not in the constructor, and stays a subview from
    // then on.
    if (!m_titleLabel) {
        m_titleLabel = std::make_shared<Label>();
        m_titleLabel->setTextAlignment(TextAlignment::Center);
        // A long title shrinks a little between the bar's items, then ends in an ellipsis.
        m_titleLabel->setAdjustsFontSizeToFitWidth(true);
        m_titleLabel->setMinimumScaleFactor(kTitleMinimumScaleFactor);
        m_titleLabel->setLineBreakMode(LineBreakMode::TruncateTail);
        addSubview(m_titleLabel);
    }
    m_titleLabel->setFont(m_titleFont.value_or(Font::systemFont(17, Font::Weight::Semibold)));
    m_titleLabel->setTextColor(
        m_titleColor.value_or(m_barStyle == BarStyle::Black ? Color::whiteColor() : Color::black()));
    // The label gets its text even when a title view replaces it below, where it is merely hidden.
    m_titleLabel->setText(top ? top->title() : std::string());
    if (top && top->titleView()) {
        m_titleView = top->titleView();
        m_titleLabel->setHidden(true);
        addSubview(m_titleView);
    } else {
        m_titleLabel->setHidden(false);
    }

    // Hidden left items do not count. A top item whose left items are all hidden still gets its
    // back button, while one visible left item suppresses it unless the item says both may show.
    bool leftItemsShown = top
        && std::any_of(top->leftBarButtonItems().begin(), top->leftBarButtonItems().end(),
            [](const auto& item) { return !item->isHidden(); });
    bool showBack
        = top && backItem() && !top->hidesBackButton() && (!leftItemsShown || top->leftItemsSupplementBackButton());
    if (showBack) {
        if (!m_backButton) {
            m_backButton = std::make_shared<Button>(ButtonType::System);
            m_backButton->setAccessibilityIdentifier("BackButton");
            // The button belongs to the bar, so its action holds the bar weakly. The back action
            // is read at tap time, so one set after the button was made still works.
            std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(shared_from_this());
            m_backButton->addAction(
                [weak](Control&) {
                    auto self = weak.lock();
                    if (self && self->m_backAction)
                        self->m_backAction();
                },
                ControlEvents::kTouchUpInside);
        }
        // Set on each refresh, because the item below or its title may have changed since the
        // button was made.
        m_backButton->setTitle("‹ " + backButtonTitle());
        if (!m_backButton->superview())
            addSubview(m_backButton);
    } else if (m_backButton) {
        m_backButton->removeFromSuperview();
    }
    auto show = [this](const std::vector<BarButtonItemPtr>& items, std::vector<std::shared_ptr<View>>& views) {
        for (auto& item : items) {
            // A hidden item gets no view but is still watched; without that, unhiding it would not
            // bring it back.
            if (item->isHidden()) {
                watchItem(item);
                continue;
            }
            views.push_back(viewForItem(item));
            addSubview(views.back());
        }
    };
    if (top) {
        show(top->leftBarButtonItems(), m_leftViews);
        show(top->rightBarButtonItems(), m_rightViews);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void NavigationBar::layoutSubviews()
{
    double w = bounds().width(), h = bounds().height();
    // Both sides keep an 8 point margin, and each placed view moves its side's edge by its width
    // plus an 8 point gap. A back button 60 wide moves left from 8 to 76.
    double left = 8, right = w - 8;
    if (m_backButton && m_backButton->superview()) {
        Size s = m_backButton->sizeThatFits({});
        m_backButton->setFrame({ left, (h - s.height) / 2, s.width, s.height });
        left += s.width + 8;
    }
    for (auto& v : m_leftViews) {
        Size s = v->sizeThatFits({});
        // A view that reports no fitting width, as a custom view may, keeps the size it already
        // has.
        if (s.width <= 0)
            s = v->bounds().size;
        v->setFrame({ left, (h - s.height) / 2, s.width, s.height });
        left += s.width + 8;
    }
    // Right items from the right edge inwards, in order.
    for (auto& v : m_rightViews) {
        Size s = v->sizeThatFits({});
        if (s.width <= 0)
            s = v->bounds().size;
        // The right edge is moved before placing, since the frame needs the view's left side. The
        // first item of the list therefore ends up outermost.
        right -= s.width;
        v->setFrame({ right, (h - s.height) / 2, s.width, s.height });
        right -= 8;
    }
    std::shared_ptr<View> title = m_titleView ? m_titleView : std::static_pointer_cast<View>(m_titleLabel);
    if (title) {
        // A title view keeps its own size, while the label is measured from its text.
        Size s = m_titleView ? m_titleView->bounds().size : m_titleLabel->sizeThatFits({});
        // Centred on the bar when it fits there, else moved towards the roomier side, never under an item;
        // what still does not fit the room between the items shrinks and then truncates (the label's part).
        double room = std::max(0.0, right - left);
        double tw = std::min(s.width, room);
        // On a bar 320 wide with left 76 and right 312, a title 200 wide would be centred at 60,
        // which lies under the back button, so it moves to 76. The inner max keeps the upper limit
        // from falling below the lower one when the items leave no room, as clamp requires.
        double x = std::clamp((w - tw) / 2, left, std::max(left, right - tw));
        title->setFrame({ x, (h - s.height) / 2, tw, s.height });
    }
}

Size NavigationBar::sizeThatFits(Size size) const
{
    // The height is fixed whatever is asked; a width of zero or less means the current width.
    return { size.width > 0 ? size.width : bounds().width(), kHeight };
}

void NavigationBar::writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const
{
    if (isHidden() || alpha() <= 0.01)
        return;
    auto top = topItem();
    std::string line = "NavigationBar";
    if (top && !top->title().empty())
        line += " " + ScreenTextWriter::quoted(top->title());
    // The title is part of the bar's own line, so the label is not written again below. A title
    // view is written as a child.
    writer.line(*this, line);
    writer.indent();
    if (top && !top->prompt().empty())
        writer.line(*this, "Prompt " + ScreenTextWriter::quoted(top->prompt()));
    if (m_backButton && m_backButton->superview())
        writer.line(*m_backButton, "Back " + ScreenTextWriter::quoted(backButtonTitle()));
    for (auto& v : m_leftViews)
        v->writeScreenText(writer, visibleInWindow);
    if (m_titleView)
        m_titleView->writeScreenText(writer, visibleInWindow);
    // Right items are stored from the edge inwards, so going backwards writes them in the order
    // they appear from left to right.
    for (auto it = m_rightViews.rbegin(); it != m_rightViews.rend(); ++it)
        (*it)->writeScreenText(writer, visibleInWindow);
    writer.outdent();
}

void NavigationBar::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    // A bar just under the status bar draws its background behind the status bar too, so content scrolled
    // under the bar never shows above it.
    Rect background = b;
    double above = frame().origin.y;
    // With the bar at y 20, the background starts at -20 and is 64 high. A bar at 0, or further
    // down than the status bar's height, keeps its plain bounds.
    if (above > 0 && above <= kStatusBarHeight) {
        background.origin.y -= above;
        background.size.height += above;
    }
    // The background image, when set, is all of the bar's background (a clear one leaves the page showing);
    // else the tint, else the style's own colour. A translucent tint is drawn opaque: the bar stands for a
    // frosted one, and rows scrolled up under it never show through it or the status bar's strip.
    if (auto image = backgroundImageForBarMetrics(BarMetrics::Default))
        context.drawImage(*image, background);
    else if (m_barTintColor)
        context.fillRect(background, m_barTintColor->withAlpha(1));
    else
        context.fillRect(background, m_barStyle == BarStyle::Black ? kBlackStyleColor : kDefaultStyleColor);
    if (m_shadowImage)
        context.drawImage(*m_shadowImage, Rect(0, b.height(), b.width(), 0.5));
    else
        context.fillRect(Rect(0, b.height() - 0.5, b.width(), 0.5), Color::white(0.7));
}

void NavigationBar::applyAppearance(const AppearanceSettings& settings)
{
    View::applyAppearance(settings);
    // An image missing from the settings leaves the current one in place.
    if (auto image = settings.image(AppearanceKey::kBackgroundImage))
        setBackgroundImage(image, BarMetrics::Default);
    if (auto image = settings.image(AppearanceKey::kShadowImage))
        setShadowImage(image);
}

ImagePtr NavigationBar::backIndicatorImage()
{
    // Drawn on the first call and shared afterwards, at the scale the main screen had then.
    static OnceFlag once;
    static ImagePtr image;
    once.call([] {
        double scale = Screen::mainScreen().scale();
        auto context = GraphicsContext::createImageContext({ 13, 21 }, false, scale);
        BezierPath chevron;
        chevron.moveTo({ 11, 1.5 });
        chevron.lineTo({ 2, 10.5 });
        chevron.lineTo({ 11, 19.5 });
        context->setLineWidth(3);
        context->setLineCap(LineCap::Round);
        context->setLineJoin(LineJoin::Round);
        context->strokePath(chevron, Color::black());
        image = context->makeImage()->imageWithRenderingMode(Image::RenderingMode::AlwaysTemplate);
    });
    return image;
}

}
