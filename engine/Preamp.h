#pragma once

#include "Biquad.h"

namespace ombrel
{

// Preamp and voicing: the normal path and the overtone path (a mid cut, a
// presence shelf and a low-pass) mixed, then the bass shelf and the treble
// tilt. A view of the engine's records.
struct Preamp
{
    Biquad& peak450;
    Biquad& shelf2k5;
    Biquad& lp8k5;
    Biquad& bassShelf;
    Biquad& trebleTilt;
    double normalGain;
    double overtoneGain;

    // The overtone path's fixed filters at device rate fs.
    void prepare(double fs) noexcept;
    void designBass(double gain, double fs) noexcept;
    void designTreble(double treble, double fs) noexcept; // treble in -1..1
    void reset() noexcept;

    // In place, count samples.
    void process(double* s, int count) noexcept;

    // Whether a silent input leaves every filter as it is and gives +0.
    bool rests() const noexcept;

private:
    static double step(Biquad& peak, Biquad& shelf, Biquad& lp, Biquad& bass, Biquad& tilt, double normal,
                       double overtone, double x) noexcept
    {
        const double h = lp.process(shelf.process(peak.process(x)));
        const double s = normal * x + overtone * h;
        return tilt.process(bass.process(s));
    }
};

} // namespace ombrel
