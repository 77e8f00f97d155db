#pragma once

#include "plugins/Orlimbe/AccessibilityBridgeBaseController.h"

// A page of one switch under an explaining footer, bound to one key of the accessibility domain. Both pages
// of this kind use the selector names reduceMotionEnabled: and setReduceMotionEnabled:specifier: for their key.
class AXSingleSwitchController : public AccessibilityBridgeBaseController {
public:
    AXSingleSwitchController(std::string key, std::string footerKey, std::string titleKey);
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    vyra::Value reduceMotionEnabled(vyra::Specifier&);
    void setReduceMotionEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    const std::string& key() const { return m_key; }

private:
    std::string m_key;
    std::string m_footerKey;
    std::string m_titleKey;
};

class ReduceTransparencyController : public AXSingleSwitchController {
public:
    ReduceTransparencyController()
        : AXSingleSwitchController(
            "EnhancedBackgroundContrastEnabled", "ReduceTransparencyFooterText", "REDUCE_TRANSPARENCY")
    {
    }
    std::string className() const override { return "ReduceTransparencyController"; }
};

class ReduceMotionController : public AXSingleSwitchController {
public:
    ReduceMotionController()
        : AXSingleSwitchController("ReduceMotionEnabled", "ReduceMotionFooterText", "REDUCE_MOTION")
    {
    }
    std::string className() const override { return "ReduceMotionController"; }
};
