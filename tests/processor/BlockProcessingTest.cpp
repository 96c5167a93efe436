/*
 * Tests that drive a prepared processor one 512-sample stereo block at a time and inspect the
 * engine through ProcessorTestAccess. Each block snapshots the parameters into the synth's params
 * with their conversions, then applies MIDI at its sample positions, with events past the block
 * end applied after it. Further tests check which messages act on keys and the pedal, that
 * on-screen keyboard notes land where the framework's merge would put them, that extra output
 * channels are untouched and that preparing again clears the load measurer.
 */
#include <cmath>
#include <cstring>

#include "ProcessorTestSupport.h"

namespace
{

class BlockProcessing : public ::testing::Test
{
protected:
    // Samples per block, also the block size the processor is prepared for.
    static constexpr int kBlock = 512;

    std::unique_ptr<MarloAudioProcessor> processor = makePreparedProcessor(kBlock);
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;

    void runBlock()
    {
        processor->processBlock(buffer, midi);
        // Cleared so a block's events are not replayed in the next; tests that must inspect the
        // host buffer afterwards call processBlock directly.
        midi.clear();
    }

    ombrel::Synth& synth() { return ProcessorTestAccess::synth(*processor); }
};

TEST_F(BlockProcessing, SnapshotTakesEveryParameterWithItsConversion)
{
    // Pairs a parameter id with the Params member it should land in, through a pointer to member,
    // so one loop covers every float parameter.
    struct FloatField
    {
        const char* id;
        float ombrel::Params::*field;
    };
    const FloatField floats[] {
        { "velocityCurve", &ombrel::Params::velocityCurve }, { "hammerStiffness", &ombrel::Params::hammerStiffness },
        { "hammerForce", &ombrel::Params::hammerForce }, { "barkOnset", &ombrel::Params::barkOnset },
        { "attackSoftness", &ombrel::Params::attackSoftness }, { "hammerTick", &ombrel::Params::hammerTick },
        { "hammerNoise", &ombrel::Params::hammerNoise }, { "releaseNoise", &ombrel::Params::releaseNoise },
        { "tineLevel", &ombrel::Params::tineLevel }, { "tineDecay", &ombrel::Params::tineDecay },
        { "strikeLevel", &ombrel::Params::strikeLevel }, { "strikeDecay", &ombrel::Params::strikeDecay },
        { "toneBarLevel", &ombrel::Params::toneBarLevel }, { "toneBarDecay", &ombrel::Params::toneBarDecay },
        { "release", &ombrel::Params::release }, { "pickupSymmetry", &ombrel::Params::pickupSymmetry },
        { "pickupDistance", &ombrel::Params::pickupDistance }, { "harpTone", &ombrel::Params::harpTone },
        { "korvoNormal", &ombrel::Params::korvoNormal }, { "korvoOvertone", &ombrel::Params::korvoOvertone },
        { "bassBoost", &ombrel::Params::bassBoost }, { "treble", &ombrel::Params::treble },
        { "exciter", &ombrel::Params::exciter }, { "exciterTune", &ombrel::Params::exciterTune },
        { "contourLo", &ombrel::Params::contourLo }, { "contourHi", &ombrel::Params::contourHi },
        { "chorus", &ombrel::Params::chorus }, { "drive", &ombrel::Params::drive },
        { "tremRate", &ombrel::Params::tremRate }, { "tremDepth", &ombrel::Params::tremDepth },
        { "reverb", &ombrel::Params::reverb }, { "reverbDecay", &ombrel::Params::reverbDecay },
        { "volume", &ombrel::Params::volume },
    };
    // A distinct in-range value for each parameter.
    int i = 0;
    for (const auto& f : floats)
    {
        auto* parameter = processor->apvts.getParameter(f.id);
        // Normalised values 0.1, 0.125, and so on: the 33rd entry gets 0.1 + 0.025 * 32 = 0.9, so
        // all stay in range and differ, and a swapped field would show.
        parameter->setValueNotifyingHost(0.1f + 0.025f * static_cast<float>(i++));
    }
    // Choice and integer parameters are set by plain value through their own conversion.
    setPlainValue(*processor, "model", 2);
    setPlainValue(*processor, "amp", 1);
    setPlainValue(*processor, "ampDrive", 7.5f);
    setPlainValue(*processor, "tremMode", 1);
    setPlainValue(*processor, "tremShape", 2);

    // The snapshot is taken inside processBlock, so params only reflect the values after one
    // block.
    runBlock();

    const ombrel::Params& p = synth().params;
    for (const auto& f : floats)
        EXPECT_EQ(p.*f.field, plainValue(*processor, f.id)) << f.id;
    EXPECT_EQ(p.model, 2);
    EXPECT_EQ(p.amp, 1.0f);
    // ampDrive is scaled by 0.1 on the way in: a plain 7.5 becomes 0.75.
    EXPECT_EQ(p.ampDrive, plainValue(*processor, "ampDrive") * 0.1f);
    EXPECT_NEAR(p.ampDrive, 0.75f, 1e-6f);
    EXPECT_EQ(p.tremMode, 1);
    EXPECT_EQ(p.tremShape, 2);
    // Expected at 1.0 although no parameter of that name is set above.
    EXPECT_EQ(p.attackLines, 1.0f);
}

TEST_F(BlockProcessing, SilenceBeforeANoteAndSoundAfterIt)
{
    // Note at sample 200, so samples 0 to 199 must stay exactly zero and sound must start there.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 200);
    processor->processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* samples = buffer.getReadPointer(ch);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(samples[i], 0.0f) << "channel " << ch << " sample " << i;
        EXPECT_GT(buffer.getMagnitude(ch, 200, kBlock - 200), 0.0f);
    }
    EXPECT_TRUE(synth().voices[60].keyDown);
}

