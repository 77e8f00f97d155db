/*
 * Builds the round calendar icon around a live picture source, and masks and shows each new
 * picture the source reports.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUILayoutCalendarView.h"

std::shared_ptr<MRWUILayoutCalendarView> MRWUILayoutCalendarView::create()
{
    auto source = MRWUILiveCalendarIconSource::create();
    auto image = source->image();
    double w = image ? image->size().width : 0;
    auto view = std::make_shared<MRWUILayoutCalendarView>(vyra::Rect(0, 0, w, w));
    auto imageView = std::make_shared<vyra::ImageView>(vyra::Rect(0, 0, w, w));
    imageView->setImage(circleMaskImage(image));
    view->m_imageView = imageView;
    view->m_iconSource = source;
    // The source holds its delegate weakly, so the view can own the source without a cycle.
    source->setDelegate(view);
    // m_imageView is weak, so the local pointer keeps the image view alive until it is a subview.
    view->addSubview(imageView);
    return view;
}

void MRWUILayoutCalendarView::calendarLiveImageSourceUpdatedImage(
    MRWUILiveCalendarIconSource&, const vyra::ImagePtr& image)
{
    if (auto imageView = m_imageView.lock())
        imageView->setImage(circleMaskImage(image));
}
