#pragma once

#include "platform/foundation/Object.h"
#include "platform/media/PixelBuffer.h"
#include "platform/runtime/TaskQueues.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vyra {

class CaptureVideoDataOutput;

// One filmed frame: its picture and when the exposure began (platform-clock seconds).
struct SampleBuffer {
    PixelBufferPtr imageBuffer;
    double presentationTime { 0 };
};

// The link between a session's input and one of its outputs.
struct CaptureConnection {
    bool enabled { true };
};

// Receives the frames of a video data output on the queue the output was given.
class CaptureVideoDataOutputSampleBufferDelegate {
public:
    virtual ~CaptureVideoDataOutputSampleBufferDelegate() = default;
    virtual void captureOutputDidOutputSampleBufferFromConnection(
        CaptureVideoDataOutput& output, const SampleBuffer& sampleBuffer, CaptureConnection& connection)
        = 0;
    // A frame was dropped because the delegate was still busy with an earlier one.
    virtual void captureOutputDidDropSampleBufferFromConnection(
        CaptureVideoDataOutput&, const SampleBuffer&, CaptureConnection&)
    {
    }
};

// A capture session's output of uncompressed frames, handed one at a time to a delegate on a queue. With late frames
// discarded (the default) a frame that arrives while the delegate still works on the last one is dropped.
class CaptureVideoDataOutput : public Object {
public:
    static std::shared_ptr<CaptureVideoDataOutput> create() { return std::make_shared<CaptureVideoDataOutput>(); }
    std::string className() const override { return "CaptureVideoDataOutput"; }

    bool alwaysDiscardsLateVideoFrames() const { return m_discardsLate; }
    void setAlwaysDiscardsLateVideoFrames(bool discards) { m_discardsLate = discards; }
    // The pixel format of the frames; only "420f" is offered, anything else is refused.
    uint32_t pixelFormat() const { return m_pixelFormat; }
    bool setVideoSettingsPixelFormat(uint32_t format);

    // The delegate is not retained; the queue should be serial.
    void setSampleBufferDelegateQueue(
        std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate, TaskQueuePtr queue);
    TaskQueuePtr sampleBufferCallbackQueue() const;

    // From the session: hands a frame to the delegate (or drops it). False when it was dropped or nobody listens.
    bool deliver(SampleBuffer sampleBuffer);
    int droppedFrameCount() const { return m_dropped; }
    int deliveredFrameCount() const { return m_delivered; }

private:
    std::atomic<bool> m_discardsLate { true };
    uint32_t m_pixelFormat { PixelBuffer::kFormat420f };
    mutable std::mutex m_mutex;
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> m_delegate;
    TaskQueuePtr m_queue;
    std::shared_ptr<std::atomic<bool>> m_busy { std::make_shared<std::atomic<bool>>(false) };
    std::atomic<int> m_dropped { 0 };
    std::atomic<int> m_delivered { 0 };
};

using CaptureVideoDataOutputPtr = std::shared_ptr<CaptureVideoDataOutput>;

}
