#pragma once

#include "feedback/ui/form/PLXBugFormChildViewController.h"
#include "feedback/ui/form/PLXKeyboardObservation.h"
#include "feedback/ui/form/PLXTextViewTableCell.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/MethodTable.h"

#include <cstdint>
#include <memory>
#include <string>

class PLXAnswer;
class PLXBugFormTextLabel;
namespace vyra {
class BarButtonItem;
}

// The free-text editor of text-field and text-area questions: one growing text row, written into the answer
// while the text is within the question's limit, with a footer that counts how far past it the text is.
class PLXBugFormTextTableViewController : public PLXBugFormChildViewController,
                                          public PLXExpandingTextViewTableCellDelegate,
                                          public vyra::MethodTarget {
public:
    // The longest answers taken: a text field's, a text area's (in the platform's text length units).
    static constexpr size_t kLongestTextField = 254;
    static constexpr size_t kLongestTextArea = 4095;
    static constexpr double kTextAreaMinimumHeight = 200;
    static constexpr double kTextFieldMinimumHeight = 100;
    static constexpr double kFooterHeight = 40;

    PLXBugFormTextTableViewController();
    ~PLXBugFormTextTableViewController() override;
    std::string className() const override { return "PLXBugFormTextTableViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    const std::shared_ptr<PLXQuestion>& question() const { return m_question; }
    void setQuestion(std::shared_ptr<PLXQuestion> question) { m_question = std::move(question); }
    const std::shared_ptr<PLXAnswer>& answer() const { return m_answer; }
    void setAnswer(std::shared_ptr<PLXAnswer> answer) { m_answer = std::move(answer); }
    const std::shared_ptr<PLXTextViewTableCell>& textViewCell() const { return m_textViewCell; }
    const std::shared_ptr<vyra::BarButtonItem>& doneButton() const { return m_doneButton; }
    const std::shared_ptr<PLXBugFormTextLabel>& footerLabel() const { return m_footerLabel; }
    // The longest text the question takes.
    size_t longestText() const;

    void expandingTextViewDidChange(const std::string& text) override;
    void commitEdit();
    void didPressDone(const std::shared_ptr<vyra::Object>& sender);
    void sanitize();
    // Shows how far past the longest text taken the count is; nothing while it is taken.
    void updateFooterWithTextForCharCount(size_t count);
    void registerForKeyboardNotifications();
    void keyboardWasShown(const vyra::Notification& notification);
    void keyboardWillBeHidden(const vyra::Notification& notification);

    long tableViewNumberOfRowsInSection(vyra::TableView&, long) override { return 1; }
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(vyra::TableView&, long section) override;
    std::shared_ptr<vyra::View> tableViewViewForFooterInSection(vyra::TableView&, long section) override;
    double tableViewHeightForFooterInSection(vyra::TableView&, long) override { return kFooterHeight; }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    uint32_t kind() const;

    std::shared_ptr<PLXQuestion> m_question;
    std::shared_ptr<PLXAnswer> m_answer;
    std::shared_ptr<PLXTextViewTableCell> m_textViewCell;
    std::shared_ptr<vyra::BarButtonItem> m_doneButton;
    std::shared_ptr<PLXBugFormTextLabel> m_footerLabel;
    PLXKeyboardObservation m_keyboard;
};
