/*
 * Declares a table row that ties a question object to storyboard views and an error flag. The flag
 * goes in through setShowError, and the arrow has its own update, show and hide methods; the views
 * belong to the view tree and are only observed from here.
 */
#pragma once

#include "platform/ui/MethodTable.h"
#include "platform/ui/TableViewCell.h"

#include <memory>

class PLXQuestion;
namespace vyra {
class ImageView;
class Label;
}

// A question row of the report form (prototype "BugFormDetailCell"): the question, its answer in a second label
// and, while the question misses an answer, a red arrow in front of both.
class PLXQuestionTableCell : public vyra::TableViewCell, public vyra::MethodTarget {
public:
    static constexpr const char* kErrorArrowImage = "missing-question";
    static constexpr double kArrowSize = 18;
    static constexpr double kArrowSpacing = 8;

    explicit PLXQuestionTableCell(
        vyra::TableViewCellStyle style = vyra::TableViewCellStyle::Default, std::string reuseIdentifier = {});
    std::string className() const override { return "PLXQuestionTableCell"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // Once the storyboard connected the outlets.
    void awakeFromNib() override;

    // Locks the weak outlet, so the result is null before the outlet is connected and after the
    // label is gone; callers must test it.
    std::shared_ptr<vyra::Label> questionLabel() const { return m_questionLabel.lock(); }
    std::shared_ptr<vyra::Label> answerLabel() const { return m_answerLabel.lock(); }
    std::shared_ptr<vyra::ImageView> fauxAccessoryView() const { return m_fauxAccessoryView.lock(); }
    const std::shared_ptr<PLXQuestion>& question() const { return m_question; }
    // Swaps the stored pointer and nothing else: this call touches neither the labels nor the
    // arrow.
    void setQuestion(std::shared_ptr<PLXQuestion> question) { m_question = std::move(question); }
    bool showError() const { return m_showError; }
    void setShowError(bool showError);
    const std::shared_ptr<vyra::ImageView>& errorArrow() const { return m_errorArrow; }

    void updateErrorArrow();
    void showErrorArrow();
    void hideErrorArrow();

private:
    void commonInit();

    std::weak_ptr<vyra::Label> m_questionLabel;
    std::weak_ptr<vyra::Label> m_answerLabel;
    std::weak_ptr<vyra::ImageView> m_fauxAccessoryView;
    std::shared_ptr<PLXQuestion> m_question;
    bool m_showError = false;
    // A strong reference, unlike the outlets above, so the arrow stays alive even while it sits in
    // no view.
    std::shared_ptr<vyra::ImageView> m_errorArrow;
};
