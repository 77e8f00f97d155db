/*
 * Implements row access over the stored pairs of one group: by index, or as separate lists of
 * questions and answers.
 */
#include "feedback/ui/summary/SimpleQuestionGroup.h"

SimpleQuestionGroup::SimpleQuestionGroup(
    std::shared_ptr<PLXQuestionGroup> questionGroup, std::vector<QuestionAnswerPair> pairs)
    : m_questionGroup(std::move(questionGroup))
    , m_quesionAnswerPairs(std::move(pairs))
{
}

// The bounds check turns a row past the end into null, so callers test the pointer instead of the
// index.
std::shared_ptr<PLXQuestion> SimpleQuestionGroup::questionInRow(size_t row) const
{
    return row < m_quesionAnswerPairs.size() ? m_quesionAnswerPairs[row].q : nullptr;
}

std::shared_ptr<PLXAnswer> SimpleQuestionGroup::answerInRow(size_t row) const
{
    return row < m_quesionAnswerPairs.size() ? m_quesionAnswerPairs[row].a : nullptr;
}

// The list is built anew on each call and follows row order, so index i here matches
// questionInRow(i) and index i of allAnswers.
std::vector<std::shared_ptr<PLXQuestion>> SimpleQuestionGroup::allQuestions() const
{
    std::vector<std::shared_ptr<PLXQuestion>> questions;
    for (auto& pair : m_quesionAnswerPairs)
        questions.push_back(pair.q);
    return questions;
}

std::vector<std::shared_ptr<PLXAnswer>> SimpleQuestionGroup::allAnswers() const
{
    std::vector<std::shared_ptr<PLXAnswer>> answers;
    for (auto& pair : m_quesionAnswerPairs)
        answers.push_back(pair.a);
    return answers;
}
