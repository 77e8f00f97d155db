#pragma once

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/ui/LanguageSelector.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class BRVInternationalController;

// Writes the watch's region format; every write removes both hour keys and pushes all three.
class BRVLocaleSelector : public vyra::RegionSelector {
public:
    explicit BRVLocaleSelector(const std::shared_ptr<BRVInternationalController>& internationalController);

    // The stored identifier ("en_US" when missing); none when the stored value is not a string.
    std::optional<std::string> currentLocale();
    std::optional<std::string> currentLocaleIdentifier() override { return currentLocale(); }
    std::vector<std::string> availableLocaleIdentifiers() override;

    void setLocale(const std::string& identifier);
    void setLocaleFromLanguageIdentifier(const std::string& language);
    void setLocaleFromRegionCode(const std::string& regionCode) override;
    void setLocaleFromCalendarID(const std::string& calendar);

    // What the derivations start from: the stored identifier, or "en_US" when it is not a string.
    std::string localeIdentifierForDerivation();

private:
    std::weak_ptr<BRVInternationalController> m_internationalController;
    std::shared_ptr<vyra::WatchPrefsDomainAccessor> m_pindleGlobalDomain;
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_syncManager;
};
