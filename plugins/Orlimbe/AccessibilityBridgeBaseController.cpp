/*
 * Opens the accessibility domain for the active watch at construction and sends the pages' writes
 * through the shared write sequence with that same accessor.
 */
#include "plugins/Orlimbe/AccessibilityBridgeBaseController.h"

#include "plugins/Orlimbe/AXBridgeShared.h"

using namespace vyra;

AccessibilityBridgeBaseController::AccessibilityBridgeBaseController()
    : m_domainAccessor(WatchPrefsDomainAccessor::createForActiveWatch(AXBridge::kAccessibilityDomain))
{
}

void AccessibilityBridgeBaseController::setPindlePrefForKey(const Value& value, const std::string& key)
{
    AXBridge::writePindlePref(*m_domainAccessor, value, key);
}
