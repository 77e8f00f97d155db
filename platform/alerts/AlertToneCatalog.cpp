/*
 * Builds the lists of tones and vibrations for an alert type and keeps the user's choice in a
 * preferences domain. Reading and writing a choice both go through the same offered list: a write
 * outside it is refused, and a stored identifier that has left it is passed over for the first
 * entry. The order of the lists therefore matters, because the front entry acts as the default.
 * One further switch, for prominent watch alerts, sits in the same domain under its own key.
 */
#include "platform/alerts/AlertToneCatalog.h"

#include "platform/prefs/PrefsDomainStore.h"

#include <algorithm>

namespace vyra {

namespace {

// The identifier is derived from the name, so "Note" becomes { "tone.Note", "Note" }. Renaming a
// default sound thus also changes its identifier, and choices stored under the old one stop
// matching.
std::vector<AlertToneCatalog::Tone> withDefault(const std::string& first, std::vector<AlertToneCatalog::Tone> rest)
{
    rest.insert(rest.begin(), { "tone." + first, first });
    return rest;
}

// Reminders and calendars chime; messages and calls have their own first sound.
std::string defaultToneName(int64_t alertType)
{
    switch (alertType) {
    case 2:
        return "Note";
    case 4:
        return "Ring";
    case 11:
        return "Chime";
    default:
        return "Tri-tone";
    }
}

// Gives each kind and type its own entry: "tone" with type 2 is stored under "tone.2", "vibration"
// with type 2 under "vibration.2".
std::string key(const char* kind, int64_t alertType)
{
    return std::string(kind) + "." + std::to_string(alertType);
}

std::string current(const char* kind, int64_t alertType, const std::vector<AlertToneCatalog::Tone>& offered)
{
    auto stored = PrefsDomainStore::forDomain(AlertToneCatalog::kDomain)->stringForKey(key(kind, alertType));
    if (stored && std::any_of(offered.begin(), offered.end(), [&](const auto& t) { return t.identifier == *stored; }))
        return *stored;
    // The fallback is only returned, not stored, so a type without a valid choice follows any
    // later change of its default.
    return offered.empty() ? std::string() : offered.front().identifier;
}

Status choose(const char* kind, int64_t alertType, const std::string& identifier,
    const std::vector<AlertToneCatalog::Tone>& offered)
{
    // The check comes before the domain is opened, so a refused identifier leaves the earlier
    // choice as it was.
    if (std::none_of(offered.begin(), offered.end(), [&](const auto& t) { return t.identifier == identifier; }))
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "no such alert tone " + identifier);
    auto domain = PrefsDomainStore::forDomain(AlertToneCatalog::kDomain);
    if (Status written = domain->setObjectForKey(Value(identifier), key(kind, alertType)); !written.ok())
        return written;
    return domain->synchronize();
}

}

std::vector<AlertToneCatalog::Tone> AlertToneCatalog::tonesForAlertType(int64_t alertType)
{
    // Type 4, for example, offers Ring, Bell, Glass, Pulse, None in that order.
    return withDefault(defaultToneName(alertType),
        { { "tone.Bell", "Bell" }, { "tone.Glass", "Glass" }, { "tone.Pulse", "Pulse" }, { "tone.none", "None" } });
}

// The list is the same for all types, yet the choice is still kept per type because the type is
// part of the key.
std::vector<AlertToneCatalog::Tone> AlertToneCatalog::vibrationsForAlertType(int64_t)
{
    return { { "vibration.default", "Default" }, { "vibration.heartbeat", "Heartbeat" }, { "vibration.rapid", "Rapid" },
        { "vibration.none", "None" } };
}

std::string AlertToneCatalog::currentToneIdentifier(int64_t alertType)
{
    return current("tone", alertType, tonesForAlertType(alertType));
}

std::string AlertToneCatalog::currentVibrationIdentifier(int64_t alertType)
{
    return current("vibration", alertType, vibrationsForAlertType(alertType));
}

Status AlertToneCatalog::setCurrentToneIdentifier(int64_t alertType, const std::string& identifier)
{
    return choose("tone", alertType, identifier, tonesForAlertType(alertType));
}

Status AlertToneCatalog::setCurrentVibrationIdentifier(int64_t alertType, const std::string& identifier)
{
    return choose("vibration", alertType, identifier, vibrationsForAlertType(alertType));
}

bool AlertToneCatalog::watchPrefersSalientToneAndVibration()
{
    auto domain = PrefsDomainStore::forDomain(kDomain);
    (void)domain->synchronize();
    return domain->boolForKey(kProminentHapticsKey);
}

Status AlertToneCatalog::setWatchPrefersSalientToneAndVibration(bool prominent)
{
    auto domain = PrefsDomainStore::forDomain(kDomain);
    if (Status written = domain->setObjectForKey(Value(prominent), kProminentHapticsKey); !written.ok())
        return written;
    return domain->synchronize();
}

}
