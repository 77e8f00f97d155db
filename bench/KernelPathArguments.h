#pragma once

// The kernel benchmarks' first argument: the form a run measures, over the forms this machine runs.
#include "companion/reader/KernelPath.h"

#include <benchmark/benchmark.h>

// Argument 0 of every kernel benchmark: the path (0 scalar, 1 SSE2, 2 AVX2), those this machine runs.
inline void paths(benchmark::internal::Benchmark* b)
{
    for (KernelPath path : { KernelPath::Scalar, KernelPath::Sse2, KernelPath::Avx2 })
        if (KernelPathSupported(path))
            b->Arg(static_cast<int>(path));
}

// The run's path, named in its label.
inline KernelPath pathOf(benchmark::State& state)
{
    auto path = static_cast<KernelPath>(state.range(0));
    state.SetLabel(KernelPathName(path));
    return path;
}
