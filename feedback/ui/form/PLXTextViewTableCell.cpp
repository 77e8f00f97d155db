/*
 * Keeps a table row, its text view and the table's scroll position in step while text is edited.
 * Edits arrive through the text view's delegate calls, are passed on to the cell's own delegate,
 * and end in a scroll that brings the caret into view. A change of content height makes the table
 * run an update pass first, and layoutSubviews gives the text view its final frame.
 */
#include "feedback/ui/form/PLXTextViewTableCell.h"

#include "platform/ui/TableView.h"

#include <algorithm>

PLXTextViewTableCell::PLXTextViewTableCell(vyra::TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
{
    // The 320 by 0 frame is just a start value; layoutSubviews replaces it with the content width
    // and the needed height.
    m_expandingTextView = std::make_shared<PLXExpandingTextView>(vyra::Rect { { 0, 0 }, { 320, 0 } });
    m_expandingTextView->setFont(vyra::Font::systemFont(17));
    m_expandingTextView->setTextContainerInset({ 5, 5, 5, 5 });
    // The separator never shows.
    auto inset = separatorInset();
    inset.left = 10000;
    setSeparatorInset(inset);
    contentView()->addSubview(m_expandingTextView);
}

std::shared_ptr<PLXTextViewTableCell> PLXTextViewTableCell::create(
    vyra::TableViewCellStyle style, std::string reuseIdentifier)
{
    auto cell = std::make_shared<PLXTextViewTableCell>(style, std::move(reuseIdentifier));
    // This cannot move into the constructor, because no shared pointer to the cell exists there
    // yet. A cell built without create() gets no callbacks from its text view until someone sets
    // the delegate.
    cell->m_expandingTextView->setExpandingDelegate(cell);
    return cell;
}

void PLXTextViewTableCell::setMinimumHeight(double height)
{
    m_minimumHeight = height;
    auto frame = m_expandingTextView->frame();
    // Grows the frame at once but does not shrink it: going from 100 to 44 leaves 100 until the
    // next layout.
    if (frame.height() < height) {
        frame.size.height = height;
        m_expandingTextView->setFrame(frame);
    }
}

vyra::Rect PLXTextViewTableCell::contentRect()
{
    return contentView()->frame();
}

double PLXTextViewTableCell::desiredHeight()
{
    double width = contentRect().width();
    // With a minimum of 44, a text view at y 0 and text needing 90, the row wants 90; with text
    // needing 30 it wants 44.
    return std::max(
        m_minimumHeight, m_expandingTextView->frame().y() + m_expandingTextView->heightNeededForContentWidth(width));
}

void PLXTextViewTableCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    auto content = contentRect();
    double height = std::max(m_minimumHeight, m_expandingTextView->heightNeededForContentWidth(content.width()));
    m_expandingTextView->setFrame({ { 0, 0 }, { content.width(), height } });
}

void PLXTextViewTableCell::setText(const std::string& text)
{
    m_expandingTextView->setText(text);
}

void PLXTextViewTableCell::setPlaceholderText(const std::string& text)
{
    m_expandingTextView->setPlaceholderText(text);
}

void PLXTextViewTableCell::setPlaceholderAttributedText(const vyra::AttributedString& text)
{
    m_expandingTextView->setPlaceholderAttributedText(text);
}

void PLXTextViewTableCell::textViewDidChange(vyra::TextView& textView)
{
    if (auto delegate = m_delegate.lock())
        delegate->expandingTextViewDidChange(textView.text());
    // Typing moves the caret.
    textViewDidChangeSelection(textView);
}

void PLXTextViewTableCell::textViewDidChangeSelection(vyra::TextView& textView)
{
    if (textView.isFirstResponder())
        scrollToCursorForTextView(textView);
}

void PLXTextViewTableCell::textViewDidBeginEditing(vyra::TextView& textView)
{
    scrollToCursorForTextView(textView);
}

void PLXTextViewTableCell::textViewDidChangeContentHeight(PLXExpandingTextView& textView)
{
    if (auto table = containingTable()) {
        // The pair holds no row changes and asks for no reload, so the row being typed in is not
        // replaced while the table takes up the new height.
        table->beginUpdates();
        table->endUpdates();
    }
    if (textView.isFirstResponder())
        scrollToCursorForTextView(textView);
}

void PLXTextViewTableCell::scrollToCursorForTextView(vyra::TextView& textView)
{
    auto table = containingTable();
    if (!table)
        return;
    auto caret = textView.caretRectForPosition(textView.selectedRange().location);
    caret = textView.convertRectToView(caret, table.get());
    // Leaving early keeps the table still while the caret moves inside the visible area.
    if (rectVisible(caret))
        return;
    // A caret at y 400 and 20 high becomes 392 and 36 high, which leaves 8 points free on both
    // sides.
    caret.origin.y -= kCaretMargin;
    caret.size.height += 2 * kCaretMargin;
    table->scrollRectToVisible(caret, true);
}

bool PLXTextViewTableCell::rectVisible(const vyra::Rect& rect)
{
    auto table = containingTable();
    if (!table)
        return false;
    auto offset = table->contentOffset();
    auto inset = table->contentInset();
    // The insets are cut off because bars or a keyboard may cover them. Offset 100, top inset 64,
    // bottom inset 216 and height 500 leave y 164 to 384 as visible.
    vyra::Rect visible { { offset.x, offset.y + inset.top },
        { table->bounds().width(), table->bounds().height() - inset.top - inset.bottom } };
    return rect.minX() >= visible.minX() && rect.maxX() <= visible.maxX() && rect.minY() >= visible.minY()
        && rect.maxY() <= visible.maxY();
}

std::shared_ptr<vyra::TableView> PLXTextViewTableCell::containingTable() const
{
    for (auto view = superview(); view; view = view->superview()) {
        if (auto table = std::dynamic_pointer_cast<vyra::TableView>(view))
            return table;
    }
    return nullptr;
}
