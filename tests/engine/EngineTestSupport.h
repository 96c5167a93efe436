#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/ombrel.h"

namespace enginetest
{

// An engine prepared for 48 kHz (internal rate 96 kHz) on the given model,
// every other snapshot field at its default. Held on the heap: the engine is large.
inline std::unique_ptr<ombrel::Synth> preparedSynth(int model)
{
    auto synth = std::make_unique<ombrel::Synth>();
    synth->prepare(48000.0);
    ombrel::Params p;
    p.model = model;
    synth->setParams(p);
    return synth;
}

// The generator state after the given number of draws.
inline uint32_t advanced(uint32_t state, int draws)
{
    for (int i = 0; i < draws; ++i)
        ombrel::drawNoise(state);
    return state;
}

// The frequency (Hz) a mode's free rotation stands for.
inline double modeHz(const ombrel::Mode& m, double rate)
{
    return std::atan2(m.freeSin, m.freeCos) * rate / (2.0 * 3.14159265358979323846);
}

} // namespace enginetest
