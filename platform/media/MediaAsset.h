#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// A media file whose values (its "duration") load asynchronously. This platform plays no moving pictures: a file
// that exists and can be read loads; anything else fails with an error.
class MediaAsset : public Object {
public:
    enum class KeyValueStatus { Unknown, Loading, Loaded, Failed, Cancelled };
    static constexpr const char* kDurationKey = "duration";

    static std::shared_ptr<MediaAsset> assetWithURL(std::filesystem::path path);
    explicit MediaAsset(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }
    std::string className() const override { return "MediaAsset"; }

    const std::filesystem::path& url() const { return m_path; }
    // The completion runs on a global queue once every key has loaded or failed.
    void loadValuesAsynchronouslyForKeys(std::vector<std::string> keys, std::function<void()> completion);
    KeyValueStatus statusOfValueForKey(const std::string& key, std::optional<Error>* error = nullptr) const;

private:
    std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    KeyValueStatus m_status { KeyValueStatus::Unknown };
    std::optional<Error> m_error;
};

using MediaAssetPtr = std::shared_ptr<MediaAsset>;

}
