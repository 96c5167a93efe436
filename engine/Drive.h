#pragma once

#include <cstdint>

#include "Biquad.h"
#include "Limits.h"
#include "OutputChain.h"

namespace ombrel
{

// Drive and decimator: the voicing low-pass and the drive's tanh around its
// bias at the internal rate, then the half-band FIR down to the device rate.
// A view of the engine's records.
struct Drive
{
    Biquad& voicingLP;
    const double (&fir)[kFirTaps];
    double (&ring)[2 * kFirTaps]; // the last kFirTaps drive outputs, twice over so a read never wraps
    int32_t& pos;
    int32_t& silentRun; // +0 entries written last in a row

    // The FIR: an ideal half-band low-pass under a Blackman window, unity gain at 0 Hz.
    static void design(double (&taps)[kFirTaps]) noexcept;

    void reset() noexcept;

    // 2 * count internal samples of the pickup mix a and the direct mix b in,
    // count samples out; silentIn: every input sample is +0.
    void process(const double* a, const double* b, int count, const ChainSettings& c, double* out,
                 bool silentIn) noexcept;

    // Whether a silent input leaves the low-pass as it is and writes +0 into the ring.
    bool writesSilence(const ChainSettings& c) const noexcept;

    // A silent input then changes nothing but the ring position, and gives +0.
    bool rests(const ChainSettings& c) const noexcept
    {
        return silentRun >= kFirTaps && isSilent(0.0 * c.outGain) && writesSilence(c);
    }

    // count output samples of silent input while resting.
    void skip(int count) noexcept { pos = (pos + 2 * count) % kFirTaps; }
};

} // namespace ombrel
