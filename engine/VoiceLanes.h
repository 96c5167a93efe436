#pragma once

#include <cstdint>

#include "CpuDispatch.h"
#include "Limits.h"

namespace ombrel
{

constexpr int kMaxLanes = 8; // the widest build: eight doubles per AVX-512 register
constexpr int kMaxLines = 24; // attack lines per key

// The modal core of up to eight voices side by side, one voice per lane:
// damper, the sixteen mode rotations, the pickup and the direct output, each
// lane doing exactly its voice's scalar operations in the scalar order. A mode
// that is off in a lane rotates by identity with zero weight, so it adds an
// exact +0. Only voices out of hammer contact go into lanes. A group keeps its
// voices from chunk to chunk: their mode state and rotations stay here, and
// the voice records are brought up to date at the end of each render call.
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
    alignas(64) double energyWeight[kNumModes][kMaxLanes]; // what the mode's energy counts in the silence check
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
    // What a run leaves per lane: the output's peak, the modes' energy at the
    // end, and the modes whose amplitude fell below the floor (bit m, modes
    // off in the lane included).
    alignas(64) double peak[kMaxLanes];
    alignas(64) double energy[kMaxLanes];
    alignas(64) int64_t quiet[kMaxLanes];
    // The voices held: record index per lane (-1 when free) and its modes on.
    int32_t owner[kMaxLanes];
    uint32_t mask[kMaxLanes];
    int taken = 0;        // lanes held
    bool settled = false; // every lane's damper rests at its target: rotations fixed for the stretch
    // This chunk's output: lane l's pickup row at out + l * 2 * kChunk, its
    // direct output and gain rows kMaxLanes * 2 * kChunk and twice that further.
    double* out = nullptr;
};

// Lane groups a synth keeps: a kind's voices (dampers resting or moving) fill
// every group of the kind but one, so every record fits with a group to spare.
constexpr int kLaneGroups = (kNumRecords + kMaxLanes - 1) / kMaxLanes + 4;

// One run of the kernel: `width` lanes of a group from `first` on (width is
// the run's build's lane count; first a multiple of it).
struct LaneRun
{
    LaneGroup* group = nullptr;
    int first = 0;
    uint32_t live = 0; // modes on in any lane of the run
    // Where the outputs go, per internal sample i and lane l of the run at
    // [l * 2 * kChunk + i]: pickup output, direct output, gain.
    double* outA = nullptr;
    double* outB = nullptr;
    double* outGain = nullptr;
};

// The attack lines and the air of several voices side by side, added to their
// direct outputs in the scalar order: per sample, the lines' sum (in line
// order, faded in), then the air. A line that is off in a lane rotates by
// identity from zero; a lane without lines or air leaves its output alone.
struct ExtraGroup
{
    alignas(64) double lineRe[kMaxLines][kMaxLanes];
    alignas(64) double lineIm[kMaxLines][kMaxLanes];
    alignas(64) double lineRotRe[kMaxLines][kMaxLanes];
    alignas(64) double lineRotIm[kMaxLines][kMaxLanes];
    alignas(64) double airRe[3][kMaxLanes];
    alignas(64) double airIm[3][kMaxLanes];
    alignas(64) double airStepRe[3][kMaxLanes];
    alignas(64) double airStepIm[3][kMaxLanes];
    alignas(64) double air[kMaxLanes];
    alignas(64) double airCount[kMaxLanes];
    alignas(64) int64_t hasLines[kMaxLanes]; // all bits set when on
    alignas(64) int64_t hasAir[kMaxLanes];
    alignas(64) double peak[kMaxLanes];
    // Per lane, a row of n samples each: the lines' fade-in factor (1 once
    // faded in), the gain and the core's direct output.
    const double* fade[kMaxLanes] {};
    const double* gain[kMaxLanes] {};
    const double* inB[kMaxLanes] {};
    alignas(64) double fading[kMaxLanes][2 * kChunk]; // the fade-in rows of lanes still fading in
    alignas(64) double ones[2 * kChunk];
    alignas(64) double zeros[2 * kChunk];
    double* outB = nullptr; // with lines and air, at [i * lanes + l]
    uint32_t liveLines = 0; // lines on in any lane
};

// The hammer noise of several voices side by side, each with the same number
// of resonators (none: no bank), each lane doing exactly its voice's scalar
// operations in order. First the excitation from the drawn values for the
// whole stretch (filters, envelope, decays), then the resonators. A voice's
// resonators are summed into `partials` partial sums (resonator r into sum
// r mod partials, the ones past the last whole round into sum 0), which are
// then added in order: the order of the bank's single-voice build on this machine.
struct BankGroup
{
    alignas(64) double a[kBankMax][kMaxLanes];
    alignas(64) double b[kBankMax][kMaxLanes];
    alignas(64) double in[kBankMax][kMaxLanes];
    alignas(64) double y1[kBankMax][kMaxLanes];
    alignas(64) double y2[kBankMax][kMaxLanes];
    alignas(64) double x[2 * kChunk][kMaxLanes]; // the drawn values
    alignas(64) double e[2 * kChunk][kMaxLanes]; // the noise driving the bank
    alignas(64) double o[2 * kChunk][kMaxLanes]; // the noise's own output
    alignas(64) double acc[2 * kChunk][4][kMaxLanes]; // the partial sums per sample
    // The excitation's state and settings per lane, as in the voice.
    alignas(64) int64_t hasHp[kMaxLanes]; // all bits set where the high-pass runs
    alignas(64) double hpCoef[kMaxLanes];
    alignas(64) double prevX[kMaxLanes];
    alignas(64) double hp[kMaxLanes];
    alignas(64) double lp[4][kMaxLanes];
    alignas(64) double lpCoef[kMaxLanes];
    alignas(64) double env[kMaxLanes];
    alignas(64) double level[kMaxLanes];
    alignas(64) double levelDecay[kMaxLanes];
    alignas(64) double thud[kMaxLanes];
    alignas(64) double thudDecay[kMaxLanes];
    alignas(64) double gain[kMaxLanes];
    alignas(64) double direct[kMaxLanes];
    alignas(64) double energy[kMaxLanes]; // the resonators' energy at the end, summed in resonator order
    double* out = nullptr; // o + the resonators' sum (o alone without them), at [i * lanes + l]
    int count = 0;         // resonators in every lane
    int partials = 4;      // 4 or 2
};

