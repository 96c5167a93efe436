#pragma once

#include "OutputChain.h"

namespace ombrel
{

// Tremolo: left and right gains following a shape (sine, square or
// sawtooth; half a turn apart, or in Tri-Stereo a third of a turn with a
// shared middle), normalised to unit RMS at full depth and smoothed.
// A view of the engine's records.
struct Tremolo
{
    double (&gain)[2];
    double& phase;

    // 1 / RMS of the left shape at full depth for the mode and shape.
    static double normalisation(bool triStereo, int shape) noexcept;

    void reset() noexcept;

    // In place, count samples of each channel.
    void process(double* l, double* r, int count, const ChainSettings& c) noexcept;

    // Whether the gains stand still (depth 0, smoothed to their end) and a silent input gives +0.
    bool rests(const ChainSettings& c) const noexcept;

    // count samples while resting: only the phase moves.
    void skip(int count, const ChainSettings& c) noexcept;
};

} // namespace ombrel
