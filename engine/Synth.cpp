#include "Synth.h"

#include <algorithm>
#include <cmath>

#include "FilterDesign.h"

namespace ombrel
{
namespace
{

// Ideal half-band low-pass under a Blackman window, normalised to unity gain at 0 Hz.
void designDecimator(double (&fir)[kFirTaps])
{
    constexpr int centre = kFirTaps / 2;
    double sum = 0.0;
    for (int i = 0; i < kFirTaps; ++i)
    {
        const int t = i - centre;
        const double h = t == 0 ? 0.5 : std::sin(kPi * t / 2.0) / (kPi * t);
        const double w = 0.42 - 0.5 * std::cos(2.0 * kPi * i / (kFirTaps - 1))
                         + 0.08 * std::cos(4.0 * kPi * i / (kFirTaps - 1));
        fir[i] = h * w;
        sum += fir[i];
    }
    for (double& tap : fir)
        tap /= sum;
}

// Windowed-sinc resampling of the 48 kHz cabinet response to the device rate.
void resampleCabinet(double fs, std::vector<double>& ir)
{
    const double m = 48000.0 / fs;
    const int length = static_cast<int>(std::ceil(kCabLength / m));
    const double cutoff = std::min(fs / 48000.0, 1.0);
    const int halfWidth = static_cast<int>(std::ceil(16.0 / cutoff));
    ir.assign(static_cast<size_t>(length), 0.0);
    for (int j = 0; j < length; ++j)
    {
        const double s = j * m;
        const int centre = static_cast<int>(s);
        double sum = 0.0;
        for (int k = std::max(centre - halfWidth, 0); k <= std::min(centre + halfWidth, kCabLength - 1); ++k)
        {
            const double a = s - k;
            const double window = 0.5 + 0.5 * std::cos(kPi * a / (halfWidth + 1));
            const double x = kPi * cutoff * a;
            const double sinc = a * cutoff == 0.0 ? 1.0 : std::sin(x) / x;
            sum += window * cutoff * sinc * kCab48[k];
        }
        ir[static_cast<size_t>(j)] = m * sum;
    }
}

} // namespace

Synth::Synth()
    : ghosts(kNumGhosts), scratch(kNumGhosts), listed(kNumRecords, 0), chorusBuf(kChorusSize, 0.0f),
      bankGroup(1), rows(kNumRecords + 1), chunkOrder(kNumRecords), laneGroup(kLaneGroups),
      laneHome(kNumRecords, -1), laneOrder(kNumRecords), groupStart(kNumRecords + 1), groupTaken(kNumRecords),
      groupClaim(kLaneGroups, -1), extraGroup(1)
{
    sounding.reserve(kNumRecords);
    groupsInUse.reserve(kLaneGroups);
    groupsFree.reserve(kLaneGroups);
    resetLanes();
    std::fill(std::begin(extraGroup.front().ones), std::end(extraGroup.front().ones), 1.0);
    // Three rows per lane of each core group; one per line lane, one per bank
    // lane, line and bank groups each leaving at most one lane group part-filled.
    laneOut.assign(static_cast<size_t>(2 * kChunk) * (3 * kMaxLanes * kLaneGroups + 2 * kNumRecords + 4 * kMaxLanes),
                   0.0);
    sizeForRate(44100.0);
}

// Everything that follows from the device rate, with rings and lines sized
// (and zeroed) for it; the only place besides construction that allocates.
void Synth::sizeForRate(double fs)
{
    rate2 = 2.0 * fs;
    dt = 0.5 / fs;
    damperCoef = 1.0 - std::exp(-(1000.0 / 6.0) * dt);
    fadeCoef = 1.0 - std::exp(-(1000.0 / 15.0) * dt);
    rampLen = std::max(1, static_cast<int32_t>(0.001 * rate2));
    designDecimator(fir);
    plate.prepare(fs);
    resampleCabinet(fs, cabIR);
    cabHist.assign(2 * cabIR.size(), 0.0);
    cabPos = 0;
}

void Synth::prepare(double sampleRate)
{
    sizeForRate(sampleRate);

    for (auto& v : voices)
        v = Voice {};
    for (auto& g : ghosts)
        g = Voice {};
    sounding.clear();
    std::fill(listed.begin(), listed.end(), 0);
    resetLanes();

    std::fill(std::begin(calibratedVersion), std::end(calibratedVersion), -1);
    ++tuningVersion;

    std::fill(std::begin(firRing), std::end(firRing), 0.0);
    firPos = 0;

    for (Biquad* f : { &voicingLP, &peak450, &shelf2k5, &lp8k5, &bassShelf, &trebleTilt, &chorusLP[0], &chorusLP[1],
                       &chorusLP[2], &exciterHP[0], &exciterHP[1] })
        f->reset();
    designedFor = {};
    svfS1 = svfS2 = 0.0;

    chorusBuf.assign(kChorusSize, 0.0f);
    chorusPos = 0;
    chorusPhase[0] = chorusPhase[1] = 0.0;
    tremGain[0] = tremGain[1] = 1.0;
    tremPhase = 0.0;

    plateOn = false;

    ampPrev = 0.0;
    symSmoothed = -1e9;

    setParams(params);
}

} // namespace ombrel
