#pragma once

#include "platform/ui/CompanionPaneController.h"

#include <cstdint>
#include <optional>

namespace vyra {
class WatchSystemSettings;
}

// The watch's photos page: which album is copied to the watch and how many of its photos, with the storage
// they take (the watch's figure is asked for at most every 300 seconds).
class VPTOBridgeSettingsController : public vyra::CompanionPaneController {
public:
    static constexpr double kDeviceSpaceCacheSeconds = 300;

    VPTOBridgeSettingsController();
    // The disk-pressure registration goes with the pane.
    ~VPTOBridgeSettingsController() override;
    std::string className() const override { return "VPTOBridgeSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string applicationBundleIdentifier() const override { return "com.quelm.teshslideshow"; }
    std::string localizedPaneTitle() const override;
    vyra::SpecifierList applicationGroupSpecifiers() override;
    std::string localizedMirroringDetailFooter() override;
    bool suppressAllMirrorSpecifiers() const override;
    void reloadSpecifiers() override;
    void viewWillAppear(bool animated) override;
    // Nothing at all happens when the page goes away; the base's step is left out.
    void viewWillDisappear(bool) override { }

    vyra::Value albumTitle(vyra::Specifier&);
    vyra::Value amount(vyra::Specifier&);
    // Whether the phone shows the photos app's alerts anywhere (a section, or one of its sub-sections).
    bool companionShowsAlerts();
    void updateSpaceAvailable();
    void updateSpaceAvailableWithDeviceGB(double deviceGB);
    void diskPressureChanged();

    vyra::SpecifierPtr amountGroupSpecifier() const { return m_amountGroupSpecifier; }
    double lastDeviceGB() const { return m_lastDeviceGB; }
    int notifyToken() const { return m_notifyToken; }

    // The storage footer: with photos missing on the watch, how many were copied; otherwise the free space
    // left of the device's figure, never below 0.
    static std::string amountFooterText(uint64_t photoCount, uint64_t bytes, uint64_t missing, double deviceGB);
    // The free gigabytes shown for a selection of megabytes on a device figure.
    static double freeGigabytes(double deviceGB, double megabytes);

private:
    vyra::SpecifierPtr m_amountGroupSpecifier;
    std::optional<vyra::SpecifierList> m_appGroupSpecifiers;
    std::shared_ptr<vyra::WatchSystemSettings> m_watchSettings;
    double m_lastDeviceGB = 0;
    // When the figure was computed (platform clock); none before the first answer.
    std::optional<double> m_lastDeviceGBRetrieved;
    int m_notifyToken = 0;
};
