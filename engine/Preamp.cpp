/*
 * Designs the preamp's filters and runs samples through them. prepare sets the fixed overtone-path
 * filters, while designBass and designTreble set the tone controls. process filters a buffer in
 * place through local copies and stores their states back afterwards. rests runs a single zero
 * sample through copies and reports whether every state and the output stay unchanged.
 */
#include "Preamp.h"

#include <cmath>

#include "FilterDesign.h"
#include "OutputChain.h"

namespace ombrel
{

void Preamp::prepare(double fs) noexcept
{
    // Gains are passed as 10^(dB/40): -14 dB at 450 Hz and +16 dB above 2.5 kHz.
    design::peaking(peak450, 450.0, 0.5, std::pow(10.0, -14.0 / 40.0), fs);
    design::highShelf(shelf2k5, 2500.0, 0.7, std::pow(10.0, 16.0 / 40.0), fs);
    design::lowPass(lp8k5, 8500.0, 0.9, fs);
}

void Preamp::designBass(double gain, double fs) noexcept
{
    design::lowShelf(bassShelf, 110.0, 0.7, gain, fs);
}

void Preamp::designTreble(double treble, double fs) noexcept
{
    // f1 runs from 700 Hz at treble 0 to 12000 Hz at |treble| 1; treble 0.5 gives about 2898 Hz.
    // The sign picks which corner is 700 Hz.
    const double f1 = 700.0 * std::pow(12000.0 / 700.0, std::abs(treble));
    design::tilt(trebleTilt, treble >= 0.0 ? 700.0 : f1, treble >= 0.0 ? f1 : 700.0, fs);
}

void Preamp::reset() noexcept
{
    for (Biquad* f : { &peak450, &shelf2k5, &lp8k5, &bassShelf, &trebleTilt })
        f->reset();
}

void Preamp::process(double* s, int count) noexcept
{
    // Working copies: the buffer cannot alias them.
    Biquad peak = peak450, shelf = shelf2k5, lp = lp8k5, bass = bassShelf, tilt = trebleTilt;
    for (int i = 0; i < count; ++i)
        s[i] = step(peak, shelf, lp, bass, tilt, normalGain, overtoneGain, s[i]);
    // Only after the loop are the states written back.
    peak450 = peak;
    shelf2k5 = shelf;
    lp8k5 = lp;
    bassShelf = bass;
    trebleTilt = tilt;
}

bool Preamp::rests() const noexcept
{
    Biquad peak = peak450, shelf = shelf2k5, lp = lp8k5, bass = bassShelf, tilt = trebleTilt;
    const double y = step(peak, shelf, lp, bass, tilt, normalGain, overtoneGain, 0.0);
    const Biquad* before[] = { &peak450, &shelf2k5, &lp8k5, &bassShelf, &trebleTilt };
    const Biquad* after[] = { &peak, &shelf, &lp, &bass, &tilt };
    for (int f = 0; f < 5; ++f)
        if (!sameBits(before[f]->s1, after[f]->s1) || !sameBits(before[f]->s2, after[f]->s2))
            return false;
    // Silent means +0 in every bit, so -0 fails.
    return isSilent(y);
}

} // namespace ombrel
