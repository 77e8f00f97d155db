/*
 * Keeps the material, size and edition codes of one watch in process-wide guarded state and turns
 * the first two into suffixes of picture names. setDevice or the single setters fill the state;
 * the instance form of resourceNameForBaseName reads it back and hands over to the static form,
 * which needs no state. Until something is set the codes are 0, which is described as "Unknown".
 */
#include "platform/watch/WatchAttributeController.h"

namespace vyra {

WatchAttributeController& WatchAttributeController::shared()
{
    // Allocated once and never deleted, so callers that run during static destruction still find
    // it.
    static auto* controller = new WatchAttributeController;
    return *controller;
}

int64_t WatchAttributeController::material() const
{
    return m_state.get(&State::material);
}

void WatchAttributeController::setMaterial(int64_t material)
{
    m_state.set(&State::material, material);
}

int64_t WatchAttributeController::size() const
{
    return m_state.get(&State::size);
}

void WatchAttributeController::setSize(int64_t size)
{
    m_state.set(&State::size, size);
}

int64_t WatchAttributeController::edition() const
{
    return m_state.get(&State::edition);
}

void WatchAttributeController::setEdition(int64_t edition)
{
    m_state.set(&State::edition, edition);
}

void WatchAttributeController::setDevice(const PairedWatchDevicePtr& device)
{
    // A null device leaves the attributes of the previous one in place.
    if (!device)
        return;
    auto attributes = device->valueForProperty(PairedWatchDevice::kHardwareAttributes);
    m_state.with([&](State& s) {
        s.edition = attributes[PairedWatchDevice::kHardwareEditionKey].toInteger();
        s.material = attributes[PairedWatchDevice::kHardwareMaterialKey].toInteger();
        s.size = attributes[PairedWatchDevice::kHardwareSizeKey].toInteger();
    });
}

std::string WatchAttributeController::descriptionForMaterial(int64_t material)
{
    switch (material) {
    case 1:
        return "Aluminum";
    case 2:
        return "Steel";
    case 3:
        return "Gold";
    case 4:
        return "Ceramic";
    default:
        return "Unknown";
    }
}

std::string WatchAttributeController::descriptionForSize(int64_t size)
{
    switch (size) {
    case 1:
        return "38mm";
    case 2:
        return "42mm";
    default:
        return "Unknown";
    }
}

std::string WatchAttributeController::resourceNameForBaseName(std::string_view baseName, uint32_t selection) const
{
    return resourceNameForBaseName(baseName, material(), size(), selection);
}

std::string WatchAttributeController::resourceNameForBaseName(
    std::string_view baseName, int64_t material, int64_t size, uint32_t selection)
{
    std::string name(baseName);
    // The bits combine: selection 6 (2 + 4) with material 2 and size 1 turns "Case" into
    // "Case-Steel-38mm", while selection 0 returns the base name unchanged.
    if (selection & kAttributeMaterial)
        name += "-" + descriptionForMaterial(material);
    if (selection & kAttributeSize)
        name += "-" + descriptionForSize(size);
    return name;
}

}
