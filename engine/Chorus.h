#pragma once

#include <cstdint>
#include <vector>

#include "Biquad.h"
#include "OutputChain.h"

namespace ombrel
{

// Chorus: three taps on a ring of the signal, each swept by a slow and a
// fast sine a third of a turn apart and low-passed; the outer taps lean
// left and right. The ring is written whether the chorus is on or not.
// A view of the engine's records.
struct Chorus
{
    std::vector<float>& buf; // kChorusSize entries
    int32_t& pos;
    double (&phase)[2]; // the slow and the fast sweep
    Biquad (&lowPass)[3];
    int32_t& silentRun; // +0 entries written last in a row

    void prepare(double fs) noexcept;
    void reset() noexcept;

    // count samples of s in, left and right out; silentIn: every input sample is +0.
    void process(const double* s, double* l, double* r, int count, const ChainSettings& c, bool silentIn) noexcept;

    // Whether a silent input leaves the low-passes as they are and gives +0:
    // the ring holds +0 only.
    bool rests(const ChainSettings& c) const noexcept;

    // count samples of silent input while resting: the position and the sweeps move.
    void skip(int count, const ChainSettings& c) noexcept;

private:
    static void sweep(double (&ph)[2], const ChainSettings& c) noexcept
    {
        ph[0] += c.chorusStep[0];
        if (ph[0] >= 1.0)
            ph[0] -= 1.0;
        ph[1] += c.chorusStep[1];
        if (ph[1] >= 1.0)
            ph[1] -= 1.0;
    }
};

} // namespace ombrel
