// Engine benchmark: prints the real-time factor (seconds of audio per CPU
// second on one thread), the CPU cost per voice per output sample and, for
// block-based scenarios, the median and 99th-percentile time of a block.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/ombrel.h"

using namespace ombrel;

namespace
{

// Frames per render call in every scenario; the block(128) in print's label is fixed text and does
// not follow this value.
constexpr int kBlock = 128;

// Counts CPU time of the calling thread only, so time spent in other threads or while descheduled
// stays out of the real-time factor.
double threadSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

Params allEffects(int model)
{
    Params p;
    p.model = model;
    p.treble = 0.66f;
    p.amp = 1.0f;
    p.ampDrive = 0.5f;
    p.chorus = 0.6f;
    p.reverb = 0.4f;
    p.exciter = 0.5f;
    p.contourLo = 0.5f;
    p.contourHi = 0.5f;
    p.tremDepth = 0.5f;
    p.drive = 0.3f;
    return p;
}

// Sums active voices and active ghosts; run samples this once after each block, so a voice that
// stops mid-block counts for the whole block.
int activeVoices(const Synth& s)
{
    int n = 0;
    for (const auto& v : s.voices)
        n += v.active ? 1 : 0;
    for (const auto& g : s.ghosts)
        n += g.active ? 1 : 0;
    return n;
}

struct Result
{
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
    double voiceSamples = 0.0; // sum over output samples of the voices sounding
    std::vector<double> blockMicros;
};

// Renders `seconds` of audio in blocks; `events` runs before each block with the block's start sample.
template <typename Events>
Result run(Synth& synth, double fs, double seconds, Events&& events)
{
    Result r;
    // Truncates to whole samples; the last block may be short: 5 s at 44.1 kHz is 220500 samples,
    // 1722 full blocks and a final one of 84 frames.
    const long total = static_cast<long>(seconds * fs);
    std::vector<float> left(kBlock), right(kBlock);
    r.blockMicros.reserve(static_cast<size_t>(total / kBlock + 1));
    for (long done = 0; done < total; done += kBlock)
    {
        const int n = static_cast<int>(std::min<long>(kBlock, total - done));
        // Both clocks start before events, so the cost of noteOn calls falls into the block that
        // strikes them.
        const double c0 = threadSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        events(done);
        synth.render(left.data(), right.data(), n);
        const auto t1 = std::chrono::steady_clock::now();
        r.cpuSeconds += threadSeconds() - c0;
        r.blockMicros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        r.voiceSamples += double(activeVoices(synth)) * n;
    }
    r.audioSeconds = double(total) / fs;
    return r;
}

// Takes the element at index floor(q·(size−1)) after sorting a copy, without interpolating: with
// 1000 blocks q=0.99 gives index 989, and q=1.0 gives the maximum.
double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * double(v.size() - 1))];
}

void print(const char* name, double fs, const Result& r)
{
    // The clamp keeps the factor finite when the thread clock reports no elapsed time.
    const double rtf = r.audioSeconds / std::max(r.cpuSeconds, 1e-12);
    // Nanoseconds of CPU per voice per sample; zero when no voice sounded, as in the chain-only
    // scenario.
    const double perVoice = r.voiceSamples > 0 ? r.cpuSeconds / r.voiceSamples * 1e9 : 0.0;
    std::printf("%-42s %6.1f kHz  %8.1fx real time  %8.1f ns/voice/sample  block(128) median %7.1f us  p99 %7.1f us\n",
                name, fs / 1000.0, rtf, perVoice, percentile(r.blockMicros, 0.5), percentile(r.blockMicros, 0.99));
}

std::unique_ptr<Synth> makeSynth(double fs, const Params& p)
{
    auto s = std::make_unique<Synth>();
    s->params = p;
    s->prepare(fs);
    s->setParams(p);
    return s;
}

void chainOnly(double fs)
{
    auto s = makeSynth(fs, allEffects(2));
    s->idleShortcut = false; // no note sounds: the chain's per-sample work is what this measures
    print("(a) output chain, every effect on", fs, run(*s, fs, 10.0, [](long) {}));
}

