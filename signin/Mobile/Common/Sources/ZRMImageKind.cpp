/*
 * Keeps a process-wide map from kind name to embedded image entry and makes image objects from it.
 * initResources() has to run before a lookup can succeed. One mutex guards the map, while the
 * entries it points to are constant and are read without it.
 */
#include "signin/Mobile/Common/Sources/ZRMImageKind.h"

#include <map>
#include <mutex>

namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, const ZRMEmbeddedImage*>& registry()
{
    static std::map<std::string, const ZRMEmbeddedImage*> kinds;
    return kinds;
}

}

void ZRMImageKind::initResources()
{
    std::lock_guard lock(registryMutex());
    // emplace leaves a name already present alone, so a second call changes nothing.
    for (size_t i = 0; i < kZRMEmbeddedImageCount; ++i)
        registry().emplace(kZRMEmbeddedImages[i].kindName, &kZRMEmbeddedImages[i]);
}

std::vector<std::string> ZRMImageKind::registeredKindNames()
{
    std::lock_guard lock(registryMutex());
    std::vector<std::string> names;
    for (auto& entry : registry())
        names.push_back(entry.first);
    return names;
}

std::shared_ptr<ZRMImageKind> ZRMImageKind::kindNamed(const std::string& kindName)
{
    std::lock_guard lock(registryMutex());
    auto it = registry().find(kindName);
    if (it == registry().end())
        return nullptr;
    return std::make_shared<ZRMImageKind>(*it->second);
}

vyra::Data ZRMImageKind::data() const
{
    return vyra::Data(m_entry->bytes, m_entry->bytes + m_entry->size);
}

vyra::ImagePtr ZRMImageKind::image() const
{
    // A stream that cannot be decoded gives null, so callers must test the result.
    auto decoded = vyra::Image::fromPNGData(data(), 1);
    return decoded ? *decoded : nullptr;
}
