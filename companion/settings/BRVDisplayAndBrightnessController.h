#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/ListController.h"

#include <string>
#include <vector>

// The watch's screen settings: brightness, text size over six categories, and bold text behind a restart
// prompt. Rows of the list file "DisplayAndBrightness"; the pane follows changes made on the watch or in the
// accessibility pages through cross-process events.
class BRVDisplayAndBrightnessController : public vyra::ListController {
public:
    static constexpr const char* kBrightnessRowID = "BRIGHTNESS_LEVEL_ID";
    static constexpr const char* kTextSizeRowID = "TEXT_SIZE_SLIDER_ID";
    static constexpr const char* kBoldTextRowID = "BOLD_TEXT";
    static constexpr const char* kTextSizeDomain = "com.quelm.Framble";
    static constexpr const char* kTextSizeKey = "PreferredContentSizeCategoryName";
    static constexpr const char* kAccessibilityDomain = "com.quelm.Accessibility";
    static constexpr const char* kBoldTextKey = "EnhancedTextLegibilityEnabled";
    // The watch's screen brightness, 0 (dimmest) to 1.
    static constexpr const char* kBrightnessDomain = "com.quelm.vesk.display";
    static constexpr const char* kBrightnessKey = "BrightnessLevel";
    static constexpr double kDefaultBrightness = 0.5;
    static constexpr const char* kBrightnessCurveChangedNotification = "VeskBrightnessCurveChangedNotification";
    static constexpr const char* kAccessibilityDefaultsChangedNotification = "VeskAccessibilityDefaultsChanged";
    static constexpr const char* kContentSizeChangedNotification = "VeskPreferredContentSizeChangedNotification";

    BRVDisplayAndBrightnessController();
    ~BRVDisplayAndBrightnessController() override;
    std::string className() const override { return "BRVDisplayAndBrightnessController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    void viewDidLoad() override;

    const std::vector<std::string>& contentSizeCategories();
    vyra::SpecifierPtr brightnessSlider() const { return m_brightnessSlider; }

    vyra::Value brightnessLevel(vyra::Specifier&);
    void setBrightnessLevelSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value textSize(vyra::Specifier&);
    void setTextSizeSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value boldTextEnabled(vyra::Specifier&);
    void setBoldTextEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    void handleCancelForBoldText();

    // The sample text drawn at a point size for the ends of the text-size slider.
    vyra::ImagePtr sliderTextImageWithSize(double pointSize) const;
    // The category index for a stored name: a name outside the six shows as the small category.
    size_t indexOfCategory(const std::string& name);

private:
    void startObserving();
    std::string displayString(const std::string& key) const;

    std::vector<std::string> m_contentSizeCategories;
    vyra::SpecifierPtr m_brightnessSlider;
    std::vector<int> m_tokens;
    bool m_observing = false;
};
