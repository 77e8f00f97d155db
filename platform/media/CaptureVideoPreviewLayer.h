#pragma once

#include "platform/media/CaptureSession.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

#include <memory>

namespace vyra {

// Shows what a capture session films: its latest frame, turned upright for a phone held in portrait (the camera
// films in landscape) and scaled to fill the layer, its overflow cut off.
class CaptureVideoPreviewLayer : public Layer {
public:
    static std::shared_ptr<CaptureVideoPreviewLayer> layerWithSession(CaptureSessionPtr session);
    std::string className() const override { return "CaptureVideoPreviewLayer"; }

    const CaptureSessionPtr& session() const { return m_session; }
    // The picture of a camera frame as the layer shows it (full-range YCbCr to RGB, turned a quarter clockwise).
    static ImagePtr imageForFrame(const PixelBuffer& frame);

    // The camera's point of interest ((0, 0) top left to (1, 1) bottom right of the landscape frame) under a point
    // of the layer, through the quarter turn and the fill; the centre before the first frame.
    Point captureDevicePointOfInterestForPoint(Point point) const;
    void drawInContext(GraphicsContext& context) override;
    LayerPtr clone() const override;

private:
    CaptureVideoPreviewLayer() = default;

    CaptureSessionPtr m_session;
    PixelBufferPtr m_shownFrame;
    ImagePtr m_shownImage;
};

}
