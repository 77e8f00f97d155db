#pragma once

#include "activity/app/SplashMessageView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/View.h"

// The full-window view of the launch: a spinner while the first-run check runs, or the splash message.
class LoadingView : public vyra::View {
public:
    static constexpr double kSplashDuration = 0.5;
    static constexpr double kSplashStartScale = 0.9;

    static std::shared_ptr<LoadingView> create(const vyra::Rect& frame);
    std::string className() const override { return "LoadingView"; }

    // Takes the splash down (keeping it) and spins.
    void showLoadingIndicator();
    // Fades and scales the splash in over half a second, the spinner stopped.
    void showSplashMessageAnimated();

    const std::shared_ptr<vyra::ActivityIndicatorView>& indicator() const { return m_indicator; }
    const std::shared_ptr<SplashMessageView>& splashView() const { return m_splash; }

private:
    explicit LoadingView(const vyra::Rect& frame)
        : View(frame)
    {
    }
    std::shared_ptr<vyra::ActivityIndicatorView> m_indicator;
    std::shared_ptr<SplashMessageView> m_splash;
};
