#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace vyra {
class Label;
}

// The instructions above the list of nearby watches, and the caption of the list.
class BRVSecurePairingHeader : public vyra::View {
public:
    explicit BRVSecurePairingHeader(const vyra::Rect& frame = {});
    std::string className() const override { return "BRVSecurePairingHeader"; }

    const std::shared_ptr<vyra::Label>& headerLabel() const { return m_headerLabel; }
    const std::shared_ptr<vyra::Label>& devices() const { return m_devices; }

    void layoutSubviews() override;
    // Lays the header out first: the height ends 5 below the caption.
    vyra::Size sizeThatFits(vyra::Size size) const override;

private:
    std::shared_ptr<vyra::Label> m_headerLabel;
    std::shared_ptr<vyra::Label> m_devices;
};