TEST_F(BlockProcessing, EventAtOrAfterTheBlockEndComesAfterTheWholeBlock)
{
    // Position 612 lies past the 512-sample block; the note is applied only after the block is
    // rendered, so the whole block is silent yet the voice is already active afterwards.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), kBlock + 100);
    processor->processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 0, kBlock), 0.0f);
    EXPECT_EQ(buffer.getMagnitude(1, 0, kBlock), 0.0f);
    EXPECT_TRUE(synth().voices[60].keyDown);
    EXPECT_TRUE(synth().voices[60].active);
}

TEST_F(BlockProcessing, NotesOnAnyChannelAndVelocityZeroReleases)
{
    // Channels 10 and 3: notes are taken on any channel.
    midi.addEvent(juce::MidiMessage::noteOn(10, 48, static_cast<juce::uint8>(90)), 0);
    midi.addEvent(juce::MidiMessage::noteOn(3, 50, static_cast<juce::uint8>(90)), 10);
    // A note-on with velocity 0 acts as a note-off for key 50, which keeps sounding while its
    // damper falls.
    midi.addEvent(juce::MidiMessage::noteOn(3, 50, static_cast<juce::uint8>(0)), 20);
    runBlock();
    EXPECT_TRUE(synth().voices[48].keyDown);
    EXPECT_TRUE(synth().voices[48].active);
    EXPECT_FALSE(synth().voices[50].keyDown);
    EXPECT_TRUE(synth().voices[50].active); // still sounding, damper falling
}

TEST_F(BlockProcessing, PedalAndAllNotesOff)
{
    // Controller 64 at 64 counts as pedal down, 63 as up, so the two blocks bracket the threshold.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 64), 0);
    runBlock();
    EXPECT_TRUE(synth().pedalDown);

    midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 63), 0);
    runBlock();
    EXPECT_FALSE(synth().pedalDown);

    // Controllers 120 and 123 both lift the pedal and release all keys without silencing voices.
    for (int controller : { 120, 123 })
    {
        // Pedal pressed first so the check shows the controller also lifts it.
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
        midi.addEvent(juce::MidiMessage::noteOn(7, 40, static_cast<juce::uint8>(100)), 1);
        midi.addEvent(juce::MidiMessage::noteOn(2, 70, static_cast<juce::uint8>(100)), 2);
        // Sent on channel 9 while the notes came on 7 and 2, so it acts whatever the channel.
        midi.addEvent(juce::MidiMessage::controllerEvent(9, controller, 0), 3);
        runBlock();
        EXPECT_FALSE(synth().pedalDown) << controller;
        EXPECT_FALSE(synth().voices[40].keyDown) << controller;
        EXPECT_FALSE(synth().voices[70].keyDown) << controller;
        EXPECT_TRUE(synth().voices[70].active) << controller; // nothing is silenced at once
    }
}

TEST_F(BlockProcessing, OtherMessagesChangeNothing)
{
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    runBlock();
    // Modulation, channel volume, program change, pitch wheel and channel pressure: none may
    // release key 60 or press the pedal.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 0), 1);
    midi.addEvent(juce::MidiMessage::programChange(1, 5), 2);
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 0), 3);
    midi.addEvent(juce::MidiMessage::channelPressureChange(1, 100), 4);
    runBlock();
    EXPECT_TRUE(synth().voices[60].keyDown);
    EXPECT_FALSE(synth().pedalDown);
}

TEST_F(BlockProcessing, VelocityCurveOfTheBlockShapesTheStrike)
{
    // The strike stores the curved velocity it was given.
    const struct
    {
        float curve;
        double expected;
    } cases[] { { 0.0f, 64.0 / 127.0 }, { 1.0f, std::pow(64.0 / 127.0, 2.0) }, { -1.0f, std::sqrt(64.0 / 127.0) } };
    for (const auto& c : cases)
    {
        setPlainValue(*processor, "velocityCurve", c.curve);
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(64)), 0);
        runBlock();
        EXPECT_NEAR(synth().voices[60].velocity, c.expected, 1e-6) << c.curve;
    }
}

