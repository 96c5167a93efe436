#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace ombrel
{

// Flushes denormal results and inputs to zero while in scope, so decaying
// filters and resonators never fall onto the slow denormal path.
class DenormalGuard
{
public:
#if defined(__SSE__) || defined(_M_X64)
    DenormalGuard() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040u); } // FTZ | DAZ
    ~DenormalGuard() { _mm_setcsr(saved); }

private:
    unsigned int saved;
#else
    DenormalGuard() noexcept = default;
#endif

public:
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;
};

} // namespace ombrel
