// The cabinet sums its first taps directly and the rest by partitioned FFT
// convolution, which rounds differently from one direct sum over the whole
// response. Each case plays a signal through the amplifier and cabinet both
// ways (and a passage through the whole engine both ways) and bounds the
// largest difference.
//
// The bound: 1e-12 of the signal's peak. A 24-bit output's step is 2^-23
// (1.2e-7) of full scale, so the bound lies five orders of magnitude below
// it; the convolution's own rounding is about log2(256) steps of 2^-53
// (1.1e-16) on sums of at most a few times the peak, some 1e-15 of the peak,
// so the bound leaves room for that but not for a wrong tap, a lost
// partition or a block out of place (those differ by 1e-4 of the peak and more).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ombrel.h"

using namespace ombrel;

namespace
{

constexpr double kRelativeBound = 1e-12;

// The records an amplifier and cabinet view needs.
struct CabinetRecords
{
    double ampIn = 0.0, ampOut = 0.0, ampPrev = 0.0;
    std::vector<double> ir, hist;
    int32_t pos = 0, silentRun = 0;
    CabinetConvolver tail;

    AmpCabinet view(bool direct) { return { ampIn, ampOut, ampPrev, ir, hist, pos, silentRun, tail, direct }; }
};

struct SignalCase
{
    const char* name;
    double rate;
    double drive; // the amplifier's drive, 0..1
    std::function<double(int i, double fs)> signal;
    double seconds;
};

double chordAt(int i, double fs, double level)
{
    const double t = i / fs;
    const double notes[] = { 130.81, 164.81, 196.0, 246.94, 523.25 };
    double sum = 0.0;
    for (int k = 0; k < 5; ++k)
        sum += std::sin(kTwoPi * notes[k] * t + k) * std::exp(-1.5 * t * (k + 1));
    return level * sum;
}

std::vector<SignalCase> signalCases()
{
    std::vector<SignalCase> list;
    const auto impulse = [](int i, double) { return i == 0 ? 1.0 : 0.0; };
    const auto step = [](int i, double) { return i >= 50 ? 0.8 : 0.0; };
    const auto quiet = [](int i, double fs) { return chordAt(i, fs, 1e-4); };
    const auto loud = [](int i, double fs) { return chordAt(i, fs, 0.5); };
    // Notes struck one after another with silences between: the convolver
    // meets silent windows and starts again.
    const auto passage = [](int i, double fs) {
        const double t = i / fs;
        const double phrase = std::fmod(t, 0.3);
        return phrase < 0.2 ? chordAt(static_cast<int>(phrase * fs), fs, 0.4 + t) : 0.0;
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        list.push_back({ "Impulse", rate, 0.5, impulse, 0.1 });
        list.push_back({ "Step", rate, 0.5, step, 0.1 });
        for (const double drive : { 0.0, 0.5, 1.0 })
        {
            list.push_back({ "Quiet", rate, drive, quiet, 0.5 });
            list.push_back({ "Loud", rate, drive, loud, 0.5 });
        }
        list.push_back({ "Passage", rate, 0.8, passage, 1.0 });
    }
    return list;
}

std::string caseName(const SignalCase& c)
{
    char text[80];
    std::snprintf(text, sizeof text, "%s_%dHz_drive%d", c.name, static_cast<int>(c.rate),
                  static_cast<int>(std::lround(10 * c.drive)));
    return text;
}

class CabinetSum : public testing::TestWithParam<SignalCase>
{
};

TEST_P(CabinetSum, PartitionedStaysWithinTheBoundOfTheDirectSum)
{
    const SignalCase& c = GetParam();
    CabinetRecords records[2];
    for (int k = 0; k < 2; ++k)
    {
        AmpCabinet amp = records[k].view(k == 1);
        amp.prepare(c.rate);
        amp.setDrive(c.drive);
        amp.reset();
    }
    const int total = static_cast<int>(c.seconds * c.rate);
    double peak = 0.0, largest = 0.0, inputPeak = 0.0;
    for (int start = 0; start < total; start += kChunk)
    {
        const int n = std::min(kChunk, total - start);
        double x[2][kChunk];
        bool silent = true;
        for (int i = 0; i < n; ++i)
        {
            x[0][i] = x[1][i] = c.signal(start + i, c.rate);
            inputPeak = std::max(inputPeak, std::abs(x[0][i]));
            silent = silent && x[0][i] == 0.0;
        }
        for (int k = 0; k < 2; ++k)
            records[k].view(k == 1).process(x[k], n, silent);
        for (int i = 0; i < n; ++i)
        {
            peak = std::max(peak, std::abs(x[1][i]));
            largest = std::max(largest, std::abs(x[0][i] - x[1][i]));
        }
    }
    ASSERT_GT(peak, 1e-6 * inputPeak) << "the cabinet gave no output";
    EXPECT_LE(largest, kRelativeBound * peak) << "peak " << peak;
    std::printf("[ measured ] %s: largest difference %.3g, %.3g of the peak %.3g\n", caseName(c).c_str(), largest,
                largest / peak, peak);
}

INSTANTIATE_TEST_SUITE_P(Signals, CabinetSum, testing::ValuesIn(signalCases()),
                         [](const testing::TestParamInfo<SignalCase>& test) { return caseName(test.param); });

// The comparison sees a wrong tail: a response with one tap of the tail
// moved by a thousandth of the largest differs by far more than the bound.
TEST(CabinetSumBound, SeesAChangedTap)
{
    CabinetRecords records[2];
    for (int k = 0; k < 2; ++k)
    {
        AmpCabinet amp = records[k].view(k == 1);
        amp.prepare(48000.0);
        amp.setDrive(0.5);
    }
    double largestTap = 0.0;
    for (double h : records[0].ir)
        largestTap = std::max(largestTap, std::abs(h));
    records[0].ir[300] += 1e-3 * largestTap;
    records[0].tail.prepare(records[0].ir);
    double peak = 0.0, largest = 0.0;
    for (int start = 0; start < 4800; start += kChunk)
    {
        double x[2][kChunk];
        for (int i = 0; i < kChunk; ++i)
            x[0][i] = x[1][i] = chordAt(start + i, 48000.0, 0.5);
        for (int k = 0; k < 2; ++k)
            records[k].view(k == 1).process(x[k], kChunk, false);
        for (int i = 0; i < kChunk; ++i)
        {
            peak = std::max(peak, std::abs(x[1][i]));
            largest = std::max(largest, std::abs(x[0][i] - x[1][i]));
        }
    }
    EXPECT_GT(largest, 1e3 * kRelativeBound * peak);
}

// The engine's float output, the amplifier on, with the partitioned and the
// direct cabinet: a chord passage at each rate and several drives.
struct PassageCase
{
    double rate;
    float ampDrive;
    int model;
};

class CabinetOutput : public testing::TestWithParam<PassageCase>
{
};

TEST_P(CabinetOutput, FloatOutputStaysWithinTheBound)
{
    const PassageCase& c = GetParam();
    std::unique_ptr<Synth> synths[2] { std::make_unique<Synth>(), std::make_unique<Synth>() };
    synths[1]->exactCabinet = true;
    Params p;
    p.model = c.model;
    p.amp = 1.0f;
    p.ampDrive = c.ampDrive;
    p.drive = 0.3f;
    p.treble = 0.4f;
    for (auto& s : synths)
    {
        s->prepare(c.rate);
        s->setParams(p);
    }
    constexpr int kBlockHere = 128;
    float out[2][2][kBlockHere];
    double peak = 0.0, largest = 0.0;
    const int chords[3][4] = { { 48, 55, 60, 64 }, { 45, 52, 57, 72 }, { 41, 53, 60, 65 } };
    const long total = static_cast<long>(1.5 * c.rate);
    for (long done = 0; done < total; done += kBlockHere)
    {
        const double t = done / c.rate;
        const int chord = static_cast<int>(t / 0.5);
        const bool strikes = std::fmod(t, 0.5) < kBlockHere / c.rate;
        for (int s = 0; s < 2; ++s)
        {
            if (strikes && chord < 3)
                for (int k = 0; k < 4; ++k)
                    synths[s]->noteOn(chords[chord][k], 0.5f + 0.12f * float(k));
            synths[s]->render(out[s][0], out[s][1], kBlockHere);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlockHere; ++i)
            {
                peak = std::max(peak, double(std::abs(out[1][ch][i])));
                largest = std::max(largest, double(std::abs(out[0][ch][i] - out[1][ch][i])));
            }
    }
    ASSERT_GT(peak, 1e-3);
    EXPECT_LE(largest, kRelativeBound * peak) << "peak " << peak;
    std::printf("[ measured ] %d Hz drive %.1f: largest float difference %.3g (peak %.3g)\n",
                static_cast<int>(c.rate), double(c.ampDrive), largest, peak);
}

INSTANTIATE_TEST_SUITE_P(Passages, CabinetOutput,
                         testing::Values(PassageCase { 44100.0, 0.2f, 0 }, PassageCase { 48000.0, 0.5f, 2 },
                                         PassageCase { 48000.0, 1.0f, 1 }, PassageCase { 96000.0, 0.7f, 2 }),
                         [](const testing::TestParamInfo<PassageCase>& test) {
                             return std::to_string(static_cast<int>(test.param.rate)) + "Hz_drive"
                                    + std::to_string(static_cast<int>(10 * test.param.ampDrive)) + "_model"
                                    + std::to_string(test.param.model);
                         });

// Silence: after the input stops, the convolver comes to rest with every
// stored window +0 and gives +0, and a burst wakes it again.
TEST(CabinetConvolverRest, RestsAfterSilenceAndWakes)
{
    CabinetRecords r;
    AmpCabinet amp = r.view(false);
    amp.prepare(48000.0);
    amp.setDrive(0.5);
    EXPECT_TRUE(r.tail.rests());
    double x[kChunk];
    std::fill(x, x + kChunk, 0.3);
    amp.process(x, kChunk, false);
    EXPECT_FALSE(r.tail.rests());
    int silentChunks = 0;
    while (!amp.rests() && silentChunks < 1000)
    {
        std::fill(x, x + kChunk, 0.0);
        amp.process(x, kChunk, true);
        ++silentChunks;
    }
    EXPECT_TRUE(amp.rests());
    EXPECT_TRUE(r.tail.rests());
    // Resting needs the whole response to have passed: every window silent.
    EXPECT_GE(silentChunks * kChunk, static_cast<int>(r.ir.size()));
    for (double v : r.tail.windowsRe)
        EXPECT_EQ(v, 0.0);
    std::fill(x, x + kChunk, 0.3);
    amp.process(x, kChunk, false);
    EXPECT_FALSE(r.tail.rests());
    EXPECT_FALSE(amp.rests());
}

} // namespace
