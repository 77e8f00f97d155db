#pragma once

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/ui/ListController.h"

// The pages of the bundle that write the watch's accessibility domain through one accessor kept for their life.
class AccessibilityBridgeBaseController : public vyra::ListController {
public:
    AccessibilityBridgeBaseController();
    std::string className() const override { return "AccessibilityBridgeBaseController"; }

    const vyra::WatchPrefsDomainAccessorPtr& domainAccessor() const { return m_domainAccessor; }
    // Set, synchronize, push {key} of the accessibility domain.
    void setPindlePrefForKey(const vyra::Value& value, const std::string& key);

private:
    vyra::WatchPrefsDomainAccessorPtr m_domainAccessor;
};
