// Renders a short demonstration through the engine into a 24-bit stereo WAV:
// chords and a melody on each of the three voicing models, with some effects.
#include <cstdio>
#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/ombrel.h"
#include "tools/WavWriter.h"

namespace
{

// One note of the phrase: start and length in seconds from the phrase start, a MIDI pitch and a
// velocity.
struct Note
{
    double start, length;
    int pitch;
    float velocity;
};

// A phrase of four chords under a melody, in seconds from the phrase start.
std::vector<Note> phrase()
{
    std::vector<Note> notes;
    const int chords[4][4] { { 48, 55, 60, 64 }, { 45, 52, 57, 60 }, { 41, 48, 53, 57 }, { 43, 50, 55, 59 } };
    // Chords fall every 1.5 s and last 1.4 s, their notes staggered by 10 ms with velocity rising
    // from 0.45 to 0.60. The last chord ends at 4.5 + 0.03 + 1.4 = 5.93 s.
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            notes.push_back({ c * 1.5 + 0.01 * k, 1.4, chords[c][k], 0.45f + 0.05f * float(k) });
    const int melody[] { 72, 71, 72, 76, 74, 72, 71, 69, 67, 69, 71, 74 };
    // Twelve melody notes every 0.5 s end at 5.5 + 0.45 = 5.95 s, leaving the rest of the 7.5 s
    // phrase for the sound to decay.
    for (int i = 0; i < 12; ++i)
        notes.push_back({ 0.5 * i, 0.45, melody[i], 0.55f + 0.04f * float(i % 4) });
    return notes;
}

} // namespace

int main(int argc, char** argv)
{
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(argc > 1 ? argv[1] : "quillory-demo.wav");
    constexpr double fs = 48000.0;
    constexpr double phraseSeconds = 7.5;
    constexpr int block = 256;

    auto synth = std::make_unique<ombrel::Synth>();
    synth->prepare(fs);

    ombrel::Params looks[3];
    looks[0].model = 0;
    looks[0].tremDepth = 0.4f;
    looks[0].reverb = 0.25f;
    looks[1].model = 1;
    looks[1].amp = 1.0f;
    looks[1].ampDrive = 0.4f;
    looks[1].drive = 0.2f;
    looks[2].model = 2;
    looks[2].chorus = 0.5f;
    looks[2].reverb = 0.3f;
    for (auto& p : looks)
        p.treble = 0.66f;

    const auto notes = phrase();
    // Room for three phrases: 3 * 7.5 * 48000 = 1,080,000 samples per channel.
    juce::AudioBuffer<float> audio(2, static_cast<int>(3 * phraseSeconds * fs));
    long pos = 0;
    for (int model = 0; model < 3; ++model)
    {
        const long phraseStart = pos;
        const long phraseEnd = phraseStart + static_cast<long>(phraseSeconds * fs);
        while (pos < phraseEnd)
        {
            synth->setParams(looks[model]);
            // Each phrase is 360,000 samples, so after 1,406 full blocks of 256 the last block is
            // 64 samples.
            const int n = static_cast<int>(std::min<long>(block, phraseEnd - pos));
            for (const Note& note : notes)
            {
                const long on = phraseStart + static_cast<long>(note.start * fs);
                const long off = phraseStart + static_cast<long>((note.start + note.length) * fs);
                // An event fires in the block whose half-open range holds its sample, before that
                // block renders. Its timing is therefore rounded earlier, to the block start, by
                // up to 255 samples.
                if (on >= pos && on < pos + n)
                    synth->noteOn(note.pitch, note.velocity);
                if (off >= pos && off < pos + n)
                    synth->noteOff(note.pitch);
            }
            synth->render(audio.getWritePointer(0, static_cast<int>(pos)), audio.getWritePointer(1, static_cast<int>(pos)), n);
            pos += n;
        }
    }

    juce::String error;
    const auto wav = StereoWavFile::create(out, fs, error);
    // The checks short-circuit, so error holds the message of whichever step failed.
    if (wav == nullptr || !wav->write(audio, audio.getNumSamples(), error) || !wav->commit(error))
    {
        std::fprintf(stderr, "quillory-demo: %s\n", error.toRawUTF8());
        return 1;
    }
    std::printf("Wrote %.1f s of audio to %s\n", audio.getNumSamples() / fs, out.getFullPathName().toRawUTF8());
    return 0;
}
