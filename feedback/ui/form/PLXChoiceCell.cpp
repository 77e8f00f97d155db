/*
 * Keeps the choice a row shows and sets the checkmark by comparing its value with the answer's;
 * updateWithChoice has to come before either evaluate method, since a cell without a choice is
 * left unchecked.
 */
#include "feedback/ui/form/PLXChoiceCell.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"

#include <algorithm>

VYRA_REGISTER_CLASS(PLXChoiceCell);

void PLXChoiceCell::updateWithChoice(const PLXQuestionChoice& choice)
{
    m_choice = choice;
    auto label = textLabel();
    label->setNumberOfLines(0);
    label->setText(choice.title());
    label->setTextAlignment(vyra::TextAlignment::Left);
}

void PLXChoiceCell::evaluateSelectionWithValue(const vyra::Value& value)
{
    // Compared as text, so values of different types match when toString gives the same for both.
    bool checked = m_choice && !value.isNull() && m_choice->value().toString() == value.toString();
    setAccessoryType(checked ? vyra::TableViewCellAccessoryType::Checkmark : vyra::TableViewCellAccessoryType::None);
}

void PLXChoiceCell::evaluateSelectionWithValues(const std::vector<vyra::Value>& values)
{
    // Uses the equality of Value itself, not the text form; an empty list checks nothing.
    bool checked = m_choice && std::find(values.begin(), values.end(), m_choice->value()) != values.end();
    setAccessoryType(checked ? vyra::TableViewCellAccessoryType::Checkmark : vyra::TableViewCellAccessoryType::None);
}
