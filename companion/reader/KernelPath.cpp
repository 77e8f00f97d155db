/*
 * Decides which instruction set the kernels run on. The processor is probed once, and the widest
 * supported path is the default until SetKernelPath stores an override, which ActiveKernelPath
 * then prefers.
 */
#include "companion/reader/KernelPath.h"

#include "companion/reader/VectorTarget.h"

#include <atomic>

namespace {

bool probe(KernelPath path)
{
    switch (path) {
    case KernelPath::Scalar:
        return true;
#if READER_X86
    case KernelPath::Sse2:
        return true; // part of the x86-64 baseline
    case KernelPath::Avx2:
        // The compiler's probe also checks that the system saves the wide registers.
        return __builtin_cpu_supports("avx2");
#else
    case KernelPath::Sse2:
    case KernelPath::Avx2:
        return false;
#endif
    }
    return false;
}

struct Support {
    bool sse2 { probe(KernelPath::Sse2) };
    bool avx2 { probe(KernelPath::Avx2) };
};

const Support& support()
{
    // Filled on first use; the language runs this initialisation once even with concurrent
    // callers.
    static const Support s;
    return s;
}

// Negative means no override; otherwise a KernelPath value that SetKernelPath has checked for
// support.
std::atomic<int> g_forced { -1 };

}

bool KernelPathSupported(KernelPath path)
{
    switch (path) {
    case KernelPath::Scalar:
        return true;
    case KernelPath::Sse2:
        return support().sse2;
    case KernelPath::Avx2:
        return support().avx2;
    }
    return false;
}

KernelPath BestKernelPath()
{
    if (support().avx2)
        return KernelPath::Avx2;
    if (support().sse2)
        return KernelPath::Sse2;
    return KernelPath::Scalar;
}

KernelPath ActiveKernelPath()
{
    // Relaxed order is enough, as the number stands alone and publishes no other data.
    int forced = g_forced.load(std::memory_order_relaxed);
    if (forced >= 0)
        return static_cast<KernelPath>(forced);
    static const KernelPath best = BestKernelPath();
    return best;
}

bool SetKernelPath(KernelPath path)
{
    // An unsupported path leaves the earlier choice in place.
    if (!KernelPathSupported(path))
        return false;
    g_forced.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

const char* KernelPathName(KernelPath path)
{
    switch (path) {
    case KernelPath::Scalar:
        return "scalar";
    case KernelPath::Sse2:
        return "sse2";
    case KernelPath::Avx2:
        return "avx2";
    }
    return "?";
}
