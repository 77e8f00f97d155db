#pragma once

#include "platform/foundation/Result.h"

#include <mutex>
#include <string>

namespace vyra {

// The app's shared audio session of media playback: its category decides how its sounds mix with others.
class AudioSession {
public:
    static constexpr const char* kCategoryAmbient = "AudioSessionCategoryAmbient";
    static constexpr const char* kCategorySoloAmbient = "AudioSessionCategorySoloAmbient";
    static constexpr const char* kCategoryPlayback = "AudioSessionCategoryPlayback";
    static constexpr const char* kCategoryRecord = "AudioSessionCategoryRecord";
    static constexpr const char* kCategoryPlayAndRecord = "AudioSessionCategoryPlayAndRecord";

    static AudioSession& sharedInstance();

    // Option bits of a category.
    static constexpr unsigned kCategoryOptionMixWithOthers = 1;

    // An unknown category is refused (invalid argument) and the current one stays.
    Status setCategory(const std::string& category);
    // The category with its options (kCategoryOptionMixWithOthers: its sounds play along with other apps').
    Status setCategoryWithOptions(const std::string& category, unsigned options);
    std::string category() const;
    unsigned categoryOptions() const;

private:
    mutable std::mutex m_mutex;
    std::string m_category = kCategorySoloAmbient;
    unsigned m_options = 0;
};

}
