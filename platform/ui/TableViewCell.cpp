/*
 * Builds the parts of a table row on demand, lays them out for the cell's style, and draws the
 * edit control, selection fill and standard accessory directly instead of as subviews. Editing and
 * swipe buttons are bits of one state mask, and both setters funnel into transitionToState, which
 * announces the change, stores the mask, attaches or drops the buttons, and reports completion at
 * once or after a delay. Layout and drawing both read that mask through editingControlFrame, so
 * the content indent and the painted circle agree. A second output path writes the row as a line
 * of text, followed by its custom subviews.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"

#include <cmath>

namespace vyra {

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44))
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::whiteColor());
}

// Creates the content view at most once. Every accessor that adds a label or image calls this
// first, and so does layoutSubviews, so the content view exists before anything is placed in it.
void TableViewCell::ensureContentView()
{
    if (m_contentView)
        return;
    m_contentView = std::make_shared<View>(bounds());
    m_contentView->setOpaque(false);
    addSubview(m_contentView);
}

std::shared_ptr<View> TableViewCell::contentView()
{
    ensureContentView();
    return m_contentView;
}

// Creates the label on first request, so a null m_textLabel means no title was ever asked for;
// layout, selection and text output all test for that. Asking for the label just to read it
// therefore also creates it and schedules a layout.
std::shared_ptr<Label> TableViewCell::textLabel()
{
    if (!m_textLabel) {
        ensureContentView();
        m_textLabel = std::make_shared<Label>();
        m_textLabel->setFont(Font::systemFont(m_style == TableViewCellStyle::Value2 ? 15 : 17));
        if (m_style == TableViewCellStyle::Value2) {
            m_textLabel->setTextAlignment(TextAlignment::Right);
            m_textLabel->setTextColor(tintColor());
        }
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return m_textLabel;
}

// Returns null for the Default style, which has no second label, so callers must check the result.
// For the other styles the label is created on first use with the style's font, and colour and
// alignment where they differ.
std::shared_ptr<Label> TableViewCell::detailTextLabel()
{
    if (m_style == TableViewCellStyle::Default)
        return nullptr;
    if (!m_detailTextLabel) {
        ensureContentView();
        m_detailTextLabel = std::make_shared<Label>();
        switch (m_style) {
        case TableViewCellStyle::Value1:
            m_detailTextLabel->setFont(Font::systemFont(17));
            m_detailTextLabel->setTextColor(Color::gray());
            m_detailTextLabel->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            m_detailTextLabel->setFont(Font::systemFont(15));
            break;
        default:
            m_detailTextLabel->setFont(Font::systemFont(12));
            break;
        }
        m_contentView->addSubview(m_detailTextLabel);
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

std::shared_ptr<ImageView> TableViewCell::imageView()
{
    if (!m_imageView) {
        ensureContentView();
        m_imageView = std::make_shared<ImageView>();
        m_contentView->addSubview(m_imageView);
        setNeedsLayout();
    }
    return m_imageView;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    m_accessoryType = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(const std::shared_ptr<View>& view)
{
    // The old view is detached only when a different one replaces it. The new one becomes a child
    // of the cell, not of the content view, because the content view is narrowed to end before it.
    if (m_accessoryView && m_accessoryView != view)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = view;
    if (view)
        addSubview(view);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(const std::shared_ptr<View>& view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = view;
    if (view) {
        view->setFrame(bounds());
        // Index 0 keeps the background beneath the content view and any accessory or swipe button.
        insertSubviewAtIndex(view, 0);
    }
}

void TableViewCell::setSelectedBackgroundView(const std::shared_ptr<View>& view)
{
    // The view is only stored, not added as a subview: drawRect takes its background colour for
    // the selection fill.
    m_selectedBackgroundView = view;
    setNeedsDisplay();
}

// The animation flag is ignored and the change shows at the next redraw. The title is highlighted
// only when the selection style paints a fill.
void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    if (m_textLabel)
        m_textLabel->setHighlighted(selected && m_selectionStyle != TableViewCellSelectionStyle::None);
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

namespace {
// Shared by all cells and starting at 1, so 0 can mark a cell with no pending transition.
uint64_t s_nextStateToken = 1;
constexpr double kDeleteConfirmationPadding = 15;
}

void TableViewCell::setEditing(bool editing, bool animated)
{
    // Only the edit bit changes; a shown set of swipe buttons keeps its own bit.
    unsigned state = editing ? (m_stateMask | TableViewCellStateMask::kShowingEditControl)
                             : (m_stateMask & ~TableViewCellStateMask::kShowingEditControl);
    transitionToState(state, animated);
    // Needed even when the mask is unchanged, since transitionToState then returns without
    // requesting a layout.
    setNeedsLayout();
}

void TableViewCell::setShowingDeleteConfirmation(
    bool showing, bool animated, const std::string& title, std::function<void()> confirm)
{
    // An empty list is what hides the buttons, so the title and handler are ignored when showing
    // is false.
    std::vector<SwipeButton> buttons;
    if (showing)
        buttons.push_back(
            { title.empty() ? std::string("Delete") : title, Color::rgb255(255, 59, 48), std::move(confirm) });
    setShowingSwipeButtons(animated, std::move(buttons));
}

void TableViewCell::setShowingSwipeButtons(bool animated, std::vector<SwipeButton> buttons)
{
    bool showing = !buttons.empty();
    // Handlers are replaced before the early return below. The buttons look their handler up by
    // index when tapped, so buttons already on screen pick up the new handlers without being
    // rebuilt.
    m_swipeActions.clear();
    for (auto& button : buttons)
        m_swipeActions.push_back(std::move(button.action));
    // Shown buttons take new titles in place (the same row asked again).
    if (showing && m_swipeButtons.size() == buttons.size()) {
        for (size_t i = 0; i < buttons.size(); ++i)
            m_swipeButtons[i]->setTitle(buttons[i].title);
    }
    unsigned state = showing ? (m_stateMask | TableViewCellStateMask::kShowingDeleteConfirmation)
                             : (m_stateMask & ~TableViewCellStateMask::kShowingDeleteConfirmation);
    // With the bit already as wanted there is no transition, so the will and did hooks are not
    // called again.
    if (state == m_stateMask)
        return;
    if (showing) {
        // The buttons must be built before transitionToState runs, because that is where the
        // contents of m_swipeButtons become subviews.
        for (auto& button : m_swipeButtons)
            button->removeFromSuperview();
        m_swipeButtons.clear();
        for (size_t i = 0; i < buttons.size(); ++i) {
            auto button = std::make_shared<Button>(ButtonType::Custom);
            button->setTitle(buttons[i].title);
            button->setTitleColor(Color::whiteColor());
            button->setBackgroundColor(buttons[i].color);
            button->setAccessibilityIdentifier(i == 0 ? "DeleteConfirmationButton" : "SwipeActionButton");
            // The cell owns the button and the button owns this closure, so a strong reference
            // here would form a cycle and keep the cell alive.
            std::weak_ptr<Object> weak = weak_from_this();
            button->addAction(
                [weak, i](Control&) {
                    auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
                    if (!self || i >= self->m_swipeActions.size() || !self->m_swipeActions[i])
                        return;
                    // Runs a copy, because the handler may hide the buttons, which clears
                    // m_swipeActions and would destroy the function while it is executing.
                    auto action = self->m_swipeActions[i];
                    action();
                },
                ControlEvents::kTouchUpInside);
            m_swipeButtons.push_back(button);
        }
    }
    transitionToState(state, animated);
}

// The order is fixed: finish an earlier transition, call willTransitionToState while m_stateMask
// still holds the old state, store the new mask, update the buttons, then call
// didTransitionToState now or later. An unchanged mask skips all of this and only brings m_editing
// in line.
void TableViewCell::transitionToState(unsigned state, bool animated)
{
    if (state == m_stateMask) {
        m_editing = state & TableViewCellStateMask::kShowingEditControl;
        return;
    }
    // Delivers the outstanding did call of an animated transition before the next will call, so
    // the pairs never interleave.
    completeStateTransition();
    willTransitionToState(state);
    m_stateMask = state;
    m_editing = state & TableViewCellStateMask::kShowingEditControl;
    if (state & TableViewCellStateMask::kShowingDeleteConfirmation) {
        for (auto& button : m_swipeButtons) {
            if (button->superview().get() != this)
                addSubview(button);
        }
    } else {
        // Buttons and handlers are dropped together, and the layout requested below then gives the
        // content its full width back.
        for (auto& button : m_swipeButtons)
            button->removeFromSuperview();
        m_swipeButtons.clear();
        m_swipeActions.clear();
    }
    setNeedsLayout();
    setNeedsDisplay();
    std::weak_ptr<Object> weak = weak_from_this();
    // The did call is immediate without animation, and also when no shared pointer owns the cell,
    // since a delayed task would have no way to reach it.
    if (!animated || !View::areAnimationsEnabled() || weak.expired()) {
        didTransitionToState(state);
        return;
    }
    // The token lets a late timer recognise that it is stale. If transition 1 is waiting when
    // transition 2 starts, 1 is completed early and the cell now holds token 2; when the first
    // timer fires, 1 does not match 2 and nothing happens.
    uint64_t token = s_nextStateToken++;
    m_pendingState = state;
    m_pendingStateToken = token;
    TaskQueues::main()->asyncAfter(kStateTransitionDuration, [weak, token] {
        auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
        if (self && self->m_pendingStateToken == token)
            self->completeStateTransition();
    });
}

void TableViewCell::completeStateTransition()
{
    if (!m_pendingState)
        return;
    // The pending state is copied and cleared before the hook runs, so a hook that starts another
    // transition does not get this one reported twice.
    unsigned state = *m_pendingState;
    m_pendingState.reset();
    m_pendingStateToken = 0;
    didTransitionToState(state);
}

// Resets only the two flags. Text, image, accessories and edit state stay as the previous row left
// them, so they have to be set again for the new row.
void TableViewCell::prepareForReuse()
{
    m_selected = false;
    m_highlighted = false;
}

// Width kept free at the right end of the row. A custom view wins over the accessory type and adds
// the 15 point margin layoutSubviews leaves beside it, so a 40 point view reserves 55. In edit
// mode the editing accessory type counts instead.
double TableViewCell::accessoryWidth() const
{
    if (m_accessoryView)
        return m_accessoryView->bounds().width() + 15;
    switch (m_editing ? m_editingAccessoryType : m_accessoryType) {
    case TableViewCellAccessoryType::None:
        return 0;
    case TableViewCellAccessoryType::DisclosureIndicator:
    case TableViewCellAccessoryType::Checkmark:
        return 33;
    case TableViewCellAccessoryType::DetailDisclosureButton:
        return 67;
    case TableViewCellAccessoryType::DetailButton:
        return 47;
    }
    return 0;
}

// Works from the outside in: swipe buttons and accessory decide how wide the content view is, and
// the image and labels are then placed in its coordinates. In a 320 point row with a disclosure
// indicator and no editing, the content view is 320 - 33 = 287 wide and a Default title without
// image or indentation runs from 15 to 287.
void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    double accessory = accessoryWidth();
    // A shown insert or delete control always keeps the content clear of it; otherwise only the cell's own
    // choice to indent while editing moves the content.
    double editingIndent
        = m_editing && (m_shouldIndentWhileEditing || !editingControlFrame().isEmpty()) ? kEditingIndent : 0;
    // The confirmation button takes the right end of the row; the content gives way to it.
    double confirmation = 0;
    // Buttons stack leftwards from the right edge, the first one outermost. In a 320 point row,
    // titles 50 and 60 wide give buttons of 80 and 90: the first starts at 240, the second at 150,
    // and confirmation ends up as 170.
    for (auto& button : m_swipeButtons) {
        Size s = button->sizeThatFits({});
        double width = std::ceil(s.width) + 2 * kDeleteConfirmationPadding;
        confirmation += width;
        button->setFrame({ b.width() - confirmation, 0, width, b.height() });
        bringSubviewToFront(button);
    }
    // The larger width is used, not the sum, because the buttons cover the accessory instead of
    // pushing it aside.
    accessory = std::max(accessory, confirmation);
    ensureContentView();
    m_contentView->setFrame({ editingIndent, 0, std::max(0.0, b.width() - accessory - editingIndent), b.height() });
    if (m_accessoryView) {
        Size s = m_accessoryView->bounds().size;
        m_accessoryView->setFrame(
            { b.width() - 15 - s.width, std::floor((b.height() - s.height) / 2), s.width, s.height });
    }
    Rect c = m_contentView->bounds();
    double x = 15 + m_indentationLevel * m_indentationWidth;
    // The image keeps its natural size, centred vertically, and moves the text start by its width
    // plus 15. An image view without an image gets an empty frame and takes no space.
    if (m_imageView && m_imageView->image()) {
        Size s = m_imageView->image()->size();
        m_imageView->setFrame({ x, std::floor((c.height() - s.height) / 2), s.width, s.height });
        x += s.width + 15;
    } else if (m_imageView) {
        m_imageView->setFrame({});
    }
    // The 15 point right margin applies only without an accessory; otherwise the content view
    // already ends where the reserved space begins.
    double right = c.width() - (accessory > 0 ? 0 : 15);
    Size title = m_textLabel ? m_textLabel->sizeThatFits({}) : Size {};
    Size detail = m_detailTextLabel ? m_detailTextLabel->sizeThatFits({}) : Size {};
    switch (m_style) {
    case TableViewCellStyle::Default:
        if (m_textLabel)
            m_textLabel->setFrame({ x, 0, std::max(0.0, right - x), c.height() });
        break;
    case TableViewCellStyle::Value1: {
        // The detail gets its width first and the title takes what is left, less a gap of 8. With
        // x 15, right 305 and a 60 point detail, the detail starts at 245 and the title may be at
        // most 222 wide.
        double dw = std::min(detail.width, std::max(0.0, right - x));
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame({ right - dw, 0, dw, c.height() });
        if (m_textLabel)
            m_textLabel->setFrame({ x, 0, std::max(0.0, std::min(title.width, right - x - dw - 8)), c.height() });
        break;
    }
    case TableViewCellStyle::Value2:
        // The title column is fixed at 91 points whatever its text, and the detail starts 6 points
        // after it, so details line up from row to row.
        if (m_textLabel)
            m_textLabel->setFrame({ x, 0, 91, c.height() });
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame({ x + 97, 0, std::max(0.0, right - x - 97), c.height() });
        break;
    case TableViewCellStyle::Subtitle: {
        // Both lines are centred as one block, and a missing label counts as height 0. Heights of
        // 20 and 15 in a 44 point row put the title at 4 and the detail at 24.
        double total = title.height + detail.height;
        double y = std::floor((c.height() - total) / 2);
        if (m_textLabel)
            m_textLabel->setFrame({ x, y, std::max(0.0, right - x), title.height });
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame({ x, y + title.height, std::max(0.0, right - x), detail.height });
        break;
    }
    }
}

Size TableViewCell::sizeThatFits(Size size) const
{
    // The height does not depend on the content or the current frame. A width of zero or less
    // means no constraint, and the current width is answered.
    return { size.width > 0 ? size.width : bounds().width(), 44 };
}

static const char* accessoryName(TableViewCellAccessoryType type)
{
    switch (type) {
    case TableViewCellAccessoryType::DisclosureIndicator:
        return ">";
    case TableViewCellAccessoryType::Checkmark:
        return "✓";
    case TableViewCellAccessoryType::DetailDisclosureButton:
        return "(i) >";
    case TableViewCellAccessoryType::DetailButton:
        return "(i)";
    case TableViewCellAccessoryType::None:
        break;
    }
    return "";
}

// Joins the parts that are present in a fixed order: title, detail, accessory symbol, selection. A
// selected cell with a checkmark and no labels gives "Row ✓ (selected)". With a custom accessory
// view the symbol is left out, since writeScreenText lets that view write itself.
std::string TableViewCell::screenTextLine() const
{
    std::string line = "Row";
    if (m_textLabel && !m_textLabel->isHidden() && !m_textLabel->displayedText().empty())
        line += " " + ScreenTextWriter::quoted(m_textLabel->displayedText());
    if (m_detailTextLabel && !m_detailTextLabel->isHidden() && !m_detailTextLabel->displayedText().empty())
        line += " detail " + ScreenTextWriter::quoted(m_detailTextLabel->displayedText());
    auto accessory = m_editing ? m_editingAccessoryType : m_accessoryType;
    if (!m_accessoryView && accessory != TableViewCellAccessoryType::None)
        line += std::string(" ") + accessoryName(accessory);
    if (m_selected)
        line += " (selected)";
    return line;
}

void TableViewCell::writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const
{
    if (isHidden() || alpha() <= 0.01)
        return;
    Rect inWindow = convertRectToView(bounds(), nullptr);
    if (!inWindow.intersects(visibleInWindow))
        return;
    writer.line(*this, screenTextLine());
    writer.indent();
    // Children get the visible area cut down to this row's own rectangle.
    Rect clip = visibleInWindow.intersection(inWindow);
    // Custom content and the accessory view; the title and detail are on the row's line.
    if (m_contentView) {
        for (auto& sub : m_contentView->subviews()) {
            if (sub == m_textLabel || sub == m_detailTextLabel || sub == m_imageView)
                continue;
            sub->writeScreenText(writer, clip);
        }
    }
    // Reaches the direct children of the cell, such as the accessory view and shown swipe buttons.
    // The content view was handled above, and the background is not reported.
    for (auto& sub : subviews()) {
        if (sub == m_contentView || sub == m_backgroundView)
            continue;
        sub->writeScreenText(writer, clip);
    }
    writer.outdent();
}

// An empty rectangle means no control, and both layoutSubviews and drawRect rely on that.
// Otherwise it is a 22 point square, 8 points from the left and centred vertically; in a 44 point
// row its top is at 11.
Rect TableViewCellLayoutManager::editingControlEndingRect(const TableViewCell& cell, unsigned state) const
{
    if (!(state & TableViewCellStateMask::kShowingEditControl)
        || cell.editingStyle() == TableViewCellEditingStyle::None)
        return {};
    return { 8, std::floor((cell.bounds().height() - 22) / 2), 22, 22 };
}

std::shared_ptr<TableViewCellLayoutManager> TableViewCell::layoutManager() const
{
    // One default manager, created on first use, serves every cell that has none of its own, so
    // the result is never null.
    static const auto standard = std::make_shared<TableViewCellLayoutManager>();
    return m_layoutManager ? m_layoutManager : standard;
}

Rect TableViewCell::editingControlFrame() const
{
    return layoutManager()->editingControlEndingRect(*this, m_stateMask);
}

void TableViewCell::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    // The edit-mode circle: red with a bar for delete, green with a cross for insert.
    if (Rect control = editingControlFrame(); !control.isEmpty()) {
        bool insert = m_editingStyle == TableViewCellEditingStyle::Insert;
        context.setFillColor(insert ? Color { 0.3, 0.85, 0.39, 1 } : Color { 1, 0.23, 0.19, 1 });
        context.fillEllipseInRect(control);
        double cx = control.x() + control.width() / 2, cy = control.y() + control.height() / 2;
        // The bars are centred in the control: for a circle centred at (19, 22), the horizontal
        // one covers 13 to 25 across and 21 to 23 down.
        context.fillRect({ cx - 6, cy - 1, 12, 2 }, Color::white(1));
        if (insert)
            context.fillRect({ cx - 1, cy - 6, 2, 12 }, Color::white(1));
    }
    // The selection fill takes the colour of the selected background view (a theme's highlight), else the grey;
    // the accessory is drawn over it.
    if ((m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None) {
        auto fill = m_selectedBackgroundView ? m_selectedBackgroundView->backgroundColor() : std::nullopt;
        context.fillRect(b, fill.value_or(Color::white(0.85)));
    }
    auto accessory = m_editing ? m_editingAccessoryType : m_accessoryType;
    // A custom accessory view draws itself as a subview. Leaving here, before the save below,
    // keeps save and restore balanced.
    if (m_accessoryView)
        return;
    // Symbols are placed around a point 20 in from the right edge. In a 320 by 44 row that is
    // (300, 22), so the disclosure chevron runs from (296, 16) to (302, 22) and back to (296, 28).
    double cx = b.width() - 20, cy = b.height() / 2;
    context.save();
    context.setLineWidth(2);
    if (accessory == TableViewCellAccessoryType::DisclosureIndicator
        || accessory == TableViewCellAccessoryType::DetailDisclosureButton) {
        context.setStrokeColor(Color::white(0.78));
        context.strokeLine({ cx - 4, cy - 6 }, { cx + 2, cy });
        context.strokeLine({ cx + 2, cy }, { cx - 4, cy + 6 });
    } else if (accessory == TableViewCellAccessoryType::Checkmark) {
        context.setStrokeColor(tintColor());
        context.strokeLine({ cx - 8, cy }, { cx - 3, cy + 5 });
        context.strokeLine({ cx - 3, cy + 5 }, { cx + 5, cy - 6 });
    }
    context.restore();
}

}
