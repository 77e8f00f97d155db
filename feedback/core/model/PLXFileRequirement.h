#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "platform/foundation/RegularExpression.h"

#include <optional>
#include <string>

// A file a report must carry: its name, how to gather it and which file names satisfy it. The portal's pattern
// is compiled with the platform's bounded expressions, so a hostile pattern matches nothing instead of
// stalling the gathering.
class PLXFileRequirement : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXFileRequirement"; }
    static std::string entityName() { return "FileRequirement"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;

    // Compiled on first use and kept; a failure is logged and tried again on the next call.
    std::shared_ptr<vyra::RegularExpression> regularExpression();
    void setRegularExpression(std::shared_ptr<vyra::RegularExpression> expression)
    {
        m_expression = std::move(expression);
    }
    // A match anywhere in the name; nothing matches without an expression or when a match hits its limits.
    bool matchesFilename(const std::string& fileName);

    static std::string iconForRequirement() { return "vyra-drafts"; }
    // "mov" gives "videoFile", png jpg gif tif bmp "photoFile", anything else "vyra-drafts"; none for none.
    static std::optional<std::string> assetNameForExtension(const std::optional<std::string>& extension);
    static std::optional<std::string> iconForFileName(const std::string& fileName);

private:
    std::shared_ptr<vyra::RegularExpression> m_expression;
};
