#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class Button;
class ImageView;
class Label;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };

// What a cell shows besides its content: the state a cell transitions to is a mask of these.
namespace TableViewCellStateMask {
inline constexpr unsigned kDefault = 0;
inline constexpr unsigned kShowingEditControl = 1 << 0;
inline constexpr unsigned kShowingDeleteConfirmation = 1 << 1;
}

class TableViewCell;

// Where a cell puts the parts edit mode adds. A cell class may share one manager among its cells to move them.
class TableViewCellLayoutManager {
public:
    virtual ~TableViewCellLayoutManager() = default;
    // The editing control's frame once the cell has reached `state` (a mask of TableViewCellStateMask); the
    // toolkit's place is 22 points square, 8 from the left edge, centred vertically; empty without the control.
    virtual Rect editingControlEndingRect(const TableViewCell& cell, unsigned state) const;
};

// A row of a table: a content view holding the title, detail and image, an accessory (type or view),
// selection and highlight, editing controls. Cells are reused by identifier.
class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    std::string className() const override { return "TableViewCell"; }

    TableViewCellStyle style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    // For storyboards: a cell its class's factory made takes its prototype's style and identifier.
    void adoptPrototype(TableViewCellStyle style, std::string reuseIdentifier)
    {
        m_style = style;
        m_reuseIdentifier = std::move(reuseIdentifier);
    }
    // Runs when the user selects the cell's row, before the table's delegate hears of it (a storyboard segue).
    using SelectionTrigger = std::function<void(TableViewCell& cell)>;
    const SelectionTrigger& selectionTrigger() const { return m_selectionTrigger; }
    void setSelectionTrigger(SelectionTrigger trigger) { m_selectionTrigger = std::move(trigger); }

    std::shared_ptr<View> contentView();
    // Made on first use (Value1/Value2/Subtitle cells have a detail label from the start).
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();
    std::shared_ptr<Label> textLabelIfCreated() const { return m_textLabel; }
    std::shared_ptr<Label> detailTextLabelIfCreated() const { return m_detailTextLabel; }
    std::shared_ptr<ImageView> imageViewIfCreated() const { return m_imageView; }

    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType type);
    std::shared_ptr<View> accessoryView() const { return m_accessoryView; }
    void setAccessoryView(const std::shared_ptr<View>& view);
    TableViewCellAccessoryType editingAccessoryType() const { return m_editingAccessoryType; }
    void setEditingAccessoryType(TableViewCellAccessoryType type) { m_editingAccessoryType = type; }
    std::shared_ptr<View> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> selectedBackgroundView() const { return m_selectedBackgroundView; }
    // Its background colour fills the cell while it is selected or highlighted; without one the toolkit's grey.
    void setSelectedBackgroundView(const std::shared_ptr<View>& view);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { m_selectionStyle = style; }
    double indentationLevel() const { return m_indentationLevel; }
    void setIndentationLevel(double level) { m_indentationLevel = level; }
    double indentationWidth() const { return m_indentationWidth; }
    void setIndentationWidth(double width) { m_indentationWidth = width; }
    EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(EdgeInsets insets) { m_separatorInset = insets; }

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated);
    void setSelected(bool selected) { setSelected(selected, false); }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);

    // State transitions. willTransitionToState runs before the cell changes, didTransitionToState when the
    // change is complete: at once when not animated, after kStateTransitionDuration on the clock when
    // animated. A transition that starts while another is running completes the running one first.
    static constexpr double kStateTransitionDuration = 0.3;
    // How far the content moves right for the editing control.
    static constexpr double kEditingIndent = 38;
    virtual void willTransitionToState(unsigned) { }
    virtual void didTransitionToState(unsigned) { }
    unsigned stateMask() const { return m_stateMask; }
    bool showingDeleteConfirmation() const { return m_stateMask & TableViewCellStateMask::kShowingDeleteConfirmation; }
    // For the table: shows or hides the delete confirmation button (titled `title`), whose tap runs `confirm`.
    void setShowingDeleteConfirmation(
        bool showing, bool animated, const std::string& title = "Delete", std::function<void()> confirm = {});
    // For the table: shows the buttons of a row's swipe actions at the row's right end, the first rightmost
    // (or hides them: an empty list). They share the delete confirmation's state.
    struct SwipeButton {
        std::string title;
        Color color;
        std::function<void()> action;
    };
    void setShowingSwipeButtons(bool animated, std::vector<SwipeButton> buttons);
    // The confirmation button (the first swipe button), while it shows.
    std::shared_ptr<Button> deleteConfirmationButton() const
    {
        return m_swipeButtons.empty() ? nullptr : m_swipeButtons.front();
    }
    const std::vector<std::shared_ptr<Button>>& swipeButtons() const { return m_swipeButtons; }
    bool showsReorderControl() const { return m_showsReorderControl; }
    void setShowsReorderControl(bool value) { m_showsReorderControl = value; }
    TableViewCellEditingStyle editingStyle() const { return m_editingStyle; }
    void setEditingStyle(TableViewCellEditingStyle style) { m_editingStyle = style; }
    // Whether the content moves right to make room for the editing control in edit mode.
    bool shouldIndentWhileEditing() const { return m_shouldIndentWhileEditing; }
    void setShouldIndentWhileEditing(bool indent) { m_shouldIndentWhileEditing = indent; }

    // The default manager (the toolkit's places) when none is set.
    std::shared_ptr<TableViewCellLayoutManager> layoutManager() const;
    void setLayoutManager(std::shared_ptr<TableViewCellLayoutManager> manager) { m_layoutManager = std::move(manager); }
    // Where the delete or insert circle of edit mode stands now (empty when it does not show).
    Rect editingControlFrame() const;

    // Called before the table hands the cell out again from its reuse pool.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    std::string screenTextLine() const override;
    void writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    // Width kept for the accessory on the right.
    double accessoryWidth() const;

private:
    void ensureContentView();
    void transitionToState(unsigned state, bool animated);
    void completeStateTransition();

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    TableViewCellAccessoryType m_accessoryType = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType m_editingAccessoryType = TableViewCellAccessoryType::None;
    std::shared_ptr<View> m_accessoryView;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Default;
    double m_indentationLevel = 0;
    double m_indentationWidth = 10;
    EdgeInsets m_separatorInset { 0, 15, 0, 0 };
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_editing = false;
    bool m_showsReorderControl = false;
    bool m_shouldIndentWhileEditing = true;
    TableViewCellEditingStyle m_editingStyle = TableViewCellEditingStyle::Delete;
    unsigned m_stateMask = TableViewCellStateMask::kDefault;
    // The state whose didTransitionToState is still due, with the token of its timer.
    std::optional<unsigned> m_pendingState;
    uint64_t m_pendingStateToken = 0;
    std::vector<std::shared_ptr<Button>> m_swipeButtons;
    std::vector<std::function<void()>> m_swipeActions;
    SelectionTrigger m_selectionTrigger;
    std::shared_ptr<TableViewCellLayoutManager> m_layoutManager;
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

}
