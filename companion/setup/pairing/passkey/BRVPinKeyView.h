#pragma once

#include "platform/ui/View.h"

#include <array>
#include <memory>
#include <string>

namespace vyra {
class Label;
}

// Six digit slots over the hidden passkey field: a dash for each empty slot, the typed digit for each filled one.
class BRVPinKeyView : public vyra::View {
public:
    static constexpr size_t kExpectedPinLength = 6;

    explicit BRVPinKeyView(const vyra::Rect& frame = {});
    std::string className() const override { return "BRVPinKeyView"; }

    size_t expectedPinLength() const { return kExpectedPinLength; }
    const std::string& digits() const { return m_digits; }
    void setDigits(std::string digits) { m_digits = std::move(digits); }
    // Fills the first `length` slots from the digits, the rest show the empty dash.
    void setCodeLength(size_t length);

    const std::array<std::shared_ptr<vyra::Label>, kExpectedPinLength>& dashLayers() const { return m_dashLayers; }
    const std::array<std::shared_ptr<vyra::Label>, kExpectedPinLength>& digitLayers() const { return m_digitLayers; }

    void layoutSubviews() override;

private:
    std::array<std::shared_ptr<vyra::Label>, kExpectedPinLength> m_dashLayers;
    std::array<std::shared_ptr<vyra::Label>, kExpectedPinLength> m_digitLayers;
    std::string m_digits;
};
