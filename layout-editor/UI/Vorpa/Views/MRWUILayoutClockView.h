#pragma once

#include "layout-editor/UI/Vorpa/Views/MRWUILayoutIconView.h"
#include "platform/ui/ImageView.h"

// The clock at the centre of the field: a fixed picture, cropped round.
class MRWUILayoutClockView : public MRWUILayoutIconView {
public:
    using MRWUILayoutIconView::MRWUILayoutIconView;
    static std::shared_ptr<MRWUILayoutClockView> create();
    std::string className() const override { return "MRWUILayoutClockView"; }
    std::shared_ptr<vyra::ImageView> imageView() const { return m_imageView.lock(); }

private:
    std::weak_ptr<vyra::ImageView> m_imageView;
};
