#pragma once

#include "platform/ui/CompanionPaneController.h"

#include <cstdint>

// The watch's photos page: how many photos the watch keeps, with the storage they take.
class VPTOBridgeSettingsController : public vyra::CompanionPaneController {
public:
    VPTOBridgeSettingsController();
    std::string className() const override { return "VPTOBridgeSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string applicationBundleIdentifier() const override { return "com.quelm.teshslideshow"; }
    vyra::SpecifierList specifiers() override;
    vyra::Value amount(vyra::Specifier&);
    vyra::SpecifierPtr amountGroupSpecifier() const { return m_amountGroupSpecifier; }

    // The storage footer: with photos missing on the watch, how many were copied; otherwise the free space
    // left of the device's figure, never below 0.
    static std::string amountFooterText(uint64_t photoCount, uint64_t bytes, uint64_t missing, double deviceGB);
    // The free gigabytes shown for a selection of megabytes on a device figure.
    static double freeGigabytes(double deviceGB, double megabytes);

private:
    vyra::SpecifierPtr m_amountGroupSpecifier;
};
