#pragma once

#include <bit>
#include <cstdint>

#include "Biquad.h"
#include "Params.h"

namespace ombrel
{

// What the output chain takes from one snapshot at one rate, worked out once
// per snapshot with the very expressions the stages used to evaluate per chunk.
struct ChainSettings
{
    // Drive and decimator.
    double driveK = 0.25;
    double driveBias = 0.0;
    double driveT0 = 0.0;
    double outGain = 0.0;
    // Enhancer.
    bool enhancer = false;
    double lowGain = 1.0;
    double highGain = 1.0;
    // Exciter.
    bool exciter = false;
    double exciterMix = 0.0;
    // Amplifier and cabinet.
    bool amp = false;
    // Chorus.
    bool chorus = false;
    double chorusMix = 0.0;
    double samplesPerMs = 0.0;
    double chorusStep[2] {}; // phase steps of the slow and the fast sweep
    // Tremolo.
    bool tremolo = false; // depth not zero: the shapes are evaluated
    bool triStereo = false;
    int32_t tremShape = 0;
    double tremDepth = 0.0;
    double tremFloor = 1.0; // 1 - depth
    double tremScale = 0.0; // depth * normalisation
    double tremStep = 0.0;
    double tremSmooth = 0.0;
    // Plate.
    double reverbMix = 0.0;
    double reverbDecay = 0.0;
};

// fs2 is the internal rate (twice the device rate); tremNorm the tremolo's normalisation.
ChainSettings chainSettingsFor(const Params& p, double fs2, double tremNorm) noexcept;

// A run length that no ring reaches twice over; counts stop there.
constexpr int32_t kSilentRunCap = 1 << 30;

// Idle bookkeeping: which stages rest (a silent input leaves their state as it
// is, bit for bit, and gives a silent output), so that silence passes them
// without per-sample work. Silence is +0 in every bit. A flag is only ever a
// promise about the state, checked when it is set; new settings clear them all.
struct ChainRest
{
    bool drive = false;
    bool preamp = false;
    bool enhancer = false;
    bool exciter = false;
    bool amp = false;
    bool chorus = false;
    bool tremolo = false;
    // How many +0 entries each ring was written last in a row (saturating);
    // the rings start out +0.
    int32_t firSilent = kSilentRunCap;
    int32_t cabSilent = kSilentRunCap;
    int32_t chorusSilent = kSilentRunCap;

    void forgetStages() noexcept { drive = preamp = enhancer = exciter = amp = chorus = tremolo = false; }
};

inline int32_t addRun(int32_t run, int32_t samples) noexcept
{
    return run < kSilentRunCap - samples ? run + samples : kSilentRunCap;
}

inline bool sameBits(double a, double b) noexcept
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

inline bool isSilent(double x) noexcept
{
    return std::bit_cast<uint64_t>(x) == 0;
}

inline bool allSilent(const double* x, int n) noexcept
{
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= std::bit_cast<uint64_t>(x[i]);
    return bits == 0;
}

// Whether the filter, fed x, keeps its state bit for bit; y receives its output.
inline bool keepsState(const Biquad& f, double x, double& y) noexcept
{
    Biquad next = f;
    y = next.process(x);
    return sameBits(next.s1, f.s1) && sameBits(next.s2, f.s2);
}

} // namespace ombrel
