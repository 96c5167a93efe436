/*
 * Turns one parameter snapshot into the output chain's settings: stage switches, mix amounts and
 * per-sample phase steps, derived from the internal rate fs2 halved to the device rate.
 */
#include "OutputChain.h"

#include <cmath>

namespace ombrel
{

ChainSettings chainSettingsFor(const Params& p, double fs2, double tremNorm) noexcept
{
    ChainSettings c;
    const double fs = 0.5 * fs2;

    const double drive = p.drive;
    // Drive 0 gives 0.25 and drive 1 gives 12.25; outGain divides by it, so volume 0.7 at drive 0
    // gives 2.1 * 0.49 / 0.25 = 4.116.
    c.driveK = 12.0 * drive * drive + 0.25;
    c.driveBias = 0.6 * drive;
    c.driveT0 = std::tanh(0.6 * drive); // the drive's output at rest is exactly zero
    c.outGain = 2.1 * (double(p.volume) * double(p.volume)) / c.driveK;

    c.enhancer = p.contourLo > 0.0f || p.contourHi > 0.0f;
    c.lowGain = std::pow(10.0, p.contourLo / 2.0);
    c.highGain = std::pow(10.0, p.contourHi / 2.0);

    c.exciter = p.exciter > 0.0f;
    c.exciterMix = 0.5 * p.exciter;

    c.amp = p.amp > 0.5f;

    c.chorus = p.chorus > 0.0f;
    c.chorusMix = 0.7 * p.chorus;
    c.samplesPerMs = fs / 1000.0;
    c.chorusStep[0] = 0.3 / fs;
    c.chorusStep[1] = 3.0 / fs;

    c.tremolo = p.tremDepth != 0.0f; // at depth 0 the shapes would be multiplied by zero
    c.triStereo = p.tremMode != 0;
    c.tremShape = p.tremShape;
    c.tremDepth = p.tremDepth;
    c.tremFloor = 1.0 - c.tremDepth;
    c.tremScale = c.tremDepth * tremNorm;
    c.tremStep = p.tremRate / fs;
    // The smoothing uses fs2, while the tremolo step uses fs.
    c.tremSmooth = 1.0 - std::exp(-1000.0 / fs2);

    c.reverbMix = 0.9 * p.reverb;
    c.reverbDecay = p.reverbDecay;
    return c;
}

} // namespace ombrel
