#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"

#include <vector>

class PLXQuestion;

// The values a participant gave to one question of a form.
class PLXAnswer : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXAnswer"; }
    static std::string entityName() { return "Answer"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;

    static uint32_t answerTypeFromString(const vyra::Value& text);

    int64_t questionID() { return valueForKey("questionID").toInteger(); }
    std::vector<vyra::Value> values();
    // The first value; none when there is none.
    vyra::Value value();
    // An array is stored as the values, anything else as a one-element array.
    void setValue(const vyra::Value& value);
    bool optedOut() { return valueForKey("optedOut").toBool(); }
    // Looked up again on every read, in the answer's context.
    std::shared_ptr<PLXQuestion> question();

    std::set<std::string> keyPathsForValuesAffectingKey(const std::string& key) const override;
};

using PLXAnswerPtr = std::shared_ptr<PLXAnswer>;
