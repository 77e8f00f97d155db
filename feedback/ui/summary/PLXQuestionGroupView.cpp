/*
 * Lays out one question group as a vertical chain of labels or file rows. create makes the view
 * and runs build, which threads a "previous" pointer through each append so that every new row
 * hangs below the last one. Groups with a file question branch into the file row path, which pairs
 * file names with requirements; other groups get a question label and an answer label per row. A
 * final weak constraint ties the last row to the bottom, so the rows give the view its height.
 */
#include "feedback/ui/summary/PLXQuestionGroupView.h"

#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXQuestion.h"
#include "feedback/core/model/PLXQuestionGroup.h"
#include "feedback/ui/summary/PLXFileAttachmentView.h"
#include "platform/ui/ContentSizeCategory.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

#include <algorithm>

namespace {

using vyra::LayoutAttribute;
using vyra::LayoutConstraint;
using vyra::LayoutRelation;

// The answer type that switches a whole group to file rows in build.
constexpr uint32_t kAnswerTypeRequiredFileZone = 5;

// Scales with the user's text size setting: a headline of 20 points gives a title of 24.
vyra::Font titleFont()
{
    return vyra::Font::named(
        "Helvetica Neue", 1.2 * vyra::preferredFontForTextStyle(vyra::TextStyle::Headline).pointSize());
}

vyra::Font questionFont()
{
    return vyra::Font::boldSystemFont(vyra::preferredFontForTextStyle(vyra::TextStyle::Body).pointSize());
}

vyra::Font answerFont()
{
    return vyra::preferredFontForTextStyle(vyra::TextStyle::Subheadline);
}

// Zero lines means no limit, so long questions and answers wrap instead of being cut off.
std::shared_ptr<vyra::Label> makeLabel(const vyra::Font& font, vyra::Color color, std::string text)
{
    auto label = std::make_shared<vyra::Label>();
    label->setNumberOfLines(0);
    label->setFont(font);
    label->setTextColor(color);
    label->setText(std::move(text));
    return label;
}

// Puts each value on its own line. The separator depends on the text so far, not on the position,
// so leading empty values leave no blank line: "", "a", "b" gives "a\rb".
std::string joined(const std::vector<vyra::Value>& values)
{
    std::string text;
    for (auto& value : values) {
        if (!text.empty())
            text += "\r";
        text += value.toString();
    }
    return text;
}

}

PLXQuestionGroupView::PLXQuestionGroupView()
    : vyra::View(vyra::Rect {})
{
    setBackgroundColor(vyra::Color::whiteColor());
    setTranslatesAutoresizingMaskIntoConstraints(false);
}

// Construction and build are separate steps because the constraints use sharedAs on this view,
// which needs a shared_ptr that already owns it.
std::shared_ptr<PLXQuestionGroupView> PLXQuestionGroupView::create(const SimpleQuestionGroup& group, bool showsDivider)
{
    auto view = std::make_shared<PLXQuestionGroupView>();
    view->build(group, showsDivider);
    return view;
}

// Without an axis prefix the format is horizontal. When it yields nothing the result is an empty
// list, which callers can add as it stands.
std::vector<std::shared_ptr<LayoutConstraint>> PLXQuestionGroupView::leadingTrailingContraintsForView(
    const std::shared_ptr<vyra::View>& view)
{
    auto made = LayoutConstraint::constraintsWithVisualFormat(
        "|-(l)-[v]-(t)-|", 0, { { "l", kLeading }, { "t", kTrailing } }, { { "v", view } });
    return made ? *made : std::vector<std::shared_ptr<LayoutConstraint>> {};
}

// A positive constant leaves that much space between the two views, as the layout's vertical axis
// points down.
std::shared_ptr<LayoutConstraint> PLXQuestionGroupView::constraintPinningViewBelowViewConstant(
    const std::shared_ptr<vyra::View>& view, const std::shared_ptr<vyra::View>& below, double constant)
{
    return LayoutConstraint::constraintWithItem(
        view, LayoutAttribute::Top, LayoutRelation::Equal, below, LayoutAttribute::Bottom, 1, constant);
}

