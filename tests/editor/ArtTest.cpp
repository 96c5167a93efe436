// The embedded pictures and layouts, decoded the way the play view decodes
// them, describe one and the same keyboard and knob panel.
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"
#include "tests/support/ScratchFolder.h"

namespace
{

// Sizes shared by the pictures and both layouts: the key band is a bandHeight-tall slice of the
// width-wide picture starting at row bandY, and the sprite stacks one band per state, so its
// height is 16 * 206 = 3296.
constexpr int width = 3200, height = 1800, bandY = 1000, bandHeight = 206, states = 16;
// The knob sheet holds knobs cells across and frames cells down, each cell by cell pixels, so
// knobs.png must be 8 * 90 = 720 wide and 101 * 90 = 9090 tall.
constexpr int cell = 90, frames = 101, knobs = 8;

// Strip edges in x, rising from 0 to the picture width; strip s covers boundaries[s] up to but not
// including boundaries[s + 1]. The layout's "strips" must repeat these edges pair by pair.
const std::vector<int> boundaries {
    0, 389, 439, 505, 570, 631, 670, 739, 803, 841, 907, 972, 1035, 1071, 1072, 1141, 1207, 1209, 1241,
    1243, 1309, 1375, 1440, 1443, 1468, 1476, 1540, 1546, 1608, 1618, 1639, 1647, 1710, 1712, 1776, 1777,
    1842, 1845, 1874, 1877, 1944, 2013, 2016, 2049, 2113, 2178, 2244, 2281, 2347, 2415, 2453, 2515, 2580,
    2646, 2685, 2749, 2817, 3200
};
// One strip fewer than edges: 58 edges give 57 strips.
const int stripCount = int(boundaries.size()) - 1;

// First and last strip of each note from 28 upward.
const std::vector<std::pair<int, int>> runs {
    { 0, 1 }, { 1, 2 }, { 2, 2 }, { 2, 3 }, { 3, 3 }, { 3, 4 }, { 4, 4 }, { 4, 5 }, { 5, 6 }, { 6, 6 },
    { 6, 7 }, { 7, 7 }, { 7, 8 }, { 8, 9 }, { 9, 9 }, { 9, 10 }, { 10, 10 }, { 10, 11 }, { 11, 11 }, { 11, 12 },
    { 12, 14 }, { 14, 14 }, { 14, 15 }, { 15, 15 }, { 15, 17 }, { 17, 19 }, { 19, 19 }, { 19, 20 }, { 20, 20 }, { 20, 21 },
    { 21, 21 }, { 21, 23 }, { 23, 25 }, { 25, 25 }, { 25, 27 }, { 27, 27 }, { 27, 29 }, { 29, 31 }, { 31, 31 }, { 31, 33 },
    { 33, 33 }, { 33, 35 }, { 35, 35 }, { 35, 37 }, { 37, 39 }, { 39, 39 }, { 39, 40 }, { 40, 40 }, { 40, 42 }, { 42, 43 },
    { 43, 43 }, { 43, 44 }, { 44, 44 }, { 44, 45 }, { 45, 45 }, { 45, 46 }, { 46, 47 }, { 47, 47 }, { 47, 48 }, { 48, 48 },
    { 48, 49 }, { 49, 50 }, { 50, 50 }, { 50, 51 }, { 51, 51 }, { 51, 52 }, { 52, 52 }, { 52, 53 }, { 53, 54 }, { 54, 54 },
    { 54, 55 }, { 55, 55 }, { 55, 56 }
};

// Pitch classes 1, 3, 6, 8 and 10 are the black keys of a twelve-note octave; notes here are never
// negative, so % gives 0..11.
bool isBlack(int note)
{
    const int pc = note % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// The sprite-state bit that shows this note pressed: 8 for every black key, and 1, 2, 4 in turn
// for white keys counted from 28. Trace: 28 is the first white key, giving 1; 29 gives 2; 30 is
// black, giving 8; 31 gives 4; 33 gives 1 again. Neighbouring white keys therefore never share a
// bit, and the four bits make the 16 states.
int expectedBit(int note)
{
    if (isBlack(note))
        return 8;
    int white = 0;
    for (int n = 28; n < note; ++n)
        white += isBlack(n) ? 0 : 1;
    return 1 << (white % 3);
}

// Linear search for the first strip whose right edge lies past x; it returns -1 only when x is at
// or past the last edge, which the loops never reach.
int stripOf(int x)
{
    for (int s = 0; s < stripCount; ++s)
        if (x < boundaries[size_t(s) + 1])
            return s;
    return -1;
}

// ImageCache returns an invalid image when the bytes do not decode, and the tests catch that with
// isValid.
juce::Image decode(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

// On text that is not JSON the parse yields a value that is not an object, which the layout tests
// check before reading any field.
juce::var parse(const char* data, int size)
{
    return juce::JSON::parse(juce::String::createStringFromData(data, size));
}

// PNG header fields: bit depth and colour type of the IHDR chunk.
std::pair<int, int> pngDepthAndColourType(const char* data, int size)
{
    // After the 8-byte PNG signature come the IHDR length and type, then width and height, so bit
    // depth sits at byte 24 and colour type at 25. Shorter data gives {-1, -1}, which matches no
    // expected pair.
    if (size < 26)
        return { -1, -1 };
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return { bytes[24], bytes[25] };
}

// Packs a pixel as 0xRRGGBB and leaves alpha out, so comparisons look at colour only.
juce::uint32 rgb(const juce::Image::BitmapData& d, int x, int y)
{
    const auto c = d.getPixelColour(x, y);
    return (juce::uint32(c.getRed()) << 16) | (juce::uint32(c.getGreen()) << 8) | c.getBlue();
}

// The decoded resources, shared by the tests of this file.
class ArtTest : public ::testing::Test
{
protected:
    // Decodes each resource once for the whole suite into static members. keyMap is filled only
    // when the map has the expected size; otherwise it stays empty, and the tests that need it
    // stop on their keyMap.empty() assertion instead of reading out of range.
    static void SetUpTestSuite()
    {
        picture = decode(BinaryData::instrument_png, BinaryData::instrument_pngSize);
        sprite = decode(BinaryData::keyband_states_png, BinaryData::keyband_states_pngSize);
        keyMapImage = decode(BinaryData::keymap_png, BinaryData::keymap_pngSize);
        knobStrips = decode(BinaryData::knobs_png, BinaryData::knobs_pngSize);
        if (keyMapImage.getWidth() == width && keyMapImage.getHeight() == bandHeight)
        {
            // Row-major with index y * width + x. The grey level is read from the red channel,
            // which KeyMapIsTrueGrey checks against green and blue.
            keyMap.assign(size_t(width) * bandHeight, 0);
            for (int y = 0; y < bandHeight; ++y)
                for (int x = 0; x < width; ++x)
                    keyMap[size_t(y) * width + size_t(x)] = keyMapImage.getPixelAt(x, y).getRed();
        }
    }

    static void TearDownTestSuite()
    {
        // Releases the images after the last test of the suite.
        picture = sprite = keyMapImage = knobStrips = {};
    }

    // Grey level at x, row: 0 means no key, otherwise a note number. There is no bounds check, so
    // callers keep within width and bandHeight.
    static int noteAt(int x, int row) { return keyMap[size_t(row) * width + size_t(x)]; }

    static inline juce::Image picture, sprite, keyMapImage, knobStrips;
    static inline std::vector<int> keyMap;
};

TEST_F(ArtTest, PicturesHaveTheirSizesAndFormats)
{
    struct Case
    {
        const char* name;
        const char* data;
        int size;
        juce::Image* image;
        int width, height, pngColourType;
    };
    const Case cases[] {
        { "instrument", BinaryData::instrument_png, BinaryData::instrument_pngSize, &picture, width, height, 2 },
        { "key band states", BinaryData::keyband_states_png, BinaryData::keyband_states_pngSize, &sprite, width, states * bandHeight, 2 },
        { "key map", BinaryData::keymap_png, BinaryData::keymap_pngSize, &keyMapImage, width, bandHeight, 0 },
        { "knobs", BinaryData::knobs_png, BinaryData::knobs_pngSize, &knobStrips, knobs * cell, frames * cell, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // ASSERT inside the loop ends the whole test on an invalid image, because its sizes would
        // mean nothing.
        ASSERT_TRUE(c.image->isValid());
        EXPECT_EQ(c.image->getWidth(), c.width);
        EXPECT_EQ(c.image->getHeight(), c.height);
        EXPECT_FALSE(c.image->hasAlphaChannel());
        // 8 bits per sample; colour type 2 is RGB, 0 greyscale.
        EXPECT_EQ(pngDepthAndColourType(c.data, c.size), std::make_pair(8, c.pngColourType));
    }
}

TEST_F(ArtTest, KeyboardLayoutHoldsTheBandStripsAndKeys)
{
    const auto layout = parse(BinaryData::keyboard_layout_json, BinaryData::keyboard_layout_jsonSize);
    ASSERT_TRUE(layout.isObject());
    EXPECT_EQ(int(layout["frame"][0]), width);
    EXPECT_EQ(int(layout["frame"][1]), height);
    EXPECT_EQ(layout["frame"].size(), 2);
    EXPECT_EQ(int(layout["band_y"]), bandY);
    EXPECT_EQ(int(layout["band_height"]), bandHeight);
    EXPECT_EQ(int(layout["states"]), states);

    const auto& strips = layout["strips"];
    ASSERT_EQ(strips.size(), stripCount);
    for (int s = 0; s < stripCount; ++s)
    {
        EXPECT_EQ(int(strips[s][0]), boundaries[size_t(s)]) << "strip " << s;
        EXPECT_EQ(int(strips[s][1]), boundaries[size_t(s) + 1]) << "strip " << s;
    }

    // The key numbers are object property names such as "28"; notes 28 to 100 inclusive make the
    // 73 entries.
    auto* keys = layout["keys"].getDynamicObject();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->getProperties().size(), 73);
    for (int note = 28; note <= 100; ++note)
    {
        const auto& pairs = keys->getProperty(juce::String(note));
        // Each note lists every strip from first to last with its bit. For note 48, runs[20] is
        // {12, 14}, so the pairs must be [12, 1], [13, 1], [14, 1]. The bit is 1 because twelve
        // white keys precede it from 28.
        const auto [first, last] = runs[size_t(note - 28)];
        ASSERT_EQ(pairs.size(), last - first + 1) << "note " << note;
        for (int i = 0; i < pairs.size(); ++i)
        {
            EXPECT_EQ(int(pairs[i][0]), first + i) << "note " << note;
            EXPECT_EQ(int(pairs[i][1]), expectedBit(note)) << "note " << note;
        }
    }
}

TEST_F(ArtTest, KnobLayoutHoldsTheEightCells)
{
    const auto layout = parse(BinaryData::knob_layout_json, BinaryData::knob_layout_jsonSize);
    ASSERT_TRUE(layout.isObject());
    EXPECT_EQ(int(layout["frame"][0]), width);
    EXPECT_EQ(int(layout["frame"][1]), height);
    EXPECT_EQ(int(layout["frames"]), frames);
    EXPECT_EQ(int(layout["cell"]), cell);
    EXPECT_EQ(int(layout["turn_degrees"]), 300);
    // Compared verbatim, so any rewording of this text in the layout fails the test.
    EXPECT_EQ(layout["value_at_frame"].toString(), "f / (frames - 1); 0 = '1' at the top, 1 = '10' at the top");
    // Top-left corners of the knob cells in picture coordinates, all at y 893.
    // KnobFramesSitOnThePanelBehindThem repeats these numbers, so both must change together.
    const int xs[knobs] { 489, 598, 707, 815, 924, 1033, 1142, 1251 };
    ASSERT_EQ(layout["knobs"].size(), knobs);
    for (int i = 0; i < knobs; ++i)
    {
        EXPECT_EQ(int(layout["knobs"][i]["x"]), xs[i]) << "knob " << i;
        EXPECT_EQ(int(layout["knobs"][i]["y"]), 893) << "knob " << i;
    }
}

// Every non-zero map pixel must be a note from 28 to 100. Black keys may reach down only to row
// 94, and white keys lie within rows 19 to 171. The set of strips each note touches must equal its
// run exactly.
TEST_F(ArtTest, EveryKeyLiesInItsOwnStripsAndTouchesEach)
{
    ASSERT_FALSE(keyMap.empty());
    std::map<int, std::set<int>> touched;
    for (int row = 0; row < bandHeight; ++row)
        for (int x = 0; x < width; ++x)
        {
            const int note = noteAt(x, row);
            if (note == 0)
                continue;
            ASSERT_TRUE(note >= 28 && note <= 100) << "grey level " << note << " at " << x << ", " << row;
            touched[note].insert(stripOf(x));
            if (isBlack(note))
                ASSERT_LE(row, 94) << "black key " << note << " at " << x;
            else
                ASSERT_TRUE(row >= 19 && row <= 171) << "white key " << note << " at " << x << ", " << row;
        }
    for (int note = 28; note <= 100; ++note)
    {
        std::set<int> expected;
        for (int s = runs[size_t(note - 28)].first; s <= runs[size_t(note - 28)].second; ++s)
            expected.insert(s);
        // A note with no pixels at all gets an empty set from operator[], so it fails here rather
        // than being skipped.
        EXPECT_EQ(touched[note], expected) << "note " << note;
    }
}

TEST_F(ArtTest, KeyMapIsTrueGrey)
{
    ASSERT_TRUE(keyMapImage.isValid());
    // Every fifth row is sampled to keep the check short.
    for (int row = 0; row < bandHeight; row += 5)
        for (int x = 0; x < width; ++x)
        {
            const auto c = keyMapImage.getPixelAt(x, row);
            ASSERT_EQ(c.getGreen(), c.getRed());
            ASSERT_EQ(c.getBlue(), c.getRed());
        }
}

// For each state 1..15, any pixel that differs from state 0 must lie on a key whose bit is in the
// state. Every key whose bit is set must change in more than half its pixels. With state 9 (8 |
// 1), black keys and white keys with bit 1 may change, but a white key with bit 2 may not.
TEST_F(ArtTest, SpriteRowsChangeOnlyThePressedKeys)
{
    ASSERT_FALSE(keyMap.empty());
    ASSERT_EQ(sprite.getHeight(), states * bandHeight);
    const juce::Image::BitmapData data(sprite, juce::Image::BitmapData::readOnly);
    // Counts pixels per grey level, including 0 for no key, so each key's size is known for the
    // majority test.
    std::map<int, int> keyPixels;
    for (int row = 0; row < bandHeight; ++row)
        for (int x = 0; x < width; ++x)
            ++keyPixels[noteAt(x, row)];

    for (int state = 1; state < states; ++state)
    {
        std::map<int, int> changed;
        for (int row = 0; row < bandHeight; ++row)
            for (int x = 0; x < width; ++x)
                if (rgb(data, x, state * bandHeight + row) != rgb(data, x, row))
                {
                    const int note = noteAt(x, row);
                    ASSERT_NE(note, 0) << "state " << state << " changes a pixel of no key at " << x << ", " << row;
                    ASSERT_NE(expectedBit(note) & state, 0) << "state " << state << " changes key " << note;
                    ++changed[note];
                }
        // A pressed key must show: most of its pixels change.
        for (int note = 28; note <= 100; ++note)
        {
            if ((expectedBit(note) & state) != 0)
            {
                // A strict majority is required: changed pixels times two must exceed the key's
                // pixel count.
                EXPECT_GT(changed[note] * 2, keyPixels[note]) << "state " << state << ", key " << note;
            }
        }
    }
}

TEST_F(ArtTest, SpriteRowZeroIsThePicturesBand)
{
    // State 0, with nothing pressed, must be the picture's own band at bandY, compared pixel by
    // pixel in RGB.
    ASSERT_TRUE(picture.isValid() && sprite.isValid());
    const juce::Image::BitmapData band(sprite, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData whole(picture, juce::Image::BitmapData::readOnly);
    for (int row = 0; row < bandHeight; ++row)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(rgb(band, x, row), rgb(whole, x, bandY + row)) << x << ", " << row;
}

// Frames lie over the picture without alpha: outside the turning knob every
// frame is the picture's own cell, and the picture shows the first frame.
TEST_F(ArtTest, KnobFramesSitOnThePanelBehindThem)
{
    ASSERT_TRUE(picture.isValid() && knobStrips.isValid());
    const juce::Image::BitmapData strips(knobStrips, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData whole(picture, juce::Image::BitmapData::readOnly);
    const int xs[knobs] { 489, 598, 707, 815, 924, 1033, 1142, 1251 };
    constexpr float knobReach = 44.0f; // the skirt and its shadow lie within this of the cell centre
    for (int i = 0; i < knobs; ++i)
        for (int f = 0; f < frames; ++f)
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x)
                {
                    // The cell centre is (45, 45). Frame 0 is compared in full, so the picture
                    // shows the knob at its first frame; later frames are compared only outside
                    // the knob's reach.
                    const bool outside = std::hypot(float(x) - cell / 2.0f, float(y) - cell / 2.0f) > knobReach;
                    if (f == 0 || outside)
                    {
                        ASSERT_EQ(rgb(strips, i * cell + x, f * cell + y), rgb(whole, xs[i] + x, 893 + y))
                            << "knob " << i << ", frame " << f << " at " << x << ", " << y;
                    }
                }
    // And the knob turns.
    int differing = 0;
    // Compares the first knob's frame 0 with frame 100, the last; more than 500 of its 8100 pixels
    // must differ.
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x)
            differing += rgb(strips, x, y) != rgb(strips, x, 100 * cell + y) ? 1 : 0;
    EXPECT_GT(differing, 500);
}

// A knob reads only by the skirt's number under the fixed index mark: a mark
// on the cap that turned with the skirt would read as a pointer to some other
// value, so the cap's top looks the same in every frame.
TEST_F(ArtTest, KnobCapsCarryNoTurningMark)
{
    ASSERT_TRUE(knobStrips.isValid());
    const juce::Image::BitmapData strips(knobStrips, juce::Image::BitmapData::readOnly);
    constexpr float capTop = 15.0f; // well inside the cap's top face, clear of its knurled rim
    // Inside radius 15 of the centre, every frame from 1 on must match frame 0 of the same knob
    // exactly.
    for (int i = 0; i < knobs; ++i)
        for (int f = 1; f < frames; ++f)
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x)
                    if (std::hypot(float(x) - cell / 2.0f, float(y) - cell / 2.0f) < capTop)
                    {
                        ASSERT_EQ(rgb(strips, i * cell + x, f * cell + y), rgb(strips, i * cell + x, y))
                            << "knob " << i << ", frame " << f << " at " << x << ", " << y;
                    }
}

TEST(ArtGenerator, DrawsTheSameBytesEveryRun)
{
    const auto folder = test_support::makeScratchFolder("quillory-art");
    ASSERT_TRUE(folder.isDirectory());
    juce::ChildProcess generator;
    // Runs the art tool, whose path comes from a build macro, with the scratch folder as its only
    // argument. The tool's output is printed if it exits non-zero.
    ASSERT_TRUE(generator.start(juce::StringArray { QUILLORY_ART_TOOL, folder.getFullPathName() }));
    const auto output = generator.readAllProcessOutput();
    EXPECT_EQ(generator.getExitCode(), 0u) << output;

    const std::pair<const char*, std::pair<const char*, int>> files[] {
        { "instrument.png", { BinaryData::instrument_png, BinaryData::instrument_pngSize } },
        { "keyband_states.png", { BinaryData::keyband_states_png, BinaryData::keyband_states_pngSize } },
        { "keymap.png", { BinaryData::keymap_png, BinaryData::keymap_pngSize } },
        { "keyboard_layout.json", { BinaryData::keyboard_layout_json, BinaryData::keyboard_layout_jsonSize } },
        { "knobs.png", { BinaryData::knobs_png, BinaryData::knobs_pngSize } },
        { "knob_layout.json", { BinaryData::knob_layout_json, BinaryData::knob_layout_jsonSize } },
    };
    // Every generated file must be byte-for-byte the embedded copy. A file that is missing fails
    // to load and then also fails the comparison, since the block stays empty.
    for (const auto& [name, embedded] : files)
    {
        juce::MemoryBlock fresh;
        EXPECT_TRUE(folder.getChildFile(name).loadFileAsData(fresh)) << name;
        EXPECT_TRUE(fresh == juce::MemoryBlock(embedded.first, size_t(embedded.second))) << name << " differs from the embedded copy";
    }
    // Deletes the scratch folder after the comparisons.
    folder.deleteRecursively();
}

} // namespace
