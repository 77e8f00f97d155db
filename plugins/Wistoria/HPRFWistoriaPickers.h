#pragma once

#include "platform/ui/DatePicker.h"
#include "platform/ui/PickerView.h"

// The pickers of the health profile, dark, with their hairlines drawn in a grey that suits the dark background.
class _HPRFWistoriaDatePicker : public vyra::DatePicker {
public:
    std::string className() const override { return "_HPRFWistoriaDatePicker"; }
    void layoutSubviews() override;
};

class _HPRFWistoriaPickerView : public vyra::PickerView {
public:
    std::string className() const override { return "_HPRFWistoriaPickerView"; }
    void layoutSubviews() override;
};
