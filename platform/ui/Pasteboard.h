#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace vyra {

// The system's general pasteboard: the text last copied by any program. Thread-safe.
class Pasteboard {
public:
    static Pasteboard& general();

    std::optional<std::string> string() const;
    void setString(std::string text);

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_string;
};

}
