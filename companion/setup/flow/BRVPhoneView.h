#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

// A picture of the user's phone (model class and enclosure colour) with an optional screen image.
class BRVPhoneView : public vyra::View {
public:
    // Device-information answers the picture is chosen by.
    static constexpr const char* kEnclosureColorKey = "DeviceEnclosureColor";
    static constexpr const char* kDeviceColorKey = "DeviceColor";
    static constexpr const char* kEnclosureRGBColorKey = "DeviceEnclosureRGBColor";

    explicit BRVPhoneView(int style);
    std::string className() const override { return "BRVPhoneView"; }

    int style() const { return m_style; }
    const std::string& screenImageName() const { return m_screenImageName; }
    void setScreenImageName(const std::string& name);
    std::shared_ptr<vyra::ImageView> deviceImageView() const { return m_deviceImageView; }
    std::shared_ptr<vyra::ImageView> screenImageView() const { return m_screenImageView; }

    // The model code of the screen class and product type; none on an unknown screen class.
    static std::optional<std::string> modelCode(uint64_t screenSize, const std::string& productType);
    // The colour name of an enclosure colour ("#rrggbb"); "space-gray" for any other.
    static std::string colorName(const std::string& enclosureColor);
    // "DeviceAssets/<base>-<model>-<colour>"; empty without a model code.
    static std::string pictureName(int style);

    vyra::Size sizeThatFits(vyra::Size size) const override;
    void layoutSubviews() override;

private:
    int m_style = 0;
    std::shared_ptr<vyra::ImageView> m_deviceImageView;
    std::shared_ptr<vyra::ImageView> m_screenImageView;
    std::string m_screenImageName;
};
