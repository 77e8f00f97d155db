#pragma once

#include <string>

// Typed reads and writes of the watch's maps domain; every write pushes the one key it wrote.
class VeskMapsSettingsManager {
public:
    // The stored boolean, or `defaultValue` when the key is absent or holds no boolean.
    static bool boolForKeyDefaultValue(const std::string& key, bool defaultValue);
    static void setBoolForKey(bool value, const std::string& key);
};
