#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextView.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialog.h"

#include <optional>

// The standard full-screen dialog: a logo, the account and password fields and a row of Cancel and Sign In,
// with the client's logo, background colour and account placeholder when it gives them. Sign In is enabled only
// while both fields have text. Its sizes come from the metric table of the device kind.
class ZRMSignInDialogSimple : public ZRMSignInDialog {
public:
    // Points; the phone values also for a device that does not tell its kind.
    struct Metrics {
        double textFieldWidth;
        double textFieldHeight;
        double buttonsVerticalSpacing;
        double buttonWidth;
        double buttonHeight;
        double buttonGap;
        double buttonsContainerWidth;
        double accountFieldTop;
        double fieldFontSize;
        double buttonFontSize;
        double buttonLeftCap;
        static const Metrics& current();
    };

    // The variant for the running system.
    static std::shared_ptr<ZRMSignInDialogSimple> dialog();
    ~ZRMSignInDialogSimple() override;
    std::string className() const override { return "ZRMSignInDialogSimple"; }

    vyra::ImagePtr logo() const { return m_logo; }
    void setLogo(vyra::ImagePtr logo) { m_logo = std::move(logo); }
    std::optional<vyra::Color> backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(std::optional<vyra::Color> color) { m_backgroundColor = color; }
    std::string licenseText() { return licenseTextField()->text(); }
    void setLicenseText(std::string text) { licenseTextField()->setText(std::move(text)); }
    vyra::Color licenseTextColor() { return licenseTextField()->textColor(); }
    void setLicenseTextColor(vyra::Color color) { licenseTextField()->setTextColor(color); }
    const std::optional<std::string>& accountNameFieldPlaceholder() const { return m_accountNameFieldPlaceholder; }
    void setAccountNameFieldPlaceholder(std::optional<std::string> placeholder)
    {
        m_accountNameFieldPlaceholder = std::move(placeholder);
    }
    std::shared_ptr<vyra::View> backgroudView() const { return m_backgroudView; }
    // Made on first use; kept but not placed on screen.
    std::shared_ptr<vyra::TextView> licenseTextField();
    std::shared_ptr<vyra::Button> loginButton();
    std::shared_ptr<vyra::Button> cancelButton();

    std::string passwordString() override;
    std::string userNameString() override;
    void checkFields();
    void focus();
    using ZRMSignInDialog::onSignIn;
    void onSignIn(vyra::Object* sender) override;
    void disableControls(bool disable) override;
    bool shouldAutorotateToInterfaceOrientation(vyra::InterfaceOrientation orientation) const override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    bool textFieldShouldBeginEditing(vyra::TextField& field) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        vyra::TextField& field, vyra::TextRange range, const std::string& replacement) override;
    bool textFieldShouldClear(vyra::TextField& field) override;
    bool textFieldShouldReturn(vyra::TextField& field) override;

protected:
    // Made on first use.
    std::shared_ptr<vyra::TextField> makeAccountField();
    std::shared_ptr<vyra::TextField> makePasswordField();
    // The built-in logo, or the client's.
    vyra::ImagePtr logoImage() const;
    // The account text from the request and the notices the fields need.
    void finishLoading();

    vyra::ImagePtr m_logo;
    std::optional<vyra::Color> m_backgroundColor;
    std::shared_ptr<vyra::View> m_backgroudView;

private:
    std::shared_ptr<vyra::Button> m_loginButton;
    std::shared_ptr<vyra::Button> m_cancelButton;
    std::shared_ptr<vyra::TextView> m_licenseTextField;
    std::optional<std::string> m_accountNameFieldPlaceholder;
};

// The frame-based look of older systems.
class ZRMSignInDialogSimple_Legacy : public ZRMSignInDialogSimple {
public:
    std::string className() const override { return "ZRMSignInDialogSimple_Legacy"; }
    void loadView() override;
};

// The constraint-based look with a background that moves with the device's tilt.
class ZRMSignInDialogSimple_Modern : public ZRMSignInDialogSimple {
public:
    static constexpr long kImageViewTag = 1024;
    static constexpr long kButtonsContainerViewTag = 1025;
    static constexpr double kHorizontalParallax = 20;

    ZRMSignInDialogSimple_Modern();
    std::string className() const override { return "ZRMSignInDialogSimple_Modern"; }

    float backgroundHorizontalParallaxValue() const { return m_backgroundHorizontalParallaxValue; }
    float backgroundVerticalParallaxValue() const { return m_backgroundVerticalParallaxValue; }
    // Nothing in the library asks for it.
    vyra::ImagePtr defaultBackgroundPatternImage() const;
    std::shared_ptr<vyra::View> imageView();
    std::shared_ptr<vyra::View> buttonsContainerView();

    void setBackgroundColor(std::optional<vyra::Color> color) override;
    void setupBackgroundViewIfNeeded();
    void setParallaxEffectForView(const std::shared_ptr<vyra::View>& view);
    void loadView() override;
    void updateViewConstraints() override;

private:
    void computeParallaxValues();

    float m_backgroundHorizontalParallaxValue = 0;
    float m_backgroundVerticalParallaxValue = 0;
};
