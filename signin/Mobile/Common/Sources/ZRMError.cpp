/*
 * Builds the library's error values and two English texts naming the password reset host.
 * Descriptions are localized when the error is made, not when it is shown.
 */
#include "signin/Mobile/Common/Sources/ZRMError.h"

#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"
#include "signin/Mobile/Common/Sources/ZRMErrorCode.h"
#include "signin/Mobile/Common/Sources/ZRMLocaleConstants.h"

std::string ZRMPasswordResetText()
{
    return std::string("To protect your security, it\u2019s time to reset your password. It\u2019s easy, just go to ")
        + PasswordResetHost + ".";
}

std::string ZRMDisabledAccountText()
{
    return std::string("This Vellor has been disabled for security reasons. You can reset your password at ")
        + PasswordResetHost + ".";
}

vyra::Value ZRMErrorAsValue(const vyra::Error& error)
{
    // An error becomes a dictionary so that it can sit inside another error's details; its own
    // details go along, including any error nested there.
    return vyra::Value(vyra::Dictionary { { "domain", vyra::Value(error.domain) }, { "code", vyra::Value(error.code) },
        { "details", vyra::Value(error.details) } });
}

vyra::Error ZRMErrorWithDescription(int64_t code, const std::string& text, const std::optional<vyra::Error>& underlying)
{
    // The English text is the lookup key, so a text without a translation still serves as the
    // description.
    vyra::Dictionary details { { vyra::Error::kDescriptionKey, vyra::Value(ZRMBaseLocale::localizedString(text)) } };
    if (underlying)
        details[vyra::Error::kUnderlyingErrorKey] = ZRMErrorAsValue(*underlying);
    return vyra::Error(kTavrinMobileErrorDomain, code, details);
}
