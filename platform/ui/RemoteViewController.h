#pragma once

#include "platform/ui/RemoteViewFrame.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <mutex>

namespace vyra {

class Image;

// The host's side of a view drawn in another process: it shows the last frame the other side sent, and stands
// one element view for each element of the frame, so the screen can be read, found by text and tapped as if the
// view were the host's own. A tap on an element goes back to the other side as a point in the frame.
class RemoteView : public View {
public:
    using TapHandler = std::function<void(Point pointInFrame)>;

    // Blank, not the window's black, until the extension's first frame arrives.
    RemoteView() { setBackgroundColor(Color::whiteColor()); }
    std::string className() const override { return "RemoteView"; }
    void setTapHandler(TapHandler handler) { m_tapHandler = std::move(handler); }
    // Call on the main thread.
    void displayFrame(const RemoteViewFrame& frame);
    const std::vector<RemoteViewElement>& elements() const { return m_elements; }
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void layoutSubviews() override;
    // A point of this view, handed on in the frame's coordinates (the frame is drawn scaled to the bounds).
    void tapAt(Point pointInView) const;

private:
    TapHandler m_tapHandler;
    Size m_frameSize;
    std::shared_ptr<Image> m_picture;
    std::vector<RemoteViewElement> m_elements;
};

// A controller whose view is a RemoteView.
class RemoteViewController : public ViewController {
public:
    std::string className() const override { return "RemoteViewController"; }
    std::shared_ptr<RemoteView> remoteView();
    void loadView() override;
};

}
