#pragma once

#include "platform/ui/NavigationController.h"

#include <atomic>
#include <cstdint>

// The sign-in flow: the sign-in screen at its root, the legal agreement presented over it when due. Each time
// it appears it takes the next step its pending start-up flags ask for.
class PLXLoginFlowViewController : public vyra::NavigationController {
public:
    static constexpr const char* kLicenseSegue = "PLXStartupLicensePresentation";
    static constexpr const char* kUnwindSegue = "PLXUnwindLoginFlow";

    std::string className() const override { return "PLXLoginFlowViewController"; }
    uint64_t pendingUI() const { return m_pendingUI.load(); }
    void setPendingUI(uint64_t flags) { m_pendingUI.store(flags); }
    unsigned supportedInterfaceOrientations() const override;

protected:
    void viewDidAppear(bool animated) override;

private:
    std::atomic<uint64_t> m_pendingUI { 0 };
};
