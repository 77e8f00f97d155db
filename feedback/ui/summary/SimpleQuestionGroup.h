/*
 * Holds a question group together with its rows and the response they came from. The rows are
 * fixed at construction, while the response is set afterwards and stays null until then.
 * Everything is held through shared pointers, so a view can keep using a group after the summary
 * that made it has moved on.
 */
#pragma once

#include <memory>
#include <vector>

class PLXAnswer;
class PLXFormResponse;
class PLXQuestion;
class PLXQuestionGroup;

// One question group of a response, with the questions asked and their answers, in the group's order.
class SimpleQuestionGroup {
public:
    // Keeping both in one entry means a row number always refers to a question and its own answer.
    struct QuestionAnswerPair {
        std::shared_ptr<PLXQuestion> q;
        std::shared_ptr<PLXAnswer> a;
    };

    SimpleQuestionGroup(std::shared_ptr<PLXQuestionGroup> questionGroup, std::vector<QuestionAnswerPair> pairs);

    const std::shared_ptr<PLXQuestionGroup>& questionGroup() const { return m_questionGroup; }
    const std::shared_ptr<PLXFormResponse>& formResponse() const { return m_formResponse; }
    void setFormResponse(std::shared_ptr<PLXFormResponse> response) { m_formResponse = std::move(response); }
    // A reference into this object, valid only as long as the group lives; allQuestions and
    // allAnswers return independent lists.
    const std::vector<QuestionAnswerPair>& quesionAnswerPairs() const { return m_quesionAnswerPairs; }

    size_t questionCount() const { return m_quesionAnswerPairs.size(); }
    // Out of range: none.
    std::shared_ptr<PLXQuestion> questionInRow(size_t row) const;
    std::shared_ptr<PLXAnswer> answerInRow(size_t row) const;
    std::vector<std::shared_ptr<PLXQuestion>> allQuestions() const;
    std::vector<std::shared_ptr<PLXAnswer>> allAnswers() const;

private:
    std::shared_ptr<PLXQuestionGroup> m_questionGroup;
    std::shared_ptr<PLXFormResponse> m_formResponse;
    std::vector<QuestionAnswerPair> m_quesionAnswerPairs;
};
