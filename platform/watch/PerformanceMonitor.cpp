/*
 * Keeps the start time of each running activity under its name and turns it into a duration when
 * the activity ends; the caller supplies both times.
 */
#include "platform/watch/PerformanceMonitor.h"

namespace vyra {

PerformanceMonitor& PerformanceMonitor::setupMonitor()
{
    // Allocated once and not deleted, so the monitor stays usable while other statics are
    // destroyed at exit.
    static auto* monitor = new PerformanceMonitor;
    return *monitor;
}

PerformanceMonitor& PerformanceMonitor::responseMonitor()
{
    static auto* monitor = new PerformanceMonitor;
    return *monitor;
}

void PerformanceMonitor::beginMacroActivity(std::string_view name, double time)
{
    std::lock_guard lock(m_mutex);
    // Beginning a running activity again restarts it from the new time.
    m_begun[std::string(name)] = time;
}

double PerformanceMonitor::endMacroActivity(std::string_view name, double time)
{
    std::lock_guard lock(m_mutex);
    auto it = m_begun.find(name);
    if (it == m_begun.end())
        return 0;
    double elapsed = time - it->second;
    m_begun.erase(it);
    return elapsed;
}

bool PerformanceMonitor::isActive(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    return m_begun.find(name) != m_begun.end();
}

void PerformanceMonitor::reset()
{
    std::lock_guard lock(m_mutex);
    m_begun.clear();
}

}
