#pragma once

#include "platform/foundation/Object.h"
#include "platform/media/CaptureVideoDataOutput.h"
#include "platform/media/PixelBuffer.h"
#include "platform/runtime/TaskQueues.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vyra {

class CaptureMetadataOutput;

// A machine-readable code found in a frame: its type, its text and where it lies (the frame's luma pixels, the
// code's corners in the decoder's order).
struct MetadataMachineReadableCodeObject {
    std::string type;
    std::string stringValue;
    std::vector<std::pair<double, double>> corners;
    double time { 0 };
};

// Receives the codes found in a frame, on the queue the output was given; frames without a code send nothing.
class CaptureMetadataOutputObjectsDelegate {
public:
    virtual ~CaptureMetadataOutputObjectsDelegate() = default;
    virtual void captureOutputDidOutputMetadataObjectsFromConnection(CaptureMetadataOutput& output,
        const std::vector<MetadataMachineReadableCodeObject>& objects, CaptureConnection& connection)
        = 0;
};

// A capture session's output of machine-readable codes: every frame's luma is read for the types asked for (none
// until some are), with the standard barcode library.
//
//     auto output = CaptureMetadataOutput::create();
//     session->addOutput(output->videoDataOutput());
//     output->setMetadataObjectsDelegateQueue(delegate, TaskQueues::createSerial("codes"));
//     output->setMetadataObjectTypes({ kMetadataObjectTypeQRCode });
class CaptureMetadataOutput : public Object, public CaptureVideoDataOutputSampleBufferDelegate {
public:
    static constexpr const char* kMetadataObjectTypeAztecCode = "org.iso.Aztec";
    static constexpr const char* kMetadataObjectTypeQRCode = "org.iso.QRCode";

    static std::shared_ptr<CaptureMetadataOutput> create();
    CaptureMetadataOutput();
    std::string className() const override { return "CaptureMetadataOutput"; }

    static std::vector<std::string> availableMetadataObjectTypes();
    // Types this output cannot read are left out.
    void setMetadataObjectTypes(const std::vector<std::string>& types);
    std::vector<std::string> metadataObjectTypes() const;

    // The delegate is not retained; the queue should be serial.
    void setMetadataObjectsDelegateQueue(
        std::weak_ptr<CaptureMetadataOutputObjectsDelegate> delegate, TaskQueuePtr queue);
    TaskQueuePtr metadataObjectsCallbackQueue() const;

    // What the session is joined to: the frames reach this output through it.
    const CaptureVideoDataOutputPtr& videoDataOutput() const { return m_frames; }

    // The codes of `types` in a frame's luma plane.
    static std::vector<MetadataMachineReadableCodeObject> codesInFrame(
        const PixelBuffer& frame, const std::vector<std::string>& types, double time = 0);

    void captureOutputDidOutputSampleBufferFromConnection(
        CaptureVideoDataOutput& output, const SampleBuffer& sampleBuffer, CaptureConnection& connection) override;

private:
    CaptureVideoDataOutputPtr m_frames;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_types;
    std::weak_ptr<CaptureMetadataOutputObjectsDelegate> m_delegate;
    TaskQueuePtr m_queue;
};

using CaptureMetadataOutputPtr = std::shared_ptr<CaptureMetadataOutput>;

}
