/*
 * Adapts the store shell's client context to this app. It sets the app's own metrics identifiers
 * and looks up localized strings in a dictionary that is built on first use from the configured
 * locale and two resource folders, then kept for later lookups.
 */
#include "companion/app/BRVClientContext.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/ClassRegistry.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVClientContext);

void BRVClientContext::initWithConfigurationDictionary(const Dictionary& configuration)
{
    StoreClientContext::initWithConfigurationDictionary(configuration);
    setMetricsConfigurationIdentifier("Bridge");
}

void BRVClientContext::getDefaultMetricsControllerWithCompletionBlock(MetricsCompletion completion)
{
    StoreClientContext::getDefaultMetricsControllerWithCompletionBlock(
        [completion = std::move(completion)](std::shared_ptr<StoreMetricsController> metrics) {
            // A null controller is passed on as it is, so the caller still hears back when the
            // base class delivers none.
            if (metrics)
                metrics->setApplicationIdentifier("com.quelm.Bridge");
            if (completion)
                completion(std::move(metrics));
        });
}

std::optional<std::string> BRVClientContext::localizedStringForKeyInTable(
    const std::string& key, const std::string& table)
{
    std::lock_guard lock(m_mutex);
    // Without a string locale nothing is stored, so the next call tries again. Once built, the
    // dictionary stays even if the configured locale changes.
    if (!m_localizedStrings) {
        Value locale = valueForConfigurationKey(kLocaleKey);
        if (locale.isString()) {
            m_localizedStrings = std::make_shared<StoreLocalizedStringDictionary>(locale.string(),
                std::vector<std::filesystem::path> {
                    ResourceBundle::mainBundle()->bundlePath(), frameworkResourceFolder() });
        }
    }
    if (!m_localizedStrings)
        return std::nullopt;
    return m_localizedStrings->stringForKeyInTable(key, table);
}
