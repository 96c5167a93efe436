// Processor benchmark: MarloAudioProcessor::processBlock at block sizes 32,
// 128 and 512 in the dense scenario (8-note chords every 250 ms with the pedal
// held and every effect on, 20 s at 48 kHz), MIDI included. Prints the
// real-time factor (seconds of audio per CPU second) and block times. Then the
// idle cost: CPU time per second of audio with no note sounding, with the
// default parameters and with every effect on, fresh and after a chord has
// rung out. --idle prints the idle lines only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "processor/MarloAudioProcessor.h"

namespace
{

constexpr double kRate = 48000.0;
constexpr double kSeconds = 20.0;

double threadSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

void set(MarloAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

void allEffects(MarloAudioProcessor& p)
{
    p.loadFactoryProgram(2);
    set(p, "amp", 1.0f);
    set(p, "ampDrive", 5.0f);
    set(p, "chorus", 0.6f);
    set(p, "reverb", 0.4f);
    set(p, "exciter", 0.5f);
    set(p, "contourLo", 0.5f);
    set(p, "contourHi", 0.5f);
    set(p, "tremDepth", 0.5f);
    set(p, "drive", 0.3f);
}

void dense(int blockSize)
{
    auto p = std::make_unique<MarloAudioProcessor>();
    allEffects(*p);
    p->setRateAndBufferSizeDetails(kRate, blockSize);
    p->prepareToPlay(kRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);
    const long total = static_cast<long>(kSeconds * kRate);
    const long every = static_cast<long>(0.25 * kRate);
    long nextChord = 0;
    int chord = 0;
    std::vector<double> micros;
    double cpu = 0.0;

    for (long done = 0; done < total; done += blockSize)
    {
        midi.clear();
        if (done == 0)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
        while (nextChord < done + blockSize)
        {
            const int root = 36 + (chord * 5) % 36;
            for (int k = 0; k < 8; ++k)
                midi.addEvent(juce::MidiMessage::noteOn(1, root + k * 4, static_cast<juce::uint8>(64 + 6 * (k % 4))),
                              static_cast<int>(nextChord - done));
            nextChord += every;
            ++chord;
        }
        const double c0 = threadSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        p->processBlock(buffer, midi);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        cpu += threadSeconds() - c0;
    }
    std::printf("dense, block %4d: %7.1fx real time  %6.1f ns/sample  block median %7.1f us  p99 %7.1f us  (budget %7.1f us)\n",
                blockSize, kSeconds / cpu, cpu / static_cast<double>(total) * 1e9, percentile(micros, 0.5),
                percentile(micros, 0.99), blockSize / kRate * 1e6);
}

// No note sounding: what the instrument costs while it waits to be played,
// freshly prepared, or after a chord that has rung out (afterPlaying: 30 s
// after the chord, unmeasured).
void idle(bool effects, bool afterPlaying)
{
    constexpr int blockSize = 128;
    auto p = std::make_unique<MarloAudioProcessor>();
    if (effects)
        allEffects(*p);
    p->setRateAndBufferSizeDetails(kRate, blockSize);
    p->prepareToPlay(kRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    if (afterPlaying)
    {
        const long ringOut = static_cast<long>(30.0 * kRate);
        for (long done = 0; done < ringOut; done += blockSize)
        {
            midi.clear();
            for (int k = 0; k < 4; ++k)
            {
                if (done == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 48 + 7 * k, static_cast<juce::uint8>(100)), 0);
                if (done == blockSize * 100)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 48 + 7 * k), 0);
            }
            p->processBlock(buffer, midi);
        }
        midi.clear();
    }
    const long total = static_cast<long>(kSeconds * kRate);
    // One reading around all blocks: reading the thread's CPU clock is a
    // system call that costs more than an idle block.
    const double c0 = threadSeconds();
    for (long done = 0; done < total; done += blockSize)
        p->processBlock(buffer, midi);
    const double cpu = threadSeconds() - c0;
    std::printf("idle, block %4d, %s, %s: %7.3f ms CPU per second of audio\n", blockSize,
                effects ? "every effect on  " : "default parameters", afterPlaying ? "after a chord" : "fresh        ",
                cpu / kSeconds * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const bool idleOnly = argc > 1 && std::strcmp(argv[1], "--idle") == 0;
    std::printf("Quillory processor benchmark (processBlock, one thread, 48 kHz)\n");
    if (!idleOnly)
        for (int blockSize : { 32, 128, 512 })
            dense(blockSize);
    for (const bool afterPlaying : { false, true })
    {
        idle(false, afterPlaying);
        idle(true, afterPlaying);
    }
    return 0;
}