std::shared_ptr<LayoutConstraint> PLXQuestionGroupView::constraintPinningViewToTopConstant(
    const std::shared_ptr<vyra::View>& view, double constant)
{
    return LayoutConstraint::constraintWithItem(
        view, LayoutAttribute::Top, LayoutRelation::Equal, sharedAs<vyra::View>(), LayoutAttribute::Top, 1, constant);
}

// The constant is negated so that callers pass a positive margin: 15 puts the view's bottom edge
// 15 above this view's.
std::shared_ptr<LayoutConstraint> PLXQuestionGroupView::constraintPinningViewToBottomConstant(
    const std::shared_ptr<vyra::View>& view, double constant)
{
    auto constraint = LayoutConstraint::constraintWithItem(view, LayoutAttribute::Bottom, LayoutRelation::Equal,
        sharedAs<vyra::View>(), LayoutAttribute::Bottom, 1, -constant);
    // A low priority lets this constraint give way when something outside fixes another height,
    // instead of conflicting with the required ones.
    constraint->setPriority(vyra::LayoutPriority::kDefaultLow);
    return constraint;
}

// With no second item the constraint is a fixed height rather than a relation between two views.
void PLXQuestionGroupView::addHeightConstraintToViewWithHeight(const std::shared_ptr<vyra::View>& view, double height)
{
    addConstraint(LayoutConstraint::constraintWithItem(
        view, LayoutAttribute::Height, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, height));
}

// previous is both input and output: passing the same variable to successive calls builds the
// chain. When it is null the spacing is measured from this view's top edge.
void PLXQuestionGroupView::appendViewWithPreviousViewSpacing(
    const std::shared_ptr<vyra::View>& view, std::shared_ptr<vyra::View>& previous, double spacing)
{
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(view);
    addConstraints(leadingTrailingContraintsForView(view));
    addConstraint(previous ? constraintPinningViewBelowViewConstant(view, previous, spacing)
                           : constraintPinningViewToTopConstant(view, spacing));
    previous = view;
}

// Takes the first match in the order of the names, so that order decides when several files fit.
// No match gives nullopt, which the caller reads as an unmet requirement.
std::optional<std::string> PLXQuestionGroupView::satisfierForRequirementFromFilenames(
    PLXFileRequirement& requirement, const std::vector<std::string>& fileNames)
{
    for (auto& name : fileNames) {
        if (requirement.matchesFilename(name))
            return name;
    }
    return std::nullopt;
}

