#pragma once

#include "platform/runtime/Guarded.h"
#include "platform/watch/PairedWatchDevice.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vyra {

// The hardware attributes of the watch being set up (case material, size, edition) and the names of the
// picture variants that go with them.
class WatchAttributeController {
public:
    static WatchAttributeController& shared();

    // Attribute selection bits of resource names.
    static constexpr uint32_t kAttributeMaterial = 2;
    static constexpr uint32_t kAttributeSize = 4;

    int64_t material() const;
    void setMaterial(int64_t);
    int64_t size() const;
    void setSize(int64_t);
    int64_t edition() const;
    void setEdition(int64_t);
    // Takes the attributes the registry publishes for a device.
    void setDevice(const PairedWatchDevicePtr&);

    static std::string descriptionForMaterial(int64_t material);
    static std::string descriptionForSize(int64_t size);

    // The variant of `baseName` for the watch's attributes: "-<material>" and/or "-<size>" appended as the
    // selection asks.
    std::string resourceNameForBaseName(std::string_view baseName, uint32_t selection) const;
    static std::string resourceNameForBaseName(
        std::string_view baseName, int64_t material, int64_t size, uint32_t selection);

private:
    struct State {
        int64_t material = 0;
        int64_t size = 0;
        int64_t edition = 0;
    };
    Guarded<State> m_state;
};

}
