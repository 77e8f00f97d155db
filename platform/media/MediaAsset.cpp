/*
 * Finds out on a background queue whether a media file can be read and keeps the outcome as a
 * status. Loading sets the status to Loading, and the queued task settles it before running the
 * completion. The mutex guards status and error, which the task writes while other threads may
 * ask.
 */
#include "platform/media/MediaAsset.h"

#include "platform/runtime/TaskQueues.h"

#include <fstream>

namespace vyra {

std::shared_ptr<MediaAsset> MediaAsset::assetWithURL(std::filesystem::path path)
{
    return std::make_shared<MediaAsset>(std::move(path));
}

void MediaAsset::loadValuesAsynchronouslyForKeys(std::vector<std::string> keys, std::function<void()> completion)
{
    {
        std::lock_guard lock(m_mutex);
        m_status = KeyValueStatus::Loading;
    }
    // Keeps the asset alive until the task ends; it must already be owned by a shared_ptr, as
    // assetWithURL arranges.
    auto self = std::static_pointer_cast<MediaAsset>(shared_from_this());
    TaskQueues::global()->async([self, keys = std::move(keys), completion = std::move(completion)] {
        std::ifstream file(self->m_path, std::ios::binary);
        // An empty file opens, but peek meets its end, so it counts as unreadable.
        bool readable = file && file.peek() != std::ifstream::traits_type::eof();
        {
            std::lock_guard lock(self->m_mutex);
            if (readable) {
                self->m_status = KeyValueStatus::Loaded;
            } else {
                self->m_status = KeyValueStatus::Failed;
                self->m_error = Error::withDescription(
                    kPlatformErrorDomain, kErrorNotFound, self->m_path.string() + " cannot be read");
            }
        }
        // Runs after the lock is released, since a completion that asks for the status would
        // otherwise deadlock.
        if (completion)
            completion();
    });
}

MediaAsset::KeyValueStatus MediaAsset::statusOfValueForKey(const std::string& key, std::optional<Error>* error) const
{
    std::lock_guard lock(m_mutex);
    if (key != kDurationKey) {
        if (error)
            *error = Error::withDescription(kPlatformErrorDomain, kErrorUnsupported, "no value " + key);
        return KeyValueStatus::Failed;
    }
    if (error)
        *error = m_error;
    return m_status;
}

}
