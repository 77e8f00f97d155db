#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace vyra {
class ActivityIndicatorView;
}

// The internal-only spinner laid over the camera once a code is parsed.
class BRVScannerActivityView : public vyra::View {
public:
    static std::shared_ptr<BRVScannerActivityView> create(const vyra::Rect& frame);
    explicit BRVScannerActivityView(const vyra::Rect& frame);
    std::string className() const override { return "BRVScannerActivityView"; }
    void layoutSubviews() override;
    const std::shared_ptr<vyra::ActivityIndicatorView>& spinner() const { return m_spinner; }

private:
    std::shared_ptr<vyra::ActivityIndicatorView> m_spinner;
};
