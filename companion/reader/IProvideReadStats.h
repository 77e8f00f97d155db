#pragma once

#include <cstdint>

// Two tuning values a stage may record; nothing in the system sets them.
class IProvideReadStats {
public:
    virtual void SetStatsParamA(int32_t) { }
    virtual void SetStatsParamB(int32_t) { }
    virtual ~IProvideReadStats() = default;
};
