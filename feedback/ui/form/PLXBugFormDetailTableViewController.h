/*
 * Declares the editor that maps table rows to a question's selectable choices and edits the answer
 * object it is given. The caller supplies question and answer, and the choices are filtered when
 * the question is set. After each accepted tap the inherited delegate is told which question
 * changed.
 */
#pragma once

#include "feedback/core/model/PLXQuestionChoice.h"
#include "feedback/ui/form/PLXBugFormChildViewController.h"

#include <optional>
#include <vector>

class PLXAnswer;

// The choice picker of pop-up, radio-button and check-box questions: one row per choice that is no prompt.
class PLXBugFormDetailTableViewController : public PLXBugFormChildViewController {
public:
    static constexpr const char* kChoiceCell = "Choice";

    PLXBugFormDetailTableViewController();
    std::string className() const override { return "PLXBugFormDetailTableViewController"; }

    const std::shared_ptr<PLXQuestion>& question() const { return m_question; }
    void setQuestion(std::shared_ptr<PLXQuestion> question);
    const std::shared_ptr<PLXAnswer>& answer() const { return m_answer; }
    // Shares the answer object, so taps change the caller's own instance. Neither the choice list
    // nor the table is refreshed here.
    void setAnswer(std::shared_ptr<PLXAnswer> answer) { m_answer = std::move(answer); }
    const std::vector<PLXQuestionChoice>& visibleChoices() const { return m_visibleChoices; }
    // Needed again if the question's choices change after setQuestion, since the rows are copies.
    void updateChoices();
    // The row of the first choice whose value is the answer's, ignoring letter case.
    std::optional<vyra::IndexPath> getPathToScrollTo();

    long tableViewNumberOfRowsInSection(vyra::TableView&, long section) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(vyra::TableView&, long section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(vyra::TableView&, long section) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;

protected:
    void viewDidAppear(bool animated) override;

private:
    // The question's answer type, or the unknown type while no question is set.
    uint32_t kind() const;

    std::shared_ptr<PLXQuestion> m_question;
    std::shared_ptr<PLXAnswer> m_answer;
    // Row n of the table is element n here; prompts are already left out.
    std::vector<PLXQuestionChoice> m_visibleChoices;
};
