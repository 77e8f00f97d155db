/*
 * Joins an icon view with the delegate role of a live calendar source: the view owns the source,
 * and the source points back weakly. create() wires them to the image view; the inherited
 * constructors alone leave both fields null.
 */
#pragma once

#include "layout-editor/UI/Vorpa/Views/MRWUILayoutIconView.h"
#include "layout-editor/UI/Vorpa/Views/MRWUILiveCalendarIconSource.h"
#include "platform/ui/ImageView.h"

// The calendar app's icon: today's live picture, cropped round, redrawn whenever the source draws anew.
class MRWUILayoutCalendarView : public MRWUILayoutIconView, public MRWUILiveCalendarIconSourceDelegate {
public:
    using MRWUILayoutIconView::MRWUILayoutIconView;
    static std::shared_ptr<MRWUILayoutCalendarView> create();
    std::string className() const override { return "MRWUILayoutCalendarView"; }

    void calendarLiveImageSourceUpdatedImage(MRWUILiveCalendarIconSource& source, const vyra::ImagePtr& image) override;
    std::shared_ptr<vyra::ImageView> imageView() const { return m_imageView.lock(); }
    const std::shared_ptr<MRWUILiveCalendarIconSource>& iconSource() const { return m_iconSource; }

private:
    std::shared_ptr<MRWUILiveCalendarIconSource> m_iconSource;
    // Weak, so imageView() gives null once the image view is gone.
    std::weak_ptr<vyra::ImageView> m_imageView;
};
