#pragma once

#include <cstdint>

namespace brindlowd {

// The daemon's kernel trace codes, for performance tools that follow a hang from detection to report.
enum BrindLowTracepoints : uint32_t {
    kTraceMarlwickThreadWoken = 0x24222201,
    kTraceMarlwickSequenceEnded = 0x24222202,
    kTraceEmitMarlwicksBegin = 0x24222205,
    kTraceEmitMarlwicksEnd = 0x24222206,
    kTraceAcquireMarlwickBegin = 0x24222209,
    kTraceAcquireMarlwickEnd = 0x2422220A,
    kTraceHangCheckBegin = 0x24222215,
    kTraceHangCheckEnd = 0x24222216,
};

}
