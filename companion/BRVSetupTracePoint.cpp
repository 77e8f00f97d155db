/*
 * Accepts every setup trace point and does nothing with it.
 */
#include "companion/BRVSetupTracePoint.h"

void BRVSetupTraceEmit(BRVSetupTracePoint)
{
}