// The order of the appends is the order on screen. The divider and title come first and leave
// previous set for whichever branch follows.
void PLXQuestionGroupView::build(const SimpleQuestionGroup& group, bool showsDivider)
{
    std::shared_ptr<vyra::View> previous;
    if (showsDivider) {
        auto divider = std::make_shared<vyra::View>();
        divider->setBackgroundColor(vyra::Color::white(0.8));
        divider->setOpaque(true);
        divider->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(divider);
        auto sides = LayoutConstraint::constraintsWithVisualFormat("|[v]|", 0, {}, { { "v", divider } });
        if (sides)
            addConstraints(*sides);
        // The divider is placed by hand because it runs the full width, while
        // appendViewWithPreviousViewSpacing would apply the row margins.
        addConstraint(constraintPinningViewToTopConstant(divider, 0));
        addHeightConstraintToViewWithHeight(divider, 0.5);
        previous = divider;
    }
    auto questionGroup = group.questionGroup();
    auto title = makeLabel(titleFont(), vyra::Color::gray(),
        questionGroup ? questionGroup->valueForKey("title").toString() : std::string());
    appendViewWithPreviousViewSpacing(title, previous, 10);
    m_labels.push_back(title);

    auto questions = group.allQuestions();
    // One file question is enough to send the whole group down the file path; its question labels
    // are then not made.
    bool collectsFiles = std::any_of(questions.begin(), questions.end(),
        [](auto& question) { return question && question->answerType() == kAnswerTypeRequiredFileZone; });
    if (collectsFiles) {
        addFileAnswerViewsForQuestionGroupPreviousView(group, previous);
    } else {
        // The form is needed only to turn an area keyword into its display name, so a group
        // without a response still shows its other answers.
        auto form = group.formResponse() ? group.formResponse()->bugForm() : nullptr;
        for (size_t row = 0; row < group.questionCount(); ++row) {
            auto question = group.questionInRow(row);
            auto answer = group.answerInRow(row);
            auto questionLabel
                = makeLabel(questionFont(), vyra::Color::black(), question->valueForKey("text").toString());
            appendViewWithPreviousViewSpacing(questionLabel, previous, 10);
            m_labels.push_back(questionLabel);
            std::string text;
            auto value = answer ? answer->value() : vyra::Value();
            // An area answer holds a keyword, not readable text. If there is no form or the form
            // knows no name for it, the text stays empty and the placeholder below is shown rather
            // than the raw keyword.
            if (question->valueForKey("role").toString() == ":area" && !value.isNull())
                text = form ? form->issueAreaDisplayNameForKeyword(value).value_or("") : std::string();
            else if (answer)
                text = joined(answer->values());
            // Missing answers and answers with empty text look the same: a light gray placeholder.
            auto answerLabel = text.empty() ? makeLabel(answerFont(), vyra::Color::lightGray(),
                                   PLXImport::localized("UNANSWERED_QUESTION_PLACEHOLDER"))
                                            : makeLabel(answerFont(), vyra::Color::black(), text);
            // The gap of 5 here against 10 before each question keeps an answer visually with its
            // own question.
            appendViewWithPreviousViewSpacing(answerLabel, previous, 5);
            m_labels.push_back(answerLabel);
        }
    }
    if (previous)
        addConstraint(constraintPinningViewToBottomConstant(previous, 15));
}

// Rows come out in three runs: requirements with a matching file, files left over, then
// requirements left unmet. Each requirement takes at most one file and each file serves at most
// one requirement. With requirements A and B and files f1 and f2, where only f1 fits A and nothing
// fits B, the rows are f1 in black, f2 in black and B in red.
void PLXQuestionGroupView::addFileAnswerViewsForQuestionGroupPreviousView(
    const SimpleQuestionGroup& group, std::shared_ptr<vyra::View>& previous)
{
    auto font = answerFont();
    auto response = group.formResponse();
    auto requirements = response ? response->fileRequirements() : std::vector<std::shared_ptr<PLXFileRequirement>> {};
    // A separate copy, because entries are erased from it while the loop below walks requirements.
    auto unmet = requirements;
    std::vector<std::string> names;
    // The file names are the values of the first row's answer; without one the list is empty and
    // every requirement ends up red.
    if (auto answer = group.answerInRow(0)) {
        for (auto& value : answer->values())
            names.push_back(value.toString());
    }
    bool first = true;
    // Shared by the three runs so that the spacing carries on across them: the first row of all
    // sits 10 below the title, each later one 5 below its predecessor.
    auto append = [&](const std::optional<std::string>& name, const std::shared_ptr<PLXFileRequirement>& requirement,
                      vyra::Color color) {
        auto row = std::make_shared<PLXFileAttachmentView>(name, requirement, font, color);
        row->build();
        appendViewWithPreviousViewSpacing(row, previous, first ? 10 : 5);
        first = false;
        m_fileRows.push_back(row);
    };
    for (auto& requirement : requirements) {
        auto name = satisfierForRequirementFromFilenames(*requirement, names);
        if (!name)
            continue;
        append(name, requirement, vyra::Color::black());
        // Erasing the used name keeps it from satisfying a later requirement. Only one entry goes,
        // so a second file of the same name stays available.
        names.erase(std::find(names.begin(), names.end(), *name));
        unmet.erase(std::find(unmet.begin(), unmet.end(), requirement));
    }
    // Files that match no requirement pass a null one; their icon comes from the name alone.
    for (auto& name : names)
        append(name, nullptr, vyra::Color::black());
    for (auto& requirement : unmet)
        append(requirement->valueForKey("name").toString(), requirement, vyra::Color::redColor());
}
