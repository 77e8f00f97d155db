#pragma once

#include "feedback/ui/form/PLXExpandingTextView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace vyra {
class TableView;
}

// Told of every edit of a text-view cell.
class PLXExpandingTextViewTableCellDelegate {
public:
    virtual ~PLXExpandingTextViewTableCellDelegate() = default;
    virtual void expandingTextViewDidChange(const std::string& text) = 0;
};

// A table row that is one growing text view: the row follows the text's height (never below minimumHeight)
// and keeps the caret in sight while the user types.
class PLXTextViewTableCell : public vyra::TableViewCell, public PLXExpandingTextViewDelegate {
public:
    // Room kept above and below the caret when the table scrolls to it.
    static constexpr double kCaretMargin = 8;

    explicit PLXTextViewTableCell(
        vyra::TableViewCellStyle style = vyra::TableViewCellStyle::Default, std::string reuseIdentifier = {});
    std::string className() const override { return "PLXTextViewTableCell"; }

    // The text view needs the cell as its delegate, which exists only once the cell is shared.
    static std::shared_ptr<PLXTextViewTableCell> create(
        vyra::TableViewCellStyle style = vyra::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    const std::shared_ptr<PLXExpandingTextView>& expandingTextView() const { return m_expandingTextView; }
    double minimumHeight() const { return m_minimumHeight; }
    void setMinimumHeight(double height);
    std::weak_ptr<PLXExpandingTextViewTableCellDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<PLXExpandingTextViewTableCellDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    double desiredHeight();

    void setText(const std::string& text);
    void setPlaceholderText(const std::string& text);
    void setPlaceholderAttributedText(const vyra::AttributedString& text);

    void layoutSubviews() override;
    void textViewDidChange(vyra::TextView&) override;
    void textViewDidBeginEditing(vyra::TextView&) override;
    void textViewDidChangeContentHeight(PLXExpandingTextView&) override;
    // The selection moved (the caret follows typing here).
    void textViewDidChangeSelection(vyra::TextView& textView);
    void scrollToCursorForTextView(vyra::TextView& textView);
    bool rectVisible(const vyra::Rect& rect);

private:
    std::shared_ptr<vyra::TableView> containingTable() const;
    vyra::Rect contentRect();

    std::shared_ptr<PLXExpandingTextView> m_expandingTextView;
    double m_minimumHeight = 0;
    std::weak_ptr<PLXExpandingTextViewTableCellDelegate> m_delegate;
};
