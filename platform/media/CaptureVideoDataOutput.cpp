/*
 * Passes each filmed frame to a delegate on the queue it was registered with. deliver copies
 * delegate and queue under the mutex, then claims a shared busy flag; if the flag was already set
 * and late frames are discarded, the frame is dropped and the delegate told so on the caller's
 * thread. Otherwise a queued block hands it over and clears the flag.
 */
#include "platform/media/CaptureVideoDataOutput.h"

namespace vyra {

bool CaptureVideoDataOutput::setVideoSettingsPixelFormat(uint32_t format)
{
    if (format != PixelBuffer::kFormat420f)
        return false;
    m_pixelFormat = format;
    return true;
}

void CaptureVideoDataOutput::setSampleBufferDelegateQueue(
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate, TaskQueuePtr queue)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
    m_queue = std::move(queue);
}

TaskQueuePtr CaptureVideoDataOutput::sampleBufferCallbackQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_queue;
}

bool CaptureVideoDataOutput::deliver(SampleBuffer sampleBuffer)
{
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> weakDelegate;
    TaskQueuePtr queue;
    {
        // The lock covers only the copying, so a delegate called below can change the delegate or
        // queue without deadlocking.
        std::lock_guard lock(m_mutex);
        weakDelegate = m_delegate;
        queue = m_queue;
    }
    auto delegate = weakDelegate.lock();
    if (!delegate || !queue)
        return false;
    bool wasBusy = m_busy->exchange(true);
    if (wasBusy && m_discardsLate) {
        ++m_dropped;
        CaptureConnection connection;
        delegate->captureOutputDidDropSampleBufferFromConnection(*this, sampleBuffer, connection);
        return false;
    }
    auto self = std::static_pointer_cast<CaptureVideoDataOutput>(shared_from_this());
    queue->async([self, weakDelegate, busy = m_busy, sampleBuffer = std::move(sampleBuffer)] {
        // The delegate may have gone while the block waited; the frame then goes uncounted, but
        // the flag is still cleared.
        if (auto delegate = weakDelegate.lock()) {
            CaptureConnection connection;
            delegate->captureOutputDidOutputSampleBufferFromConnection(*self, sampleBuffer, connection);
            ++self->m_delivered;
        }
        busy->store(false);
    });
    return true;
}

}