// The key tick of several voices side by side: its filters, smoothing and
// decay after the hold, from the drawn values.
struct TickGroup
{
    alignas(64) double x[2 * kChunk][kMaxLanes]; // the drawn values
    alignas(64) double prevX[kMaxLanes];
    alignas(64) double hp1[kMaxLanes];
    alignas(64) double hp2[kMaxLanes];
    alignas(64) double lp1[kMaxLanes];
    alignas(64) double lp2[kMaxLanes];
    alignas(64) double smooth[kMaxLanes];
    alignas(64) double level[kMaxLanes];
    alignas(64) double hold[kMaxLanes]; // samples of hold left (whole numbers)
    alignas(64) double hpCoef[kMaxLanes];
    alignas(64) double lpCoef[kMaxLanes];
    alignas(64) double decay[kMaxLanes];
    double* out = nullptr; // the tick, at [i * lanes + l]
};

// The release noise of several voices side by side, each sounding through the
// whole stretch: the key's knocks after their delays, the partials, the
// decaying level and the filtered noise from the drawn values. A partial that
// is off in a lane adds an exact -0.
struct ReleaseGroup
{
    alignas(64) double x[2 * kChunk][kMaxLanes]; // the drawn values
    alignas(64) double partIm[kRelMax][kMaxLanes];
    alignas(64) double partRe[kRelMax][kMaxLanes];
    alignas(64) double partCos[kRelMax][kMaxLanes];
    alignas(64) double partSin[kRelMax][kMaxLanes];
    alignas(64) double partKick[kRelMax][kMaxLanes];
    alignas(64) int64_t partOn[kRelMax][kMaxLanes]; // all bits set where the partial sounds
    // Where the key's two knocks fall: all bits set at the sample of a lane's knock.
    alignas(64) int64_t knock1[2 * kChunk][kMaxLanes];
    alignas(64) int64_t knock2[2 * kChunk][kMaxLanes];
    alignas(64) double amp[2][kMaxLanes];
    alignas(64) double step[kMaxLanes];
    alignas(64) double step2[kMaxLanes];
    alignas(64) double slowDecay[kMaxLanes];
    alignas(64) double hpCoef[kMaxLanes];
    alignas(64) double hp1[kMaxLanes];
    alignas(64) double hp2[kMaxLanes];
    alignas(64) double prevX[kMaxLanes];
    alignas(64) double prevHp1[kMaxLanes];
    alignas(64) double bq1[5][kMaxLanes]; // the two low-pass sections' coefficients
    alignas(64) double bq2[5][kMaxLanes];
    alignas(64) double bq1State[2][kMaxLanes];
    alignas(64) double bq2State[2][kMaxLanes];
    double fastDecay = 0.0;
    int partials = 0;     // the most partials of any lane
    bool knocks = false;  // a knock falls within the stretch in some lane
    double* out = nullptr; // the release noise, at [i * lanes + l]
};

// Lanes of the build for the instruction set (8, 4 or 2); a set this machine
// or this build lacks falls back to the next narrower one.
int laneCount(InstructionSet set) noexcept;

constexpr int kMaxRunsAtOnce = 2;

// Runs count (1 or 2) runs of the same width over groups of the same kind
// (settled or not) for n internal samples (n <= 2 * kChunk) with the smoothed
// pickup symmetry sym and the damper's smoothing coefficient; then finds each
// lane's mode energy and its modes below the audibility floor.
void runLanes(InstructionSet set, const LaneRun* runs, int count, int n, double sym, double damperCoef,
              double floor) noexcept;

// Runs the group's hammer noise (excitation, then resonator banks) for n internal samples.
void runBankLanes(InstructionSet set, BankGroup& g, int n) noexcept;

// Runs the group's ticks for n internal samples.
void runTickLanes(InstructionSet set, TickGroup& g, int n) noexcept;

// Runs the group's release noise for n internal samples.
void runReleaseLanes(InstructionSet set, ReleaseGroup& g, int n) noexcept;

// Runs the group's lines and air for n internal samples.
void runExtraLanes(InstructionSet set, ExtraGroup& g, int n) noexcept;

// a[i] += fromA[i] and b[i] += fromB[i] for i < n, in the widest build this machine runs.
void addRows(double* a, const double* fromA, double* b, const double* fromB, int n) noexcept;

} // namespace ombrel
