#pragma once

#include "platform/foundation/Object.h"

#include <functional>
#include <memory>

namespace vyra {

class Timer;

// Calls back once per display frame (60 per second, on the main queue and the platform clock) while
// added and not paused.
class DisplayLink : public Object {
public:
    using Callback = std::function<void(DisplayLink&)>;
    static constexpr double kFrameDuration = 1.0 / 60;

    static std::shared_ptr<DisplayLink> create(Callback callback);
    ~DisplayLink() override;
    std::string className() const override { return "DisplayLink"; }

    // Starts the frames (the display link keeps itself alive until invalidated).
    void addToRunLoop();
    void invalidate();
    bool isValid() const { return m_valid; }
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    // Frames per second wanted (0: every frame); rounded to a divisor of 60.
    int preferredFramesPerSecond() const { return m_preferredFramesPerSecond; }
    void setPreferredFramesPerSecond(int fps);

    // Clock time of the frame being delivered, and of the next one.
    double timestamp() const { return m_timestamp; }
    double targetTimestamp() const { return m_timestamp + interval(); }
    double duration() const { return kFrameDuration; }

private:
    DisplayLink() = default;
    double interval() const;
    void schedule();
    void tick();

    Callback m_callback;
    std::shared_ptr<Timer> m_timer;
    bool m_valid = true;
    bool m_added = false;
    bool m_paused = false;
    int m_preferredFramesPerSecond = 0;
    double m_timestamp = 0;
};

}
