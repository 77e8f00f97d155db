#pragma once

#include "platform/foundation/Value.h"

#include <string>

namespace vyra {

// The preference access of list rows bound to a key of a domain, through the platform's preference store.
class SettingsPreferences {
public:
    // Synchronizes the domain first, so values written by other processes show.
    static Value read(const std::string& domain, const std::string& key);
    // A null value removes the key. A domain name that could leave the preferences folder is refused (logged).
    static void write(const std::string& domain, const std::string& key, const Value& value);
    // The system-wide notification a row names for its changes.
    static void postChange(const std::string& notification);
};

}