TEST_F(BlockProcessing, OnScreenKeysArePlayedAndMidiNotesShowOnThem)
{
    // The on-screen key goes in through keyboardState, not through the host buffer.
    processor->keyboardState.noteOn(1, 64, 0.8f);
    midi.addEvent(juce::MidiMessage::noteOn(2, 67, static_cast<juce::uint8>(100)), 5);
    processor->processBlock(buffer, midi);
    EXPECT_TRUE(synth().voices[64].keyDown);
    // The host's note on channel 2 is also shown on the on-screen keyboard.
    EXPECT_TRUE(processor->keyboardState.isNoteOn(2, 67));
    // The host's buffer is left as it came: the on-screen key went into a buffer of the processor's own.
    ASSERT_EQ(midi.getNumEvents(), 1);
    EXPECT_EQ((*midi.begin()).samplePosition, 5);
}

// On-screen notes reach the engine exactly where the framework's merge into
// the host's buffer would put them: after every host event at or before their
// position, with SysEx, equal positions and events past the block around them.
// One on-screen note per block, so that its position is 0 whatever the clock.
TEST_F(BlockProcessing, OnScreenNotesPlayWhereTheFrameworksMergePutsThem)
{
    // A second processor gets the host events with the on-screen note merged in, and its output
    // must match bit for bit.
    auto reference = makePreparedProcessor(kBlock);
    juce::AudioBuffer<float> referenceBuffer(2, kBlock);
    // Fixed seed, so every run draws the same 300 blocks.
    juce::Random random(99);
    const juce::uint8 sysex[] { 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    for (int b = 0; b < 300; ++b)
    {
        juce::MidiBuffer hostEvents;
        for (int e = random.nextInt(6); --e >= 0;)
        {
            // A third of the events land at 0 to share the on-screen note's position; the rest
            // range up to kBlock + 7, some past the block end.
            const int at = random.nextInt(3) == 0 ? 0 : random.nextInt(kBlock + 8);
            const int note = 55 + random.nextInt(12);
            switch (random.nextInt(5))
            {
            case 0: hostEvents.addEvent(juce::MidiMessage::createSysExMessage(sysex, sizeof(sysex)), at); break;
            case 1: hostEvents.addEvent(juce::MidiMessage::noteOff(1 + random.nextInt(16), note), at); break;
            case 2: hostEvents.addEvent(juce::MidiMessage::controllerEvent(1, 64, random.nextInt(128)), at); break;
            default: hostEvents.addEvent(juce::MidiMessage::noteOn(1 + random.nextInt(16), note, static_cast<juce::uint8>(1 + random.nextInt(127))), at); break;
            }
        }
        // Copied before the on-screen note is added; the processor under test gets only
        // hostEvents.
        juce::MidiBuffer merged(hostEvents);
        // An on-screen note on every third block only, one per block.
        if (b % 3 == 0)
        {
            const int note = 55 + random.nextInt(12);
            const float velocity = random.nextFloat();
            // The keyboard state passes on a note-off only for a key it shows down.
            const bool on = random.nextBool() || !processor->keyboardState.isNoteOn(1, note);
            if (on)
                processor->keyboardState.noteOn(1, note, velocity);
            else
                processor->keyboardState.noteOff(1, note, velocity);
            // addEvent places it after the host events already at position 0, as the framework's
            // merge does.
            merged.addEvent(on ? juce::MidiMessage::noteOn(1, note, velocity) : juce::MidiMessage::noteOff(1, note, velocity), 0);
        }
        processor->processBlock(buffer, hostEvents);
        reference->processBlock(referenceBuffer, merged);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(std::memcmp(buffer.getReadPointer(c), referenceBuffer.getReadPointer(c), sizeof(float) * kBlock), 0)
                << "block " << b << " channel " << c;
    }
}

TEST_F(BlockProcessing, FurtherChannelsAreLeftAlone)
{
    // A third channel prefilled with 0.25 that the two-channel synth must not write to.
    juce::AudioBuffer<float> wide(3, kBlock);
    wide.clear();
    juce::FloatVectorOperations::fill(wide.getWritePointer(2), 0.25f, kBlock);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    processor->processBlock(wide, midi);
    // Magnitude and minimum both at 0.25 together show every sample of the channel kept its value.
    EXPECT_EQ(wide.getMagnitude(2, 0, kBlock), 0.25f);
    EXPECT_EQ(juce::FloatVectorOperations::findMinimum(wide.getReadPointer(2), kBlock), 0.25f);
    EXPECT_GT(wide.getMagnitude(0, 0, kBlock), 0.0f);
}

TEST_F(BlockProcessing, PrepareResetsTheLoadMeasurer)
{
    // 1000 for a 512-sample block counts as an overrun and raises the load.
    processor->loadMeasurer.registerRenderTime(1000.0, kBlock); // far over the block's real time
    EXPECT_GT(processor->loadMeasurer.getLoadAsProportion(), 0.0);
    EXPECT_GT(processor->loadMeasurer.getXRunCount(), 0);
    // Preparing again must bring both the load and the overrun count back to zero.
    processor->prepareToPlay(48000.0, kBlock);
    EXPECT_EQ(processor->loadMeasurer.getLoadAsProportion(), 0.0);
    EXPECT_EQ(processor->loadMeasurer.getXRunCount(), 0);
}

} // namespace
