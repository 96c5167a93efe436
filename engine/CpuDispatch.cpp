/*
 * Picks the widest instruction set once per process and maps it to a partial-sum count and a name.
 */
#include "CpuDispatch.h"

namespace ombrel
{

InstructionSet instructionSet() noexcept
{
#if OMBREL_CPU_DISPATCH
    // A function-local static: the probe runs once, thread-safely, on first call.
    static const InstructionSet chosen = [] {
        __builtin_cpu_init();
        // Tested before AVX2, so the widest supported build wins.
        if (__builtin_cpu_supports("avx512f"))
            return InstructionSet::avx512;
        if (__builtin_cpu_supports("avx2"))
            return InstructionSet::avx2;
        return InstructionSet::baseline;
    }();
    return chosen;
#else
    return InstructionSet::baseline;
#endif
}

int bankPartialSums() noexcept
{
    return instructionSet() == InstructionSet::baseline ? 2 : 4;
}

const char* instructionSetName(InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx512: return "AVX-512";
        case InstructionSet::avx2: return "AVX2";
        default: return "baseline";
    }
}

} // namespace ombrel
