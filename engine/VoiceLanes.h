#pragma once

#include <cstdint>

#include "CpuDispatch.h"
#include "Limits.h"

namespace ombrel
{

constexpr int kMaxLanes = 8; // the widest build: eight doubles per AVX-512 register

// The modal core of several voices side by side, one voice per lane: damper,
// the sixteen mode rotations, the pickup and the direct output, each lane doing
// exactly its voice's scalar operations in the scalar order. A mode that is
// off in a lane rotates by identity with zero weight, so it adds an exact +0.
// Only voices out of hammer contact go into lanes.
struct LaneGroup
{
    // Per mode and lane.
    alignas(64) double re[kNumModes][kMaxLanes];
    alignas(64) double im[kNumModes][kMaxLanes];
    alignas(64) double freeCos[kNumModes][kMaxLanes];
    alignas(64) double freeSin[kNumModes][kMaxLanes];
    alignas(64) double dampCos[kNumModes][kMaxLanes];
    alignas(64) double dampSin[kNumModes][kMaxLanes];
    alignas(64) double outIm[kNumModes][kMaxLanes];
    alignas(64) double outRe[kNumModes][kMaxLanes];
    // Per lane.
    alignas(64) double damper[kMaxLanes];
    alignas(64) double damperTarget[kMaxLanes];
    alignas(64) double gain[kMaxLanes];
    alignas(64) double gainTarget[kMaxLanes];
    alignas(64) double gainCoef[kMaxLanes];
    alignas(64) double prevPickup[kMaxLanes];
    alignas(64) double pickupGain[kMaxLanes];
    alignas(64) double symOffset[kMaxLanes];
    alignas(64) double directScale[kMaxLanes];
    alignas(64) int64_t glockOn[kMaxLanes]; // all bits set when on
    alignas(64) double peak[kMaxLanes];
    // Per internal sample and lane: pickup output, direct output, gain.
    alignas(64) double outA[2 * kChunk][kMaxLanes];
    alignas(64) double outB[2 * kChunk][kMaxLanes];
    alignas(64) double outGain[2 * kChunk][kMaxLanes];
    uint32_t liveModes = 0; // modes on in any lane
    bool settled = false;   // every lane's damper rests at its target: rotations fixed for the stretch
};

// Lanes of the build for the instruction set (8, 4 or 2); a set this machine
// or this build lacks falls back to the next narrower one.
int laneCount(InstructionSet set) noexcept;

// Runs the group for n internal samples (n <= 2 * kChunk) with the smoothed
// pickup symmetry sym and the damper's smoothing coefficient.
void runLanes(InstructionSet set, LaneGroup& g, int n, double sym, double damperCoef) noexcept;

} // namespace ombrel
