#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{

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
    // Three rows per lane of each core group; one per line lane, the line
    // groups leaving at most one lane group part-filled.
    laneOut.assign(static_cast<size_t>(2 * kChunk) * (3 * kMaxLanes * kLaneGroups + kNumRecords + kMaxLanes), 0.0);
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
    Drive::design(fir);
    plate.prepare(fs);
    ampView().prepare(fs);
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

    driveView().reset();
    preampView().reset();
    enhancerView().reset();
    Exciter { exciterHP }.reset();
    ampView().reset();
    chorusView().reset();
    tremoloView().reset();
    designedFor = {};
    chainRest.forgetStages();

    plateOn = false;

    symSmoothed = -1e9;

    setParams(params);
}

} // namespace ombrel
