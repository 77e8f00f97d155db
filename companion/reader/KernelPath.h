#pragma once

#include <cstdint>

// Which form of the reader's kernels runs: the scalar reference or one of the vector forms. Every form gives the
// same bytes; the vector ones are only faster.
enum class KernelPath : uint8_t {
    Scalar,
    Sse2,
    Avx2,
};

// Whether this machine can run the path (the processor is probed once).
bool KernelPathSupported(KernelPath);

// The fastest supported path.
KernelPath BestKernelPath();

// The path the reader's stages take: the fastest one unless SetKernelPath chose another.
KernelPath ActiveKernelPath();

// Makes the stages take `path` from now on (tests and benchmarks compare the forms); false, and nothing changes,
// when the machine cannot run it.
bool SetKernelPath(KernelPath path);

const char* KernelPathName(KernelPath);

// Which of a kernel family's three forms runs on `path`: the AVX2 one where the machine has it, the SSE2 one on any
// other vector path, else the scalar one. Where there are no vector forms, a family passes its scalar one thrice.
template <class Form> const Form& FormForPath(KernelPath path, const Form& scalar, const Form& sse2, const Form& avx2)
{
    if (path == KernelPath::Avx2 && KernelPathSupported(path))
        return avx2;
    if (path != KernelPath::Scalar)
        return sse2;
    return scalar;
}