void oneNote(double fs)
{
    auto s = makeSynth(fs, allEffects(2));
    bool struck = false;
    // The flag limits the strike to the first block; the note then rings for the rest of the 5 s.
    print("(b) one Korvo note", fs, run(*s, fs, 5.0, [&](long) {
              if (!struck)
                  s->noteOn(60, 0.8f);
              struck = true;
          }));
}

void densePassage(double fs)
{
    auto s = makeSynth(fs, allEffects(2));
    s->pedalDown = true;
    // At 48 kHz this is 12000 samples; a chord is struck in the first block starting at or after
    // next, e.g. 12032, and next advances by every rather than from that start, so lateness does
    // not accumulate.
    const long every = static_cast<long>(0.25 * fs);
    long next = 0;
    int chord = 0;
    print("(c) 8-note chords every 250 ms, pedal", fs, run(*s, fs, 20.0, [&](long start) {
              if (start < next)
                  return;
              next += every;
              // Roots step by 5 within 36..71 (36, 41, 46, …); the eight notes span 28 semitones,
              // so the highest key struck is 99.
              const int root = 36 + (chord * 5) % 36;
              for (int k = 0; k < 8; ++k)
                  s->noteOn(root + k * 4, 0.5f + 0.05f * float(k % 4));
              ++chord;
          }));
}

void worstCase(double fs)
{
    auto s = makeSynth(fs, allEffects(2));
    s->pedalDown = true;
    bool struck = false;
    print("(d) 128 keys + 32 ghosts, pedal, all fx", fs, run(*s, fs, 5.0, [&](long) {
              if (struck)
                  return;
              struck = true;
              // All 128 keys, then keys 40..71 again: 32 re-strikes, matching the label's 32
              // ghosts.
              for (int n = 0; n < 128; ++n)
                  s->noteOn(n, 0.9f);
              for (int n = 40; n < 72; ++n)
                  s->noteOn(n, 0.9f); // re-strikes: each rings on in a ghost
          }));
}

void calibration(double fs)
{
    auto s = makeSynth(fs, allEffects(2));
    // One Voice is reused for all 128 keys; each calibrate call is timed alone.
    Synth::Voice voice;
    std::vector<double> micros;
    for (int n = 0; n < 128; ++n)
    {
        const auto t0 = std::chrono::steady_clock::now();
        s->calibrate(n, voice);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("%-42s %6.1f kHz  median %8.1f us  max %8.1f us\n", "(e) calibrating one key", fs / 1000.0,
                percentile(micros, 0.5), percentile(micros, 1.0));

    // The block that strikes a 10-note chord right after a calibration input changed.
    std::vector<double> blocks;
    std::vector<float> l(kBlock), r(kBlock);
    for (int round = 0; round < 20; ++round)
    {
        Params p = s->params;
        // Alternates between 0.01 and 0.02, so every round's setParams receives a changed value;
        // the timing covers setParams, ten note-ons and one block.
        p.hammerStiffness = 0.01f * float(round % 2 + 1);
        const auto t0 = std::chrono::steady_clock::now();
        s->setParams(p);
        for (int k = 0; k < 10; ++k)
            s->noteOn(48 + 3 * k, 0.7f);
        s->render(l.data(), r.data(), kBlock);
        blocks.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        // Twenty untimed blocks follow before the next round.
        for (int i = 0; i < 20; ++i)
            s->render(l.data(), r.data(), kBlock);
    }
    // The budget is the block's duration: 128 frames at 48 kHz is 2666.7 µs.
    std::printf("%-42s %6.1f kHz  median %8.1f us  max %8.1f us  (block budget %.1f us)\n",
                "(e) block striking 10 fresh keys", fs / 1000.0, percentile(blocks, 0.5), percentile(blocks, 1.0), kBlock / fs * 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
    // Only the first argument is examined; --quick limits the run to 48 kHz.
    if (argc > 1 && std::string(argv[1]) == "--quick")
        rates = { 48000.0 };
    std::printf("Quillory engine benchmark (one thread, %s build of the voice lanes: %d voices side by side)\n",
                instructionSetName(instructionSet()), laneCount(instructionSet()));
    for (double fs : rates)
    {
        chainOnly(fs);
        oneNote(fs);
        densePassage(fs);
        worstCase(fs);
        calibration(fs);
    }
    return 0;
}
