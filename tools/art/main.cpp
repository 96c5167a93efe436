// quillory-art: draws the editor's embedded pictures and writes them, with
// their two layouts, into the folder given on the command line.
#include <iostream>

#include <juce_graphics/juce_graphics.h>

#include "tools/art/Art.h"
#include "tools/art/ArtLayout.h"
#include "tools/art/Layouts.h"
#include "tools/art/Png.h"

namespace
{

using namespace art;

// Every key lies only in its own strips and touches each of them.
bool outlinesFitStrips(const std::vector<uint8_t>& keyMap)
{
    // Indexed [map value][strip] and sized highestNote + 1 so map values index it directly;
    // non-key pixels (value 0) land in row 0. The map is row-major, with frameWidth values per row
    // and bandHeight rows.
    std::vector<std::vector<bool>> touched(size_t(highestNote) + 1, std::vector<bool>(size_t(stripCount), false));
    for (int strip = 0; strip < stripCount; ++strip)
        for (int x = stripBoundaries[size_t(strip)]; x < stripBoundaries[size_t(strip) + 1]; ++x)
            for (int row = 0; row < bandHeight; ++row)
                touched[keyMap[size_t(row) * frameWidth + size_t(x)]][size_t(strip)] = true;
    // Each note must appear in exactly the strips of its run: with a run of 2 to 4, strips 2, 3
    // and 4 each need at least one of its pixels, and every other strip must have none.
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        const auto run = noteStrips[size_t(note - lowestNote)];
        for (int strip = 0; strip < stripCount; ++strip)
            if (touched[size_t(note)][size_t(strip)] != (strip >= run.first && strip <= run.last))
            {
                std::cerr << "quillory-art: key " << note << " and strip " << strip << " disagree\n";
                return false;
            }
    }
    return true;
}

// Row k of the sprite: each key pixel from the band where its key is down if
// the key's bit is in k, else from the band at rest.
juce::Image composeSprite(const juce::Image& rest, const juce::Image (&down)[4], const std::vector<uint8_t>& keyMap)
{
    // The bandStates bands are stacked vertically, state k occupying the rows from k * bandHeight
    // onward.
    juce::Image sprite(juce::Image::RGB, frameWidth, bandHeight * bandStates, true);
    juce::Image::BitmapData out(sprite, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData restData(rest, juce::Image::BitmapData::readOnly);
    std::vector<std::unique_ptr<juce::Image::BitmapData>> downData;
    for (const auto& image : down)
        downData.push_back(std::make_unique<juce::Image::BitmapData>(image, juce::Image::BitmapData::readOnly));

    for (int state = 0; state < bandStates; ++state)
        for (int row = 0; row < bandHeight; ++row)
            for (int x = 0; x < frameWidth; ++x)
            {
                const int note = keyMap[size_t(row) * frameWidth + size_t(x)];
                // Pixels outside any key (map value 0) get bit 0 and so always come from the rest
                // band.
                const int bit = note != 0 ? keyBit(note) : 0;
                const auto* source = &restData;
                if ((bit & state) != 0)
                    source = downData[size_t(bit == 8 ? 3 : bit / 2)].get();
                // Only the first three bytes of each pixel are copied, matching the RGB images
                // used here.
                const auto* p = source->getPixelPointer(x, row);
                auto* q = out.getPixelPointer(x, state * bandHeight + row);
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
            }
    return sprite;
}

bool writeFile(const juce::File& folder, const char* name, const void* data, size_t size)
{
    const auto file = folder.getChildFile(name);
    if (! file.replaceWithData(data, size))
    {
        std::cerr << "quillory-art: cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    return true;
}

bool writeFile(const juce::File& folder, const char* name, const juce::MemoryBlock& block)
{
    return writeFile(folder, name, block.getData(), block.getSize());
}

// Writes the UTF-8 bytes without a terminating null.
bool writeFile(const juce::File& folder, const char* name, const juce::String& text)
{
    return writeFile(folder, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 marks a usage error, and 1 marks every other failure.
    if (argc != 2)
    {
        std::cerr << "usage: quillory-art <output folder>\n";
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (! folder.createDirectory())
    {
        std::cerr << "quillory-art: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    Fonts fonts;
    if (! fonts.load())
        return 1;

    // Checked before any painting, so a mismatched map stops the run with nothing written.
    const auto& keyMap = keyMapLevels();
    if (! outlinesFitStrips(keyMap))
        return 1;

    juce::Image picture = paintInstrumentBody(fonts);
    // The rest band has no key down; each down band holds the keys whose keyBit matches one value.
    const juce::Image rest = paintBand(picture, [](int) { return false; });
    const juce::Image down[4] {
        paintBand(picture, [](int note) { return keyBit(note) == 1; }),
        paintBand(picture, [](int note) { return keyBit(note) == 2; }),
        paintBand(picture, [](int note) { return keyBit(note) == 4; }),
        paintBand(picture, [](int note) { return keyBit(note) == blackBit; }),
    };
    {
        // The bands are painted from the picture first, then the rest band is drawn over it at
        // bandY. The knob strips are therefore painted from the picture with the keys at rest.
        juce::Graphics g(picture);
        g.drawImageAt(rest, 0, bandY);
    }
    const juce::Image knobs = paintKnobStrips(picture, fonts);
    {
        // The picture shows every knob at its first frame, like the editor
        // before it reads the parameters.
        juce::Graphics g(picture);
        for (int i = 0; i < knobCount; ++i)
            g.drawImage(knobs, knobX[size_t(i)], knobY, knobCell, knobCell, i * knobCell, 0, knobCell, knobCell);
    }

    // The && chain stops at the first failed write, leaving any files written before it in place.
    const bool ok = writeFile(folder, "instrument.png", encodeRgbPng(picture))
        && writeFile(folder, "keyband_states.png", encodeRgbPng(composeSprite(rest, down, keyMap)))
        && writeFile(folder, "keymap.png", encodeGreyPng(keyMap, frameWidth, bandHeight))
        && writeFile(folder, "keyboard_layout.json", keyboardLayoutJson())
        && writeFile(folder, "knobs.png", encodeRgbPng(knobs))
        && writeFile(folder, "knob_layout.json", knobLayoutJson());
    return ok ? 0 : 1;
}
