/*
 * Lists a question's choices and writes the picked one into the answer. Setting the question
 * filters its choices into a row list, and the table methods and the scroll position all index
 * that list. A tap changes the answer first, then the ticks on screen, and then tells the
 * delegate. Check boxes toggle and keep the editor open, while pop-ups and radio buttons replace
 * the value and leave it. The question and the answer are set separately, and without an answer
 * rows show but taps change nothing.
 */
#include "feedback/ui/form/PLXBugFormDetailTableViewController.h"

#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXQuestion.h"
#include "feedback/ui/form/PLXChoiceCell.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TableView.h"

#include <algorithm>

VYRA_REGISTER_CLASS(PLXBugFormDetailTableViewController);

namespace {

// The answer types handled here. For other types the choices are still listed, but no selection is
// evaluated and a tap only deselects the row.
constexpr uint32_t kPopup = 2;
constexpr uint32_t kRadioButtons = 3;
constexpr uint32_t kCheckBoxes = 4;

std::string lowercased(std::string text)
{
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative numbers,
    // for which its behaviour is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}

PLXBugFormDetailTableViewController::PLXBugFormDetailTableViewController()
    : PLXBugFormChildViewController(vyra::TableViewStyle::Grouped)
{
}

uint32_t PLXBugFormDetailTableViewController::kind() const
{
    return m_question ? m_question->answerType() : PLXQuestion::kAnswerTypeUnknown;
}

void PLXBugFormDetailTableViewController::setQuestion(std::shared_ptr<PLXQuestion> question)
{
    m_question = std::move(question);
    // The rows come from the filtered copy, which would otherwise still belong to the previous
    // question. The table itself is not reloaded here.
    updateChoices();
}

void PLXBugFormDetailTableViewController::updateChoices()
{
    m_visibleChoices.clear();
    if (!m_question)
        return;
    for (auto& choice : m_question->choices()) {
        // Skipping prompts shifts the numbering: with the choices prompt, Yes and No, row 0 is
        // Yes. Row numbers therefore fit this list and not the question's own.
        if (!choice.isPrompt())
            m_visibleChoices.push_back(choice);
    }
}

long PLXBugFormDetailTableViewController::tableViewNumberOfRowsInSection(vyra::TableView&, long)
{
    return static_cast<long>(m_visibleChoices.size());
}

std::shared_ptr<vyra::TableViewCell> PLXBugFormDetailTableViewController::tableViewCellForRowAtIndexPath(
    vyra::TableView& tableView, const vyra::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<PLXChoiceCell>(tableView.dequeueReusableCellWithIdentifier(kChoiceCell));
    if (!cell)
        cell = std::make_shared<PLXChoiceCell>(vyra::TableViewCellStyle::Default, kChoiceCell);
    // A row outside the list gets a cell without a choice rather than an out-of-range read.
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(m_visibleChoices.size()))
        return cell;
    cell->updateWithChoice(m_visibleChoices[static_cast<size_t>(indexPath.row)]);
    if (!m_answer)
        return cell;
    // Check boxes compare the choice with the whole list of values, the other two kinds with the
    // single value.
    if (kind() == kCheckBoxes)
        cell->evaluateSelectionWithValues(m_answer->values());
    else if (kind() == kPopup || kind() == kRadioButtons)
        cell->evaluateSelectionWithValue(m_answer->value());
    return cell;
}

std::optional<std::string> PLXBugFormDetailTableViewController::tableViewTitleForHeaderInSection(vyra::TableView&, long)
{
    if (!m_question)
        return std::nullopt;
    return m_question->valueForKey("text").toString();
}

std::optional<std::string> PLXBugFormDetailTableViewController::tableViewTitleForFooterInSection(vyra::TableView&, long)
{
    if (kind() == kCheckBoxes)
        return PLXImport::localized("CHECKBOX_FOOTER_TITLE");
    return std::nullopt;
}

std::optional<vyra::IndexPath> PLXBugFormDetailTableViewController::getPathToScrollTo()
{
    if (!m_answer)
        return std::nullopt;
    auto value = m_answer->value();
    if (value.isNull())
        return std::nullopt;
    // With the rows Yes and No, the answer "NO" is compared as "no" and gives row 1 of section 0.
    // An answer matching no row gives no path, so the table stays where it is.
    std::string wanted = lowercased(value.toString());
    for (size_t i = 0; i < m_visibleChoices.size(); ++i) {
        if (lowercased(m_visibleChoices[i].value().toString()) == wanted)
            return vyra::IndexPath { 0, static_cast<long>(i) };
    }
    return std::nullopt;
}

void PLXBugFormDetailTableViewController::viewDidAppear(bool animated)
{
    PLXBugFormChildViewController::viewDidAppear(animated);
    if (auto path = getPathToScrollTo())
        tableView()->scrollToRowAtIndexPath(*path, vyra::TableViewScrollPosition::Middle, false);
}

void PLXBugFormDetailTableViewController::tableViewDidSelectRowAtIndexPath(
    vyra::TableView& tableView, const vyra::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (!m_answer || indexPath.row < 0 || indexPath.row >= static_cast<long>(m_visibleChoices.size()))
        return;
    // A copy, so it stays valid if the delegate's reaction rebuilds the list of choices.
    const auto choice = m_visibleChoices[static_cast<size_t>(indexPath.row)];
    if (kind() == kCheckBoxes) {
        auto values = m_answer->values();
        auto found = std::find(values.begin(), values.end(), choice.value());
        // A tap toggles: from A and B, tapping B leaves A, and tapping C gives A, B and C. Removal
        // takes out every equal value, so a duplicate cannot leave the choice selected.
        if (found != values.end())
            values.erase(std::remove(values.begin(), values.end(), choice.value()), values.end());
        else
            values.push_back(choice.value());
        m_answer->setValue(vyra::Value(vyra::Array(values.begin(), values.end())));
        // Updates the cells on screen; other rows are evaluated against the answer when the table
        // asks for their cells.
        for (auto& cell : tableView.visibleCells()) {
            if (auto choiceCell = std::dynamic_pointer_cast<PLXChoiceCell>(cell))
                choiceCell->evaluateSelectionWithValues(values);
        }
        if (auto target = delegate())
            target->answerDidChangeForQuestion(m_question);
        return;
    }
    if (kind() != kPopup && kind() != kRadioButtons)
        return;
    // A single choice replaces the former one, so the old tick is cleared wherever it is on
    // screen. The new value has to be stored before the tapped cell is evaluated, because that
    // reads it back from the answer.
    for (auto& cell : tableView.visibleCells())
        cell->setAccessoryType(vyra::TableViewCellAccessoryType::None);
    m_answer->setValue(choice.value());
    if (auto selected = std::dynamic_pointer_cast<PLXChoiceCell>(tableView.cellForRowAtIndexPath(indexPath)))
        selected->evaluateSelectionWithValue(m_answer->value());
    if (auto target = delegate())
        target->answerDidChangeForQuestion(m_question);
    // Comes last, so the form has heard of the change before the editor leaves the stack.
    popFirstColumn();
}
