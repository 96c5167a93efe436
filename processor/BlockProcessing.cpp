#include <algorithm>

#include "processor/MarloAudioProcessor.h"
#include "processor/MidiBufferAppend.h"
#include "processor/MidiDecoding.h"

namespace
{

// Room for the keyboard messages of a block and the on-screen notes of half
// a second (the keyboard state forgets older ones), nine bytes each.
constexpr int kKeyboardEventsReserved = 4096;
constexpr int kStoredNoteBytes = 9;

} // namespace

void MarloAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    synth.prepare(sampleRate);
    loadMeasurer.reset(sampleRate, samplesPerBlock);
    keyboardEvents.ensureSize(kKeyboardEventsReserved * kStoredNoteBytes);
}

void MarloAudioProcessor::setKeyTuning(const std::array<ombrel::KeyTuning, 3>& tables)
{
    keyTuning = tables; // only the message thread touches keyTuning
    const juce::SpinLock::ScopedLockType lock(tuningLock);
    pendingKeyTuning = keyTuning;
    tuningPending = true;
}

void MarloAudioProcessor::takeKeyTuningHandOver()
{
    // One try only: the audio thread never waits; a busy lock defers the
    // tables to a later block.
    const juce::SpinLock::ScopedTryLockType lock(tuningLock);
    if (!lock.isLocked() || !tuningPending)
        return;
    std::copy(pendingKeyTuning.begin(), pendingKeyTuning.end(), synth.liveTuning);
    ++synth.tuningVersion;
    tuningPending = false;
}

ombrel::Params MarloAudioProcessor::parameterSnapshot() const
{
    auto value = [this](const char* id) { return apvts.getRawParameterValue(id)->load(); };
    auto index = [&value](const char* id) { return static_cast<int32_t>(value(id)); };

    ombrel::Params p; // attackLines keeps its default: no parameter sets it
    p.velocityCurve = value("velocityCurve");
    p.model = index("model");
    p.hammerStiffness = value("hammerStiffness");
    p.hammerForce = value("hammerForce");
    p.barkOnset = value("barkOnset");
    p.attackSoftness = value("attackSoftness");
    p.hammerTick = value("hammerTick");
    p.hammerNoise = value("hammerNoise");
    p.releaseNoise = value("releaseNoise");
    p.tineLevel = value("tineLevel");
    p.tineDecay = value("tineDecay");
    p.strikeLevel = value("strikeLevel");
    p.strikeDecay = value("strikeDecay");
    p.toneBarLevel = value("toneBarLevel");
    p.toneBarDecay = value("toneBarDecay");
    p.release = value("release");
    p.pickupSymmetry = value("pickupSymmetry");
    p.pickupDistance = value("pickupDistance");
    p.harpTone = value("harpTone");
    p.korvoNormal = value("korvoNormal");
    p.korvoOvertone = value("korvoOvertone");
    p.bassBoost = value("bassBoost");
    p.treble = value("treble");
    p.exciter = value("exciter");
    p.exciterTune = value("exciterTune");
    p.contourLo = value("contourLo");
    p.contourHi = value("contourHi");
    p.chorus = value("chorus");
    p.drive = value("drive");
    p.amp = value("amp");
    p.ampDrive = value("ampDrive") * 0.1f;
    p.tremRate = value("tremRate");
    p.tremDepth = value("tremDepth");
    p.tremMode = index("tremMode");
    p.tremShape = index("tremShape");
    p.reverb = value("reverb");
    p.reverbDecay = value("reverbDecay");
    p.volume = value("volume");
    return p;
}

void MarloAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const juce::AudioProcessLoadMeasurer::ScopedTimer timer(loadMeasurer, n);

    takeKeyTuningHandOver();

    // The keyboard state sees the messages it reads, copied without building
    // message objects (a SysEx would be copied to the heap), and adds the
    // on-screen notes to that copy, sized in prepareToPlay, rather than to the
    // host's buffer, which may have no room.
    keyboardEvents.clear();
    {
        MidiBufferAppender append(keyboardEvents);
        for (const auto event : midi)
            if (changesKeyboardState(event.data, event.numBytes))
                append.add(event.data, event.numBytes, event.samplePosition);
    }
    keyboardState.processNextMidiBuffer(keyboardEvents, 0, n, true);

    const ombrel::Params params = parameterSnapshot();
    synth.setParams(params);

    if (buffer.getNumChannels() < 1)
        return;
    float* const left = buffer.getWritePointer(0);
    float* const right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : left;

    int done = 0;
    auto play = [&](const juce::MidiMessageMetadata& event) {
        const int q = std::clamp(event.samplePosition, done, n); // done <= n throughout
        synth.render(left + done, right + done, q - done);
        done = q;

        const MidiAction action = decodeMidi(event.data, event.numBytes);
        switch (action.kind)
        {
        case MidiAction::noteOn:
            synth.noteOn(action.note, curvedVelocity(action.velocityByte, params.velocityCurve));
            break;
        case MidiAction::noteOff:
            synth.noteOff(action.note);
            break;
        case MidiAction::pedal:
            synth.pedalDown = action.down;
            break;
        case MidiAction::allNotesOff:
            synth.allNotesOff();
            break;
        case MidiAction::none:
            break;
        }
    };

    // The host's events in order, with the on-screen notes where a merge into
    // the host's buffer would have put them: after every event at or before
    // their position. The copy holds the keyboard messages in the host's
    // order and each on-screen note after all copies at its position, so
    // those before a host event are exactly the copy's entries earlier than it.
    auto onScreen = keyboardEvents.cbegin();
    const auto onScreenEnd = keyboardEvents.cend();
    for (const auto event : midi)
    {
        for (; onScreen != onScreenEnd && (*onScreen).samplePosition < event.samplePosition; ++onScreen)
            play(*onScreen);
        play(event);
        if (changesKeyboardState(event.data, event.numBytes))
            ++onScreen; // the copy of this event
    }
    for (; onScreen != onScreenEnd; ++onScreen)
        play(*onScreen);
    synth.render(left + done, right + done, n - done);
}
