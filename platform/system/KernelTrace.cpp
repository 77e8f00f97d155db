/*
 * Keeps the newest trace points in a process-wide deque and hands each one on to the shared trace
 * buffer. Recording and reading take s_mutex, which is released before recordInSystemBuffer runs
 * under its own lock.
 */
#include "platform/system/KernelTrace.h"

#include "platform/foundation/Clock.h"
#include "platform/system/KernelTraceBuffer.h"

#include <deque>

namespace vyra {

namespace {

std::mutex s_mutex;
std::deque<KernelTrace::Point>& recorder()
{
    // Allocated once and never destroyed, so points recorded during static destruction still find
    // a live deque.
    static auto* points = new std::deque<KernelTrace::Point>;
    return *points;
}

}

void KernelTrace::point(uint32_t code, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4)
{
    Point point;
    point.code = code;
    point.arguments[0] = a1;
    point.arguments[1] = a2;
    point.arguments[2] = a3;
    point.arguments[3] = a4;
    point.time = Clock::now();
    {
        std::lock_guard lock(s_mutex);
        auto& points = recorder();
        points.push_back(point);
        while (points.size() > kCapacity)
            points.pop_front();
    }
    recordInSystemBuffer(code, a1, a2, a3, a4);
}

std::vector<KernelTrace::Point> KernelTrace::recordedPoints()
{
    std::lock_guard lock(s_mutex);
    return { recorder().begin(), recorder().end() };
}

std::vector<uint32_t> KernelTrace::recordedCodes()
{
    std::vector<uint32_t> codes;
    // recordedPoints takes s_mutex itself; locking here as well would deadlock.
    for (const auto& point : recordedPoints())
        codes.push_back(point.code);
    return codes;
}

void KernelTrace::clear()
{
    std::lock_guard lock(s_mutex);
    recorder().clear();
}

}
