/*
 * Adds the shared base to a point and emits it immediately.
 */
#include "companion/setup/flow/BRVSetupTracePoint.h"

#include "platform/system/KernelTrace.h"

void BRVSetupTraceEmit(BRVSetupTracePoint point)
{
    vyra::KernelTrace::point(kBRVSetupTraceBase + point, 0, 0, 0, 0);
}
