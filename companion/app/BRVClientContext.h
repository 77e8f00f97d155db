#pragma once

#include "platform/ui/StoreClientContext.h"

#include <memory>
#include <mutex>

// The companion app's client context for the app-catalogue shell: its metrics identity and the catalogue's
// localized strings, gathered from the app and the catalogue framework.
class BRVClientContext : public vyra::StoreClientContext {
public:
    std::string className() const override { return "BRVClientContext"; }

    void initWithConfigurationDictionary(const vyra::Dictionary& configuration) override;
    void getDefaultMetricsControllerWithCompletionBlock(MetricsCompletion completion) override;
    std::optional<std::string> localizedStringForKeyInTable(const std::string& key, const std::string& table) override;

private:
    std::mutex m_mutex;
    std::shared_ptr<vyra::StoreLocalizedStringDictionary> m_localizedStrings;
};
