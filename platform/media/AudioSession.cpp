#include "platform/media/AudioSession.h"

namespace vyra {

AudioSession& AudioSession::sharedInstance()
{
    static auto* session = new AudioSession;
    return *session;
}

Status AudioSession::setCategory(const std::string& category)
{
    for (const char* known :
        { kCategoryAmbient, kCategorySoloAmbient, kCategoryPlayback, kCategoryRecord, kCategoryPlayAndRecord }) {
        if (category == known) {
            std::lock_guard lock(m_mutex);
            m_category = category;
            return Status::success();
        }
    }
    return Error::withDescription(
        kPlatformErrorDomain, kErrorInvalidArgument, "unknown audio session category " + category);
}

std::string AudioSession::category() const
{
    std::lock_guard lock(m_mutex);
    return m_category;
}

}
