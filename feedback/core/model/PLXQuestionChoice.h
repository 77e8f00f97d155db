#pragma once

#include "platform/foundation/Value.h"

#include <string>

// One option of a question's choice set, kept inside the question's archived `choices` as {"title", "value"}.
class PLXQuestionChoice {
public:
    PLXQuestionChoice(std::string title, vyra::Value value)
        : m_title(std::move(title))
        , m_value(std::move(value))
    {
    }
    const std::string& title() const { return m_title; }
    const vyra::Value& value() const { return m_value; }
    // The prompt entry (-1 as a number or as text): shown, never accepted as an answer.
    bool isPrompt() const;

    vyra::Value archived() const;
    static PLXQuestionChoice fromArchived(const vyra::Value& archived);

private:
    std::string m_title;
    vyra::Value m_value;
};
