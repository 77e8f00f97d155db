/*
 * Puts an Error into words: its description detail if that is a string, else for example "vyra 3";
 * the stream form adds any details.
 */
#include "platform/foundation/Error.h"

namespace vyra {

std::string Error::description() const
{
    auto it = details.find(kDescriptionKey);
    if (it != details.end() && it->second.isString())
        return it->second.string();
    return domain + " " + std::to_string(code);
}

std::ostream& operator<<(std::ostream& os, const Error& e)
{
    os << "Error(" << e.domain << ", " << e.code;
    if (!e.details.empty())
        os << ", " << Value(e.details);
    return os << ")";
}

}
