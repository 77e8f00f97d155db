#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/ListController.h"
#include "platform/watch/WatchSystemSettings.h"

#include <cstdint>
#include <map>
#include <optional>

// How the watch uses its storage and battery: a header with used and available storage, one sized row per app,
// bundle, music and photos (largest first), the battery's usage and standby times and the eco-mode row. All
// figures come from one usage request sent when the pane is made.
class BRVUsageController : public vyra::ListController {
public:
    static constexpr const char* kTotalSizeKey = "TOTAL_SIZE";
    static constexpr const char* kContactsBundleIdentifier = "com.quelm.TeshAddressBook";

    BRVUsageController();
    std::string className() const override { return "BRVUsageController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // The completion of the usage request.
    void handleUsageResponseError(std::optional<vyra::Dictionary> reply, std::optional<vyra::Error> error);
    vyra::SpecifierList specifiers() override;

    static std::string appSpecifierIDForBundleId(const std::string& bundleIdentifier);
    // The byte-size text of a count above 0, else "NO_DATA". Counts stay 64-bit up to the text.
    static std::string prettyUsageString(uint64_t bytes);
    static std::string dash();
    std::string storageString(uint64_t bytes) const;
    // The duration text of a battery time, the em dash before the reply, when not trusted, or when the time is
    // not a finite number of seconds in range.
    std::string formatedUsageTimeString(double seconds);

    vyra::Value appUsage(vyra::Specifier&);
    vyra::Value usageTime(vyra::Specifier&);
    vyra::Value standbyTime(vyra::Specifier&);
    vyra::Value ecoModeTime(vyra::Specifier&);

    bool hasFetchedUsage() const { return m_hasFetchedUsage; }
    uint64_t usedStorage() const { return m_usedStorage; }
    uint64_t availableStorage() const { return m_availableStorage; }
    std::vector<vyra::WatchUsageBundle>& bundleUsages() { return m_bundleUsages; }
    const std::shared_ptr<vyra::WatchSystemSettings>& channel() const { return m_channel; }
    const std::map<std::string, vyra::ImagePtr>& appIcons() const { return m_appIcons; }
    // Bundle identifiers whose icon was asked of the watch, in order.
    const std::vector<std::string>& fetchedIconIdentifiers() const { return m_fetched; }

private:
    void startRequest();
    void loadIcons(const std::vector<std::string>& identifiers);
    void deliverIcon(const std::string& identifier, vyra::ImagePtr image);
    vyra::SpecifierPtr sizeRow(const std::string& name, const std::string& identifier, std::optional<uint64_t> size);
    std::string localized(const std::string& key) const;
    std::shared_ptr<vyra::MethodTarget> target();

    std::shared_ptr<vyra::WatchSystemSettings> m_channel;
    bool m_requested = false;
    bool m_hasFetchedUsage = false;
    uint64_t m_usedStorage = 0;
    uint64_t m_availableStorage = 0;
    double m_usageTime = 0;
    double m_standbyTime = 0;
    bool m_trusted = false;
    bool m_partiallyCharged = false;
    std::vector<vyra::WatchAppUsage> m_appUsages;
    std::vector<vyra::WatchUsageBundle> m_bundleUsages;
    vyra::Dictionary m_media;
    std::optional<std::string> m_musicBundleIdentifier;
    std::optional<std::string> m_photosBundleIdentifier;
    std::map<std::string, vyra::ImagePtr> m_appIcons;
    std::vector<std::string> m_fetched;
    vyra::SpecifierPtr m_usageSpecifier;
    vyra::SpecifierPtr m_standbySpecifier;
    vyra::SpecifierPtr m_ecoModeSpecifier;
};
