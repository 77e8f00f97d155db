/*
 * Holds one text for the whole process behind a mutex; reading returns a copy made under the lock.
 */
#include "platform/ui/Pasteboard.h"

namespace vyra {

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

std::optional<std::string> Pasteboard::string() const
{
    std::lock_guard lock(m_mutex);
    return m_string;
}

void Pasteboard::setString(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_string = std::move(text);
}

}
