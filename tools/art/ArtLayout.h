// The geometry shared by the instrument picture, the key-band sprite, the key
// map and the two JSON layouts. Everything here is in full-size picture pixels.
#pragma once

#include <array>
#include <cmath>

namespace art
{

constexpr int frameWidth = 3200;
constexpr int frameHeight = 1800;

// The key band: the strip of the picture that the play view redraws per key.
constexpr int bandY = 1000;
constexpr int bandHeight = 206;
constexpr int bandStates = 16; // every combination of the bits 1, 2, 4, 8

// Band rows that keys may occupy (inclusive); rows below belong to the key slip.
constexpr int blackTopRow = 0;
constexpr int blackBottomRow = 94;
constexpr int whiteTopRow = 19;
constexpr int whiteBottomRow = 171;

constexpr int lowestNote = 28;  // E
constexpr int highestNote = 100; // E
constexpr int noteCount = highestNote - lowestNote + 1;

// The band's vertical strips: a strip boundary lies wherever a key outline
// changes, so a strip's look depends only on the keys that touch it.
constexpr std::array<int, 58> stripBoundaries {
    0, 389, 439, 505, 570, 631, 670, 739, 803, 841, 907, 972, 1035, 1071, 1072, 1141, 1207, 1209, 1241,
    1243, 1309, 1375, 1440, 1443, 1468, 1476, 1540, 1546, 1608, 1618, 1639, 1647, 1710, 1712, 1776, 1777,
    1842, 1845, 1874, 1877, 1944, 2013, 2016, 2049, 2113, 2178, 2244, 2281, 2347, 2415, 2453, 2515, 2580,
    2646, 2685, 2749, 2817, 3200
};
constexpr int stripCount = int(stripBoundaries.size()) - 1;

struct StripRun
{
    int first, last; // strip indices, inclusive
};

// Strips of each note, from note 28 upward.
constexpr std::array<StripRun, noteCount> noteStrips { {
    { 0, 1 }, { 1, 2 }, { 2, 2 }, { 2, 3 }, { 3, 3 }, { 3, 4 }, { 4, 4 }, { 4, 5 }, { 5, 6 }, { 6, 6 },      // 28..37
    { 6, 7 }, { 7, 7 }, { 7, 8 }, { 8, 9 }, { 9, 9 }, { 9, 10 }, { 10, 10 }, { 10, 11 }, { 11, 11 }, { 11, 12 }, // 38..47
    { 12, 14 }, { 14, 14 }, { 14, 15 }, { 15, 15 }, { 15, 17 }, { 17, 19 }, { 19, 19 }, { 19, 20 }, { 20, 20 }, { 20, 21 }, // 48..57
    { 21, 21 }, { 21, 23 }, { 23, 25 }, { 25, 25 }, { 25, 27 }, { 27, 27 }, { 27, 29 }, { 29, 31 }, { 31, 31 }, { 31, 33 }, // 58..67
    { 33, 33 }, { 33, 35 }, { 35, 35 }, { 35, 37 }, { 37, 39 }, { 39, 39 }, { 39, 40 }, { 40, 40 }, { 40, 42 }, { 42, 43 }, // 68..77
    { 43, 43 }, { 43, 44 }, { 44, 44 }, { 44, 45 }, { 45, 45 }, { 45, 46 }, { 46, 47 }, { 47, 47 }, { 47, 48 }, { 48, 48 }, // 78..87
    { 48, 49 }, { 49, 50 }, { 50, 50 }, { 50, 51 }, { 51, 51 }, { 51, 52 }, { 52, 52 }, { 52, 53 }, { 53, 54 }, { 54, 54 }, // 88..97
    { 54, 55 }, { 55, 55 }, { 55, 56 }                                                                                       // 98..100
} };

constexpr bool isBlack(int note)
{
    const int pc = note % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Index of a white key counted upward from note 28 (0 for note 28).
constexpr int whiteIndex(int note)
{
    int index = 0;
    for (int n = lowestNote; n < note; ++n)
        index += isBlack(n) ? 0 : 1;
    return index;
}

constexpr int whiteKeyCount = 43;

// Black keys share bit 8; white keys take 1, 2, 4 in turn, so the up to three
// keys in one strip always have distinct bits.
constexpr int blackBit = 8;
constexpr int keyBit(int note)
{
    return isBlack(note) ? blackBit : 1 << (whiteIndex(note) % 3);
}

// White keys sit on an even pitch: left edge of white key i at
// whiteLeft + i * whitePitch, rounded down. This places every boundary
// between two white keys inside the strip the two keys share.
constexpr double whiteLeft = 360.13;
constexpr double whitePitch = 57.646;
constexpr int blackWidth = 36;

inline int whiteEdge(int whiteKey)
{
    return int(std::floor(whiteLeft + whitePitch * whiteKey));
}

struct Span
{
    int x0, x1; // columns x0 up to but excluding x1
};

// Columns of a key: a white key from its left to its right edge (its back
// part between the black keys is narrower, which the black keys' pixels take
// care of); a black key centred in its own strip.
inline Span keyColumns(int note)
{
    if (isBlack(note))
    {
        const int strip = noteStrips[size_t(note - lowestNote)].first;
        const int centre2 = stripBoundaries[size_t(strip)] + stripBoundaries[size_t(strip) + 1]; // twice the centre
        const int x0 = (centre2 - blackWidth) / 2;
        return { x0, x0 + blackWidth };
    }
    const int i = whiteIndex(note);
    return { whiteEdge(i), whiteEdge(i + 1) };
}

// The MIDI note whose key owns band pixel (x, row), or 0 where there is none.
// (keyMapLevels() holds the same for the whole band, computed once.)
inline int keyAt(int x, int row)
{
    if (row < blackTopRow || row > whiteBottomRow)
        return 0;
    if (row <= blackBottomRow)
        for (int note = lowestNote; note <= highestNote; ++note)
            if (isBlack(note))
            {
                const auto span = keyColumns(note);
                if (x >= span.x0 && x < span.x1)
                    return note;
            }
    if (row < whiteTopRow)
        return 0;
    for (int note = lowestNote; note <= highestNote; ++note)
        if (! isBlack(note))
        {
            const auto span = keyColumns(note);
            if (x >= span.x0 && x < span.x1)
                return note;
        }
    return 0;
}

// The eight knobs: top-left corners of their cells.
constexpr int knobCount = 8;
constexpr int knobCell = 90;
constexpr int knobFrames = 101;
constexpr int knobTurnDegrees = 300;
constexpr std::array<int, knobCount> knobX { 489, 598, 707, 815, 924, 1033, 1142, 1251 };
constexpr int knobY = 893;

} // namespace art
