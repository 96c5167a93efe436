#pragma once

// Wider instruction-set builds of the hot loops are chosen once at load time
// on x86-64 with gcc or clang (not under ThreadSanitizer, whose runtime starts
// after the chooser runs); every other build has the plain one only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define OMBREL_CPU_DISPATCH 1
#else
#define OMBREL_CPU_DISPATCH 0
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
