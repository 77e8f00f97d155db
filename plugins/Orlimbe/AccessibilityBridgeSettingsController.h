#pragma once

#include "platform/runtime/EventCenter.h"
#include "plugins/Orlimbe/AXBridgeShared.h"
#include "plugins/Orlimbe/AccessibilityBridgeBaseController.h"

namespace vyra {
class Slider;
}

// The watch's accessibility settings: the rows of the list file "Orlimbe", their values in the watch's
// accessibility domain, the balance slider on its logarithmic scale and the bold-text restart prompt.
class AccessibilityBridgeSettingsController : public AccessibilityBridgeBaseController {
public:
    AccessibilityBridgeSettingsController();
    ~AccessibilityBridgeSettingsController() override;
    std::string className() const override { return "AccessibilityBridgeSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }
    // Starts observing once the page is shared (the observers hold it weakly).
    void didCreate();

    vyra::SpecifierList specifiers() override;
    // Synchronizes the accessor, then shows every row's value again.
    void reload();

    vyra::Value sendrikTouchEnabled(vyra::Specifier&);
    vyra::Value zoomEnabled(vyra::Specifier&);
    void setZoomEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value onOffLabelsEnabled(vyra::Specifier&);
    void setOnOffLabelsEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value grayscaleEnabled(vyra::Specifier&);
    void setGrayscaleEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value reduceTransparencyEnabled(vyra::Specifier&);
    vyra::Value reduceMotionEnabled(vyra::Specifier&);
    void setReduceMotionEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value boldTextEnabled(vyra::Specifier&);
    void setBoldTextEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    void handleCancelForBoldText();
    vyra::Value monoAudioEnabled(vyra::Specifier&);
    void setMonoAudioEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value accessibilityShortcut(vyra::Specifier&);
    vyra::Value accessibilityPreferenceForSpecifier(vyra::Specifier&);
    void accessibilitySetPreferenceSpecifier(const vyra::Value& value, vyra::Specifier&);

    const std::shared_ptr<vyra::Slider>& leftRightSlider() const { return m_leftRightSlider; }

    // The balance scale: slider position 0..1 (centre 0.5) against the stored balance -1..1.
    static double sliderPositionForBalance(float balance);
    static float balanceForSliderPosition(double position);
    // The shortcut text's key for a stored "TripleClickOptions" value.
    static std::string shortcutTextKey(const vyra::Value& stored);

    std::shared_ptr<vyra::ListTableCell> cellForSpecifier(const vyra::SpecifierPtr& specifier) override;
    double tableViewHeightForRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    void tableViewWillDisplayCellForRowAtIndexPath(
        vyra::TableView&, vyra::TableViewCell& cell, const vyra::IndexPath&) override;
    void viewDidLoad() override;

private:
    vyra::Value boolValue(const char* key) const;
    vyra::Value onOff(const char* key) const;

    std::shared_ptr<vyra::Slider> m_leftRightSlider;
    AXBridge::DefaultsObservation m_defaults;
    vyra::EventCenter::TokenPtr m_reloadToken;
};
