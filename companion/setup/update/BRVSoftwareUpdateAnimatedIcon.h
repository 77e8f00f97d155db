/*
 * Overrides the base icon's view methods so that only outerGearView() supplies a view, while the
 * other two return null. The base constructors are inherited, and the image name stays empty until
 * setOuterGearImageName() is called.
 */
#pragma once

#include "platform/ui/SoftwareUpdateAnimatedIcon.h"

#include <string>

// The gear of the update pane: one white gear, no inner gear and no shadow.
class BRVSoftwareUpdateAnimatedIcon : public vyra::SoftwareUpdateAnimatedIcon {
public:
    using vyra::SoftwareUpdateAnimatedIcon::SoftwareUpdateAnimatedIcon;
    std::string className() const override { return "BRVSoftwareUpdateAnimatedIcon"; }

    std::shared_ptr<vyra::View> innerGearView() override { return nullptr; }
    std::shared_ptr<vyra::View> outerGearShadowView() override { return nullptr; }
    std::shared_ptr<vyra::View> outerGearView() override;

    const std::string& outerGearImageName() const { return m_outerGearImageName; }
    void setOuterGearImageName(std::string name) { m_outerGearImageName = std::move(name); }

private:
    std::string m_outerGearImageName;
};
