#pragma once

// The vector kernels exist on x86 only; elsewhere the dispatch keeps the scalar forms.
#if defined(__x86_64__) || defined(__i386__)
#define READER_X86 1
#else
#define READER_X86 0
#endif

// The AVX2 kernels live in their own files between these two markers, placed after every #include, so that only
// the kernels themselves are built for AVX2 and no inline function of a shared header gets an AVX2 body.
#if defined(__clang__)
#define READER_AVX2_BEGIN _Pragma("clang attribute push (__attribute__((target(\"avx2\"))), apply_to = function)")
#define READER_AVX2_END _Pragma("clang attribute pop")
#else
#define READER_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define READER_AVX2_END _Pragma("GCC pop_options")
#endif
