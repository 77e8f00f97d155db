/*
 * Edits one answer in a single table row: each change of text goes straight into m_answer while it
 * fits the limit, and committing trims the stored text and tells the delegate. The question has to
 * be set before viewDidLoad, which picks the row's minimum height from its type. viewDidLoad also
 * takes the Done button out of the bar, and the keyboard notifications put it back and remove it
 * again. Both pressing Done and leaving the screen commit.
 */
#include "feedback/ui/form/PLXBugFormTextTableViewController.h"

#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXQuestion.h"
#include "feedback/ui/form/PLXBugFormLabel.h"
#include "feedback/ui/form/PLXIsBlankString.h"
#include "feedback/ui/form/PLXKeyboardObservation.h"
#include "platform/foundation/ComposedText.h"
#include "platform/foundation/FormattedText.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

VYRA_REGISTER_CLASS(PLXBugFormTextTableViewController);

namespace {
// Compared with the question's answerType, so these must stay equal to the numbers the model uses
// for the two text types.
constexpr uint32_t kTextField = 0;
constexpr uint32_t kTextArea = 1;
}

PLXBugFormTextTableViewController::PLXBugFormTextTableViewController()
    : PLXBugFormChildViewController(vyra::TableViewStyle::Grouped)
{
}

PLXBugFormTextTableViewController::~PLXBugFormTextTableViewController() = default;

const vyra::MethodTable& PLXBugFormTextTableViewController::classMethodTable()
{
    // Built once, on the first call; C++ makes the initialisation of a static local thread-safe.
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("PLXBugFormTextTableViewController");
        t.add("didPressDone:", &PLXBugFormTextTableViewController::didPressDone);
        return t;
    }();
    return table;
}

uint32_t PLXBugFormTextTableViewController::kind() const
{
    return m_question ? m_question->answerType() : PLXQuestion::kAnswerTypeUnknown;
}

size_t PLXBugFormTextTableViewController::longestText() const
{
    // Every type but the text field falls to the longer limit, also when there is no question;
    // expandingTextViewDidChange turns such other types away itself.
    return kind() == kTextField ? kLongestTextField : kLongestTextArea;
}

void PLXBugFormTextTableViewController::viewDidLoad()
{
    PLXBugFormChildViewController::viewDidLoad();
    // The button has to be read before the next line clears the bar, because m_doneButton is what
    // keyboardWasShown puts back.
    m_doneButton = navigationItem()->rightBarButtonItem();
    navigationItem()->setRightBarButtonItem(nullptr);
    m_footerLabel = std::make_shared<PLXBugFormTextLabel>();
    m_footerLabel->setTextColor(vyra::Color::darkGray());
    m_footerLabel->setLineBreakMode(vyra::LineBreakMode::WordWrap);
    m_footerLabel->setNumberOfLines(0);
    m_textViewCell = PLXTextViewTableCell::create(vyra::TableViewCellStyle::Value1);
    // The screen owns the cell, so the cell gets only a weak pointer back; a strong one would keep
    // both alive.
    m_textViewCell->setDelegate(weakAs<PLXBugFormTextTableViewController>());
    m_textViewCell->setMinimumHeight(kind() == kTextArea ? kTextAreaMinimumHeight : kTextFieldMinimumHeight);
    registerForKeyboardNotifications();
}

void PLXBugFormTextTableViewController::registerForKeyboardNotifications()
{
    // The tokens inside m_keyboard keep the observation going, so dropping the returned value
    // would end it at once.
    m_keyboard = PLXKeyboardObservation::observe(weakAs<PLXBugFormTextTableViewController>());
}

void PLXBugFormTextTableViewController::viewDidAppear(bool animated)
{
    PLXBugFormChildViewController::viewDidAppear(animated);
    if (m_textViewCell)
        m_textViewCell->expandingTextView()->becomeFirstResponder();
}

void PLXBugFormTextTableViewController::viewWillDisappear(bool animated)
{
    PLXBugFormChildViewController::viewWillDisappear(animated);
    // Leaving without Done commits too, so the stored text is trimmed and the delegate told on
    // either way out.
    commitEdit();
}

void PLXBugFormTextTableViewController::keyboardWasShown(const vyra::Notification&)
{
    navigationItem()->setRightBarButtonItem(m_doneButton, true);
}

