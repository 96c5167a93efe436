#pragma once

// Wider instruction-set builds of the hot loops are chosen once at load time
// on x86-64 with gcc or clang (not under ThreadSanitizer, whose runtime starts
// after the chooser runs); every other build has the plain one only.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OMBREL_THREAD_SANITIZER 1
#endif
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__) && !defined(OMBREL_THREAD_SANITIZER)
#define OMBREL_CPU_DISPATCH 1
#else
#define OMBREL_CPU_DISPATCH 0
#endif

// Marks a function built twice, for AVX2 and for any x86-64, and chosen once
// at load time. Clang wants it on every declaration, not only the definition.
#if OMBREL_CPU_DISPATCH
#define OMBREL_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define OMBREL_AVX2_CLONES
#endif

namespace ombrel
{

enum class InstructionSet
{
    baseline, // SSE2 on x86-64, or whatever the target has
    avx2,
    avx512
};

// The widest build this machine runs, fixed for the life of the process.
InstructionSet instructionSet() noexcept;

const char* instructionSetName(InstructionSet set) noexcept;

// How many partial sums the hammer-noise resonator bank keeps: its single-voice
// build runs four resonators per instruction where the CPU has AVX2, else two,
// and its side-by-side build keeps the same order.
int bankPartialSums() noexcept;

} // namespace ombrel
