/*
 * Keeps the process-wide audio session's category and options, both read and written under one
 * mutex. An unknown category returns an error before either is touched.
 */
#include "platform/media/AudioSession.h"

namespace vyra {

AudioSession& AudioSession::sharedInstance()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static auto* session = new AudioSession;
    return *session;
}

Status AudioSession::setCategory(const std::string& category)
{
    // Options do not carry over: mixing turned on earlier is off once this succeeds.
    return setCategoryWithOptions(category, 0);
}

Status AudioSession::setCategoryWithOptions(const std::string& category, unsigned options)
{
    for (const char* known :
        { kCategoryAmbient, kCategorySoloAmbient, kCategoryPlayback, kCategoryRecord, kCategoryPlayAndRecord }) {
        if (category == known) {
            std::lock_guard lock(m_mutex);
            m_category = category;
            m_options = options;
            return Status::success();
        }
    }
    return Error::withDescription(
        kPlatformErrorDomain, kErrorInvalidArgument, "unknown audio session category " + category);
}

unsigned AudioSession::categoryOptions() const
{
    std::lock_guard lock(m_mutex);
    return m_options;
}

std::string AudioSession::category() const
{
    std::lock_guard lock(m_mutex);
    return m_category;
}

}