void PLXBugFormTextTableViewController::keyboardWillBeHidden(const vyra::Notification&)
{
    navigationItem()->setRightBarButtonItem(nullptr, true);
}

std::shared_ptr<vyra::TableViewCell> PLXBugFormTextTableViewController::tableViewCellForRowAtIndexPath(
    vyra::TableView&, const vyra::IndexPath&)
{
    // One cell serves every request, which works because the section has one row. An answer that
    // holds no string leaves the cell's text as it is.
    if (m_answer && m_answer->value().isString())
        m_textViewCell->setText(m_answer->value().string());
    if (m_question && m_question->valueForKey("placeholder").isString()) {
        vyra::TextAttributes attributes;
        attributes.font = vyra::Font::systemFont(17);
        m_textViewCell->setPlaceholderAttributedText(
            vyra::AttributedString(m_question->valueForKey("placeholder").string(), attributes));
    }
    m_textViewCell->setAccessoryType(vyra::TableViewCellAccessoryType::None);
    m_textViewCell->setSelectionStyle(vyra::TableViewCellSelectionStyle::None);
    return m_textViewCell;
}

double PLXBugFormTextTableViewController::tableViewHeightForRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&)
{
    return m_textViewCell ? m_textViewCell->desiredHeight() : vyra::kTableViewAutomaticDimension;
}

std::optional<std::string> PLXBugFormTextTableViewController::tableViewTitleForHeaderInSection(vyra::TableView&, long)
{
    if (!m_question)
        return std::nullopt;
    return m_question->valueForKey("text").toString();
}

std::shared_ptr<vyra::View> PLXBugFormTextTableViewController::tableViewViewForFooterInSection(vyra::TableView&, long)
{
    return m_footerLabel;
}

void PLXBugFormTextTableViewController::expandingTextViewDidChange(const std::string& text)
{
    // UTF-16 units, so a character outside the basic multilingual plane counts as two.
    size_t length = vyra::ComposedText::utf16Length(text);
    // Runs before the limit check below, because text that is too long is just what the footer has
    // to report.
    updateFooterWithTextForCharCount(length);
    // Text over the limit is not cut: the answer keeps the last value it took. In a text field 254
    // units are stored, while a change to 255 leaves the answer alone.
    if ((kind() != kTextField && kind() != kTextArea) || length > longestText() || !m_answer)
        return;
    m_answer->setValue(vyra::Value(text));
    // The bar holds the button only while the keyboard is up, so there may be none to enable.
    if (auto button = navigationItem()->rightBarButtonItem())
        button->setEnabled(true);
}

void PLXBugFormTextTableViewController::updateFooterWithTextForCharCount(size_t count)
{
    if (!m_footerLabel)
        return;
    size_t longest = longestText();
    // For a text field a count of 254 clears the footer, and 256 shows 254 - 256 = -2. The
    // subtraction is signed because size_t would wrap to a huge number.
    if (count <= longest) {
        m_footerLabel->setText("");
        return;
    }
    // Counted from the longest text taken, so the first character that is not taken already shows.
    int64_t remaining = static_cast<int64_t>(longest) - static_cast<int64_t>(count);
    m_footerLabel->setFont(vyra::Font::systemFont(12));
    m_footerLabel->setText(
        vyra::formatText(PLXImport::localized("FOOTER_TEXT_REMAINING"), { std::to_string(remaining) }));
}

void PLXBugFormTextTableViewController::sanitize()
{
    if (!m_answer)
        return;
    auto value = m_answer->value();
    // Only the ends are trimmed, and a value that is not text stays as it is. A text of spaces
    // alone becomes an empty string, not null.
    if (value.isString())
        m_answer->setValue(vyra::Value(PLXTrimmedText(value.string())));
}

void PLXBugFormTextTableViewController::commitEdit()
{
    // Trimming comes first so that the delegate finds the final text in the answer. The delegate
    // is told even when there is no answer or nothing changed.
    sanitize();
    if (auto target = delegate())
        target->answerDidChangeForQuestion(m_question);
}

void PLXBugFormTextTableViewController::didPressDone(const std::shared_ptr<vyra::Object>&)
{
    // A second commit, should the pop lead to viewWillDisappear, leaves the same text, as trimming
    // it again changes nothing.
    commitEdit();
    if (m_textViewCell)
        m_textViewCell->expandingTextView()->resignFirstResponder();
    popFirstColumn();
}
