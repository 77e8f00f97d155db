/*
 * Films a camera at its frame rate and hands the frames to the session's outputs. startRunning
 * sets a repeating timer on the session's serial queue; each tick runs filmFrame, which copies the
 * device and outputs under the mutex, gets a frame without it, then records and delivers the
 * frame. A generation number, raised by every start and stop, makes ticks from an earlier run drop
 * out. The preset reaches the device as a frame size, at once or when the outermost configuration
 * block is committed.
 */
#include "platform/media/CaptureSession.h"

#include "platform/runtime/EventCenter.h"

#include <algorithm>
#include <atomic>

namespace vyra {

std::shared_ptr<CaptureSession> CaptureSession::create()
{
    return std::make_shared<CaptureSession>();
}

CaptureSession::CaptureSession()
    : m_queue(TaskQueues::createSerial("com.vyra.media.capturesession"))
{
}

CaptureSession::~CaptureSession()
{
    // The timer's callback holds the session only weakly, so a session can be destroyed while
    // running and has to end its timer here.
    if (m_timer)
        m_timer->invalidate();
}

void CaptureSession::beginConfiguration()
{
    std::lock_guard lock(m_mutex);
    ++m_configurationDepth;
}

void CaptureSession::commitConfiguration()
{
    std::lock_guard lock(m_mutex);
    // Only the outermost commit applies: begin, begin, commit, commit takes the depth through 1,
    // 2, 1, 0. A commit without a begin leaves the depth at 0 and applies too.
    if (m_configurationDepth > 0)
        --m_configurationDepth;
    if (m_configurationDepth == 0)
        applyConfigurationLocked();
}

// The caller holds m_mutex, and each device takes its own mutex inside. The order is session
// first, then device.
void CaptureSession::applyConfigurationLocked()
{
    auto [width, height] = sizeForPreset(m_preset);
    for (auto& input : m_inputs)
        input->device()->setActiveFrameSize(width, height);
}

bool CaptureSession::canAddInput(const CaptureDeviceInputPtr& input) const
{
    std::lock_guard lock(m_mutex);
    // One camera per session.
    return input && m_inputs.empty();
}

void CaptureSession::addInput(const CaptureDeviceInputPtr& input)
{
    // canAddInput locks m_mutex itself, so it must return before the lock below is taken; calling
    // it under that lock would deadlock.
    if (!canAddInput(input))
        return;
    std::lock_guard lock(m_mutex);
    m_inputs.push_back(input);
    if (m_configurationDepth == 0)
        applyConfigurationLocked();
}

bool CaptureSession::canAddOutput(const CaptureVideoDataOutputPtr& output) const
{
    std::lock_guard lock(m_mutex);
    // Compared by pointer: the same output listed twice would be given each frame twice.
    return output && std::find(m_outputs.begin(), m_outputs.end(), output) == m_outputs.end();
}

void CaptureSession::addOutput(const CaptureVideoDataOutputPtr& output)
{
    if (!canAddOutput(output))
        return;
    std::lock_guard lock(m_mutex);
    m_outputs.push_back(output);
}

std::vector<CaptureDeviceInputPtr> CaptureSession::inputs() const
{
    std::lock_guard lock(m_mutex);
    return m_inputs;
}

std::vector<CaptureVideoDataOutputPtr> CaptureSession::outputs() const
{
    std::lock_guard lock(m_mutex);
    return m_outputs;
}

std::pair<int, int> CaptureSession::sizeForPreset(const std::string& preset)
{
    if (preset == kPreset1920x1080)
        return { 1920, 1080 };
    if (preset == kPreset1280x720)
        return { 1280, 720 };
    if (preset == kPresetMedium)
        return { 480, 360 };
    // Stands for an unknown preset; canSetSessionPreset recognises it by the zero width.
    return { 0, 0 };
}

bool CaptureSession::canSetSessionPreset(const std::string& preset) const
{
    auto [width, height] = sizeForPreset(preset);
    if (width == 0)
        return false;
    std::lock_guard lock(m_mutex);
    // With no input yet, any known preset passes. With a camera limited to 1280x720, 1920x1080 is
    // refused because 1920 exceeds 1280.
    for (auto& input : m_inputs) {
        const auto& capabilities = input->device()->capabilities();
        if (width > capabilities.maxWidth || height > capabilities.maxHeight)
            return false;
    }
    return true;
}

void CaptureSession::setSessionPreset(const std::string& preset)
{
    if (!canSetSessionPreset(preset))
        return;
    std::lock_guard lock(m_mutex);
    m_preset = preset;
    if (m_configurationDepth == 0)
        applyConfigurationLocked();
}

std::string CaptureSession::sessionPreset() const
{
    std::lock_guard lock(m_mutex);
    return m_preset;
}

void CaptureSession::startRunning()
{
    std::lock_guard lock(m_mutex);
    if (m_running || m_inputs.empty())
        return;
    m_running = true;
    uint64_t generation = ++m_generation;
    double rate = m_inputs.front()->device()->capabilities().frameRate;
    // The session owns the timer, so a strong pointer in its callback could keep the session alive
    // for good. shared_from_this needs a session held by a shared_ptr, as create() gives.
    std::weak_ptr<CaptureSession> weak = std::static_pointer_cast<CaptureSession>(shared_from_this());
    // A rate of 30 gives a tick about every 0.033 seconds; rates below 1 count as 1, which also
    // avoids dividing by zero.
    m_timer = Timer::scheduled(
        1.0 / std::max(1.0, rate), true,
        [weak, generation](Timer&) {
            if (auto self = weak.lock())
                self->filmFrame(generation);
        },
        m_queue);
}

void CaptureSession::stopRunning()
{
    std::lock_guard lock(m_mutex);
    if (!m_running)
        return;
    m_running = false;
    // A tick may already be queued when the timer is invalidated. After start (1), stop (2) and
    // start (3), a tick carrying 1 is dropped although the session is running again.
    ++m_generation;
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

bool CaptureSession::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

PixelBufferPtr CaptureSession::latestFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_latest;
}

namespace {
// Atomic because sessions share it while each holds only its own mutex.
std::atomic<uint64_t> g_totalFilmed { 0 };
}

uint64_t CaptureSession::totalFilmedFrameCount()
{
    return g_totalFilmed.load();
}

int CaptureSession::filmedFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_filmed;
}

