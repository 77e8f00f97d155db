#pragma once

#include "companion/reader/ReaderResult.h"

// Optional cancellation record the stages poll between their heavy steps; the caller owns it.
struct CancelHook {
    void* context { nullptr };
    void (*poll)(void* context) { nullptr };
    const char* cancelFlag { nullptr };
};

// kReaderCancelled when the hook reports cancellation, else kReaderSuccess. A null hook never cancels.
inline int PollCancelHook(const CancelHook* hook)
{
    if (!hook)
        return kReaderSuccess;
    if (hook->poll)
        hook->poll(hook->context);
    if (hook->cancelFlag && *hook->cancelFlag)
        return kReaderCancelled;
    return kReaderSuccess;
}
