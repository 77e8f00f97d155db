/*
 * Builds the clock icon from a bundled picture masked to a circle.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUILayoutClockView.h"

std::shared_ptr<MRWUILayoutClockView> MRWUILayoutClockView::create()
{
    auto image = bundleImage("Clock@2x");
    double w = image ? image->size().width : 0;
    auto view = std::make_shared<MRWUILayoutClockView>(vyra::Rect(0, 0, w, w));
    auto imageView = std::make_shared<vyra::ImageView>(vyra::Rect(0, 0, w, w));
    // Without the picture the view has zero size and no image; masking null would still produce a
    // 40-point bitmap.
    imageView->setImage(image ? circleMaskImage(image) : nullptr);
    view->m_imageView = imageView;
    view->addSubview(imageView);
    return view;
}