void CaptureSession::filmFrame(uint64_t generation)
{
    CaptureDevicePtr device;
    std::vector<CaptureVideoDataOutputPtr> outputs;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || generation != m_generation || m_inputs.empty())
            return;
        device = m_inputs.front()->device();
        outputs = m_outputs;
    }
    // The source works without the session's mutex, so a slow frame does not block stopRunning or
    // the getters.
    auto source = device->frameSource();
    auto format = device->activeFormat();
    double now = RunLoopTimers::now();
    // Without a source, or when it returns no frame, the tick passes without being counted or
    // delivered.
    auto frame = source ? source->frameAt(now, format.width, format.height) : nullptr;
    if (!frame)
        return;
    {
        std::lock_guard lock(m_mutex);
        // Checked again because the session may have been stopped or restarted while the frame was
        // made; such a frame is discarded.
        if (!m_running || generation != m_generation)
            return;
        m_latest = frame;
        ++m_filmed;
        ++g_totalFilmed;
    }
    // Delivered from the copied list with the mutex released, so an output may call back into the
    // session. An output added meanwhile starts with a later frame.
    for (auto& output : outputs)
        output->deliver(SampleBuffer { frame, now });
}

void CaptureSession::failWithRuntimeError(Error error)
{
    // Stops before posting, so the session is no longer in this run when the notification is
    // queued. Called without m_mutex, which stopRunning takes itself.
    stopRunning();
    auto self = std::static_pointer_cast<CaptureSession>(shared_from_this());
    // The serial queue posts this after any tick already in progress, and the captured strong
    // pointer keeps the session alive until then.
    m_queue->async([self, error = std::move(error)] {
        EventCenter::defaultCenter().post(
            kRuntimeErrorNotification, self, Dictionary { { kErrorKey, Value(error.description()) } });
    });
}

}
