/*
 * Drives the engine through a long seeded random session at two rates. It checks that every
 * rendered sample is finite and that no 50-block stretch peaks above a gain bound derived from the
 * silence threshold. Each 512-sample block is cut at random positions. The span before each event
 * is rendered first, so note ons, note offs, pedal toggles and all-notes-off land mid-block. The
 * fixed seed replays the same session on every run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/ombrel.h"

using namespace ombrel;

namespace
{

// A snapshot with every field drawn from its parameter's range.
Params randomParams(std::mt19937& rng)
{
    // Uniform float in [lo, hi).
    auto in = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // Uniform index 0 to count−1; pick(2) is a coin flip.
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng); };
    Params p;
    p.velocityCurve = in(-1, 1);
    p.model = pick(3);
    p.hammerStiffness = in(-1, 1);
    p.hammerForce = in(-1, 1);
    p.barkOnset = in(-1, 1);
    p.attackSoftness = in(-1, 1);
    p.hammerTick = in(0, 1);
    p.hammerNoise = in(0, 1);
    p.releaseNoise = in(0, 1);
    p.tineLevel = in(-1, 1);
    p.tineDecay = in(-1, 1);
    p.strikeLevel = in(-1, 1);
    p.strikeDecay = in(-1, 1);
    p.toneBarLevel = in(-1, 1);
    p.toneBarDecay = in(-1, 1);
    p.release = in(-1, 1);
    p.pickupSymmetry = in(-1, 1);
    p.pickupDistance = in(-1, 1);
    p.harpTone = in(-1, 1);
    p.korvoNormal = in(0, 1);
    p.korvoOvertone = in(0, 1);
    p.bassBoost = in(0, 1);
    p.treble = in(-1, 1);
    // Half the time the effect gets exactly zero, so runs with the effect off are covered as well
    // as levels inside its range.
    p.exciter = pick(2) ? in(0, 1) : 0.0f;
    p.exciterTune = in(0, 1);
    p.contourLo = pick(2) ? in(0, 1) : 0.0f;
    p.contourHi = pick(2) ? in(0, 1) : 0.0f;
    p.chorus = pick(2) ? in(0, 1) : 0.0f;
    p.drive = in(0, 1);
    p.amp = float(pick(2));
    p.ampDrive = in(0, 1);
    p.tremRate = in(0.5f, 12);
    p.tremDepth = in(0, 1);
    p.tremMode = pick(2);
    p.tremShape = pick(3);
    p.reverb = pick(2) ? in(0, 1) : 0.0f;
    p.reverbDecay = in(0, 1);
    p.volume = in(0, 1);
    return p;
}

} // namespace

TEST(RandomPlay, LongRandomSessionStaysFiniteAndBounded)
{
    for (double fs : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(fs);
        // Seeded anew for each rate, so both rates draw the same session.
        std::mt19937 rng(1234);
        auto synth = std::make_unique<Synth>();
        synth->prepare(fs);
        std::vector<float> left(512), right(512);
        float peak = 0.0f, segmentPeak = 0.0f;
        // The largest gain the chain can apply after the voices' saturating
        // drive, as the silence threshold sees it; the bass shelf adds up to 12 dB.
        auto reach = [&] { return 4.0 * std::ldexp(1.0, -26) / synth->silenceThr; };
        // About 20 seconds of blocks; each block has a few events at random positions.
        const int blocks = static_cast<int>(20.0 * fs / 512.0);
        // At 44.1 kHz this is 20 × 44100 / 512 = 1722 blocks after truncation.
        for (int b = 0; b < blocks; ++b)
        {
            // Every 50 blocks the finished segment is checked and a new random snapshot is
            // applied.
            if (b % 50 == 0)
            {
                if (b > 0)
                {
                    // reach() reads silenceThr before setParams replaces the snapshot, so the
                    // bound belongs to the parameters that played the segment.
                    ASSERT_LE(segmentPeak, reach()) << "block " << b;
                }
                segmentPeak = 0.0f;
                synth->setParams(randomParams(rng));
            }
            else
                synth->setParams(synth->params);
            int done = 0;
            const int events = std::uniform_int_distribution<int>(0, 4)(rng);
            for (int e = 0; e < events; ++e)
            {
                // Drawn from done to 511, so positions never go backwards and a zero-length render
                // can occur when two events share a sample.
                const int at = std::uniform_int_distribution<int>(done, 511)(rng);
                synth->render(left.data() + done, right.data() + done, at - done);
                done = at;
                const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
                const int note = std::uniform_int_distribution<int>(0, 127)(rng);
                // Event mix: 55% note on, 35% note off, 7% pedal toggle, 3% all notes off. Note
                // numbers cover the full 0–127 range.
                if (kind < 55)
                    synth->noteOn(note, std::uniform_real_distribution<float>(0.0f, 1.0f)(rng));
                else if (kind < 90)
                    synth->noteOff(note);
                else if (kind < 97)
                    synth->pedalDown = !synth->pedalDown;
                else
                    synth->allNotesOff();
            }
            // Renders the rest of the block after the last event.
            synth->render(left.data() + done, right.data() + done, 512 - done);
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "block " << b << " sample " << i;
                segmentPeak = std::max({ segmentPeak, std::abs(left[i]), std::abs(right[i]) });
                peak = std::max(peak, segmentPeak);
            }
        }
        // The run must have made sound; otherwise the bounds above would hold trivially.
        EXPECT_GT(peak, 0.0f);
    }
}
