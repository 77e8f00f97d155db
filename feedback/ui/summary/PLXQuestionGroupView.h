#pragma once

#include "feedback/ui/summary/SimpleQuestionGroup.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

class PLXFileRequirement;
namespace vyra {
class Label;
}

// One block of a response summary: an optional divider, the group's title, then each question with its
// answer, or, for the group that collects files, one row per file (names matched to requirements in black,
// requirements nothing met in red).
class PLXQuestionGroupView : public vyra::View {
public:
    // Left and right margins of every row.
    static constexpr double kLeading = 25;
    static constexpr double kTrailing = 8;

    static std::shared_ptr<PLXQuestionGroupView> create(const SimpleQuestionGroup& group, bool showsDivider);
    PLXQuestionGroupView();
    std::string className() const override { return "PLXQuestionGroupView"; }

    std::vector<std::shared_ptr<vyra::LayoutConstraint>> leadingTrailingContraintsForView(
        const std::shared_ptr<vyra::View>& view);
    std::shared_ptr<vyra::LayoutConstraint> constraintPinningViewBelowViewConstant(
        const std::shared_ptr<vyra::View>& view, const std::shared_ptr<vyra::View>& below, double constant);
    std::shared_ptr<vyra::LayoutConstraint> constraintPinningViewToTopConstant(
        const std::shared_ptr<vyra::View>& view, double constant);
    std::shared_ptr<vyra::LayoutConstraint> constraintPinningViewToBottomConstant(
        const std::shared_ptr<vyra::View>& view, double constant);
    void addHeightConstraintToViewWithHeight(const std::shared_ptr<vyra::View>& view, double height);
    // Adds the view below the previous one (or at the top), pinned to the sides; it becomes the previous view.
    void appendViewWithPreviousViewSpacing(
        const std::shared_ptr<vyra::View>& view, std::shared_ptr<vyra::View>& previous, double spacing);
    static std::optional<std::string> satisfierForRequirementFromFilenames(
        PLXFileRequirement& requirement, const std::vector<std::string>& fileNames);
    void addFileAnswerViewsForQuestionGroupPreviousView(
        const SimpleQuestionGroup& group, std::shared_ptr<vyra::View>& previous);

    // The rows' labels, top to bottom (title, then questions and answers).
    const std::vector<std::shared_ptr<vyra::Label>>& labels() const { return m_labels; }
    // The file rows, top to bottom.
    const std::vector<std::shared_ptr<vyra::View>>& fileRows() const { return m_fileRows; }

private:
    void build(const SimpleQuestionGroup& group, bool showsDivider);

    std::vector<std::shared_ptr<vyra::Label>> m_labels;
    std::vector<std::shared_ptr<vyra::View>> m_fileRows;
};
