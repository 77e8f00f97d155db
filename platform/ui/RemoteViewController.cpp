/*
 * Shows frames received from elsewhere as a picture with invisible element views laid over it. A
 * new frame replaces the picture and the element views, and layout scales the elements from frame
 * coordinates to the bounds. A tap on an element runs the other way, from window to view to frame
 * coordinates, and ends in the tap handler.
 */
#include "platform/ui/RemoteViewController.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace vyra {

namespace {

// One element of the remote frame: drawn by the frame's picture, read and tapped here.
class RemoteElementView : public View {
public:
    RemoteElementView(std::string text, std::weak_ptr<RemoteView> owner)
        : m_text(std::move(text))
        , m_owner(std::move(owner))
    {
        setAccessibilityLabel(m_text);
        setBackgroundColor(Color::clear());
    }
    std::string className() const override { return "RemoteElementView"; }
    std::string screenTextLine() const override { return m_text.empty() ? std::string() : "Remote \"" + m_text + "\""; }
    // Left empty so that the touch stops here; the Responder default would hand it to the next
    // responder.
    void touchesBegan(const TouchList&) override { }
    void touchesEnded(const TouchList& touches) override
    {
        auto owner = m_owner.lock();
        if (!owner || touches.empty())
            return;
        owner->tapAt(owner->convertPointFromView(touches.front().locationInWindow, nullptr));
    }

private:
    std::string m_text;
    // Weak, because the owner holds this view as a subview and a strong pointer back would keep
    // both alive.
    std::weak_ptr<RemoteView> m_owner;
};

}

void RemoteView::displayFrame(const RemoteViewFrame& frame)
{
    // Cleared first, so a frame with no picture or an unreadable one does not leave the previous
    // picture on screen.
    m_picture = nullptr;
    if (!frame.png.empty()) {
        auto picture = Image::fromPNGData(frame.png);
        if (picture.ok())
            m_picture = *picture;
        else
            SystemConsoleLog::logf(LogLevel::Warning, "ui", "remote view frame without a readable picture: %s",
                picture.error().description().c_str());
    }
    m_elements = frame.elements;
    m_frameSize = frame.size;
    // Iterates over a copy, since removing a subview changes the list being walked.
    for (auto subview : std::vector<std::shared_ptr<View>>(subviews()))
        subview->removeFromSuperview();
    std::weak_ptr<RemoteView> self = sharedAs<RemoteView>();
    for (const auto& element : m_elements) {
        auto view = std::make_shared<RemoteElementView>(element.text, self);
        view->setAccessibilityIdentifier(element.identifier);
        addSubview(view);
    }
    layoutSubviews();
    setNeedsDisplay();
}

void RemoteView::layoutSubviews()
{
    View::layoutSubviews();
    // A frame without a width is laid out unscaled instead of dividing by zero. A frame 320 wide
    // in bounds of 640 gives 2, so an element at x 10 lands at 20.
    double sx = m_frameSize.width > 0 ? bounds().size.width / m_frameSize.width : 1;
    double sy = m_frameSize.height > 0 ? bounds().size.height / m_frameSize.height : 1;
    const auto& views = subviews();
    // Subview i belongs to element i because displayFrame adds them in that order. Both limits are
    // needed, as the two lists can differ in length while a frame is being replaced.
    for (size_t i = 0; i < views.size() && i < m_elements.size(); ++i) {
        const Rect& frame = m_elements[i].frame;
        views[i]->setFrame(
            Rect(frame.origin.x * sx, frame.origin.y * sy, frame.size.width * sx, frame.size.height * sy));
    }
}

void RemoteView::drawRect(GraphicsContext& context, const Rect&)
{
    if (m_picture)
        context.drawImage(*m_picture, bounds());
}

void RemoteView::tapAt(Point pointInView) const
{
    if (!m_tapHandler)
        return;
    // The inverse of the layout scale: with bounds 640 wide and a frame 320 wide, a tap at x 100
    // is reported as 50.
    double sx = bounds().size.width > 0 && m_frameSize.width > 0 ? m_frameSize.width / bounds().size.width : 1;
    double sy = bounds().size.height > 0 && m_frameSize.height > 0 ? m_frameSize.height / bounds().size.height : 1;
    m_tapHandler(Point { pointInView.x * sx, pointInView.y * sy });
}

std::shared_ptr<RemoteView> RemoteViewController::remoteView()
{
    // The cast is unchecked and relies on the view being the RemoteView that loadView installed.
    return std::static_pointer_cast<RemoteView>(view());
}

void RemoteViewController::loadView()
{
    auto view = std::make_shared<RemoteView>();
    view->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
    setView(view);
}

}
