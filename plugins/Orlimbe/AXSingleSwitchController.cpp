/*
 * Builds a page of one group and one switch from the three strings its subclass passes in. The
 * switch calls back by selector name, so the names given to the row must match those in the method
 * table. Reads go to the domain accessor; writes go through the base controller and are then
 * announced in-process.
 */
#include "plugins/Orlimbe/AXSingleSwitchController.h"

#include "platform/runtime/EventCenter.h"
#include "plugins/Orlimbe/AXBridgeShared.h"

using namespace vyra;

AXSingleSwitchController::AXSingleSwitchController(std::string key, std::string footerKey, std::string titleKey)
    : m_key(std::move(key))
    , m_footerKey(std::move(footerKey))
    , m_titleKey(std::move(titleKey))
{
}

const MethodTable& AXSingleSwitchController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("AXSingleSwitchController", &ListController::classMethodTable());
        t.add("reduceMotionEnabled:", &AXSingleSwitchController::reduceMotionEnabled);
        t.add("setReduceMotionEnabled:specifier:", &AXSingleSwitchController::setReduceMotionEnabledSpecifier);
        return t;
    }();
    return table;
}

SpecifierList AXSingleSwitchController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto group = Specifier::emptyGroupSpecifier();
    group->setFooterText(settingsLocString(m_footerKey, AXBridge::kStringsTable));
    auto self = std::static_pointer_cast<AXSingleSwitchController>(shared_from_this());
    auto row = Specifier::create(settingsLocString(m_titleKey, AXBridge::kStringsTable), self,
        "setReduceMotionEnabled:specifier:", "reduceMotionEnabled:", {}, CellType::Switch);
    row->setIdentifier(m_key);
    // The group precedes the switch so that the switch falls under it and its footer.
    SpecifierList rows { group, row };
    setCachedSpecifiers(rows);
    return rows;
}

Value AXSingleSwitchController::reduceMotionEnabled(Specifier&)
{
    return Value(domainAccessor()->boolForKey(m_key));
}

void AXSingleSwitchController::setReduceMotionEnabledSpecifier(const Value& value, Specifier&)
{
    setPindlePrefForKey(value, m_key);
    // Posted after the write, so a page that reloads on it reads the new value.
    EventCenter::defaultCenter().post(AXBridge::kReloadNotification);
}
