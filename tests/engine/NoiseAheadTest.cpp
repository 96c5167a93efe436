#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ombrel.h"

using namespace ombrel;

// The noise generators of the sounding voices run ahead of the voices' turns,
// several voices side by side, from values drawn up front. A voice rendered
// on its own (renderVoice) draws and filters sample by sample. Both must give
// the same mixes and leave the generators in the same state, whatever starts
// or ends within a chunk.
namespace
{

constexpr int kSamples = 2 * kChunk; // one chunk at the internal rate

// A voice with no sounding mode, out of hammer contact: only its noise
// generators reach the mixes.
Synth::Voice& silentVoice(Synth& s, int record)
{
    Synth::Voice& v = record < kNumVoices ? s.voices[record] : s.ghosts[static_cast<size_t>(record - kNumVoices)];
    v.modeMask = 0;
    v.gain = v.gainTarget = 1.0;
    v.pickupGain = 0.0;
    return v;
}

void hammerNoise(Synth::Voice& v, int samples, int resonators, double seed)
{
    v.noiseSamples = samples;
    v.noiseLevel = 0.3 * seed;
    v.noiseDecay = 0.9995;
    v.thudAmp = 0.2 * seed;
    v.thudDecay = 0.998;
    v.noiseLpCoef = 0.2 + 0.1 * seed;
    v.noiseGain = 1.5;
    v.noiseHpCoef = seed > 0.5 ? 0.97 : 0.0;
    v.noiseDirect = 0.4;
    v.bankCount = resonators;
    for (int r = 0; r < resonators; ++r)
    {
        const double radius = 0.9995 - 0.0001 * r;
        v.bankA[r] = 2.0 * radius * std::cos(0.01 + 0.013 * r * seed);
        v.bankB[r] = radius * radius;
        v.bankIn[r] = 0.01 * (1.0 + 0.1 * r);
    }
}

void releaseNoise(Synth::Voice& v, int samples, int kickAfter, double seed)
{
    v.relSamples = samples;
    v.relAmp[0] = 0.5 * seed;
    v.relAmp[1] = 0.1;
    v.relStep = 0.05;
    v.relStep2 = 0.18;
    v.relHpCoef = 0.9;
    v.relFreq = 900.0 + 100.0 * seed;
    v.relTau = 0.05;
    v.relTime = 0.0;
    v.relDelay1 = kickAfter;
    v.relDelay2 = kickAfter + 40;
    v.relPartials = 1 + static_cast<int>(seed * 10.0) % kRelMax; // lanes side by side with other counts
    for (int p = 0; p < v.relPartials; ++p)
    {
        v.relPartCos[p] = 0.999 * std::cos(0.02 * (p + 1));
        v.relPartSin[p] = 0.999 * std::sin(0.02 * (p + 1));
        v.relPartKick[p] = 0.01 * (p + 1) * seed;
    }
}

void tick(Synth::Voice& v, int hold, double level)
{
    v.tickLevel = level;
    v.tickHold = hold;
    v.tickHpCoef = 0.7;
    v.tickLpCoef = 0.5;
    v.tickDecay = 0.995;
}

// Voices whose generators start, overlap and end within the first chunks, in
// more than one lane group of each kind; ghost records among them.
void setUpVoices(Synth& s, const std::vector<int>& records)
{
    for (const int r : records)
    {
        Synth::Voice& v = silentVoice(s, r);
        const double seed = 0.1 + 0.07 * (r % 13);
        switch (r % 6)
        {
            case 0: hammerNoise(v, 20 + r % 7, 0, seed); break; // ends within the first chunk
            case 1: // ends within the first chunk or sounds through several, knocking within one
                releaseNoise(v, 30 + r % 5 + (r % 4 == 1 ? 3 * kSamples : 0), 7 + r % 3 * kSamples, seed);
                break;
            case 2: // the release starts while the hammer noise (and its bank) runs
                hammerNoise(v, 3 * kSamples + 5, kBankMax, seed);
                releaseNoise(v, 2 * kSamples + 9, 70, seed);
                tick(v, 5, 0.3 * seed);
                break;
            case 3: tick(v, 100, 0.5 * seed); break;
            case 4: // resonator counts that leave rounds part-filled
                hammerNoise(v, 2 * kSamples, 1 + (r * 5) % kBankMax, seed);
                tick(v, 0, 1e-9);
                if (r % 4 == 0)
                {
                    // The envelope has died away: the noise ends early unless the resonators still ring.
                    v.noiseLevel = 1e-9;
                    v.thudAmp = 0.0;
                    v.bankY1[0] = r % 8 == 0 ? 0.01 : 0.0;
                }
                break;
            default:
                hammerNoise(v, kSamples + 3, 0, seed);
                releaseNoise(v, kSamples - 1, 1, seed);
                break;
        }
    }
}

struct Mixes
{
    std::vector<double> a, b;
};

class NoiseAhead : public testing::TestWithParam<InstructionSet>
{
};

TEST_P(NoiseAhead, ChunksGiveWhatEachVoiceOnItsOwnGives)
{
    const InstructionSet lanes = GetParam();
    if (lanes > instructionSet())
        GTEST_SKIP() << "this machine lacks " << instructionSetName(lanes);
    std::vector<int> records;
    for (int r = 3; r < 40; r += 2)
        records.push_back(r);
    for (const int r : { 4, 16, 28, 40 }) // 4 and 28 end quiet, 16 and 40 ring on
        records.push_back(r);
    std::sort(records.begin(), records.end());
    records.push_back(kNumVoices + 2);
    records.push_back(kNumVoices + 9);

    auto ahead = std::make_unique<Synth>();
    auto alone = std::make_unique<Synth>();
    for (Synth* s : { ahead.get(), alone.get() })
    {
        s->laneSet = lanes;
        s->prepare(48000.0);
        setUpVoices(*s, records);
    }
    for (const int r : records)
        ahead->startSounding(ahead->record(r));

    float left[kChunk], right[kChunk];
    for (int chunk = 0; chunk < 5; ++chunk)
    {
        ahead->render(left, right, kChunk);

        // The voices that sound, one by one in record order, into cleared mixes.
        std::fill(std::begin(alone->mixA), std::end(alone->mixA), 0.0);
        std::fill(std::begin(alone->mixB), std::end(alone->mixB), 0.0);
        int sounding = 0;
        for (const int r : records)
        {
            Synth::Voice& v = alone->record(r);
            if (chunk > 0 && !v.active)
                continue;
            v.active = true;
            alone->renderVoice(v, kSamples);
            ++sounding;
        }
        for (int i = 0; i < kSamples; ++i)
        {
            EXPECT_EQ(std::memcmp(&ahead->mixA[i], &alone->mixA[i], sizeof(double)), 0)
                << "chunk " << chunk << " sample " << i << ": " << ahead->mixA[i] << " vs " << alone->mixA[i];
            EXPECT_EQ(std::memcmp(&ahead->mixB[i], &alone->mixB[i], sizeof(double)), 0)
                << "chunk " << chunk << " sample " << i << ": " << ahead->mixB[i] << " vs " << alone->mixB[i];
        }
        EXPECT_EQ(ahead->rngA, alone->rngA) << "chunk " << chunk;
        EXPECT_EQ(ahead->rngB, alone->rngB) << "chunk " << chunk;
        for (const int r : records)
        {
            const Synth::Voice& x = ahead->record(r);
            const Synth::Voice& y = alone->record(r);
            EXPECT_EQ(x.active, y.active) << "record " << r << " chunk " << chunk;
            EXPECT_EQ(x.noiseSamples, y.noiseSamples) << "record " << r;
            EXPECT_EQ(x.relSamples, y.relSamples) << "record " << r;
            EXPECT_EQ(x.tickHold, y.tickHold) << "record " << r;
            EXPECT_EQ(x.tickLevel, y.tickLevel) << "record " << r;
            EXPECT_EQ(x.noiseEnv, y.noiseEnv) << "record " << r;
            EXPECT_EQ(x.bankY1[0], y.bankY1[0]) << "record " << r;
        }
        if (chunk == 0)
        {
            EXPECT_GT(sounding, 16);
        }
    }
    int ended = 0;
    for (const int r : records)
        ended += ahead->record(r).active ? 0 : 1;
    EXPECT_GT(ended, 5) << "voices end when their generators do";
}

INSTANTIATE_TEST_SUITE_P(Lanes, NoiseAhead,
                         testing::Values(InstructionSet::baseline, InstructionSet::avx2, InstructionSet::avx512),
                         [](const testing::TestParamInfo<InstructionSet>& test) {
                             return std::string(test.param == InstructionSet::baseline ? "Baseline"
                                                : test.param == InstructionSet::avx2   ? "Avx2"
                                                                                        : "Avx512");
                         });

} // namespace
