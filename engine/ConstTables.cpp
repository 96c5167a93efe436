/*
 * Defines the engine's constant level, gain and release-noise tables and the values of Synth's
 * glock mode members. The release-noise tables are indexed by a row of kRelKey and a partial slot
 * within it, with frequency, level and decay kept in three parallel arrays.
 */
#include "Synth.h"
#include "Tables.h"

namespace ombrel
{

// Eight points, rising to 1.0 at the last.
const float kLineVel[kLineVelPoints] { 0.315f, 0.4409f, 0.5039f, 0.5669f, 0.6299f, 0.6929f, 0.8189f, 1.0f };

const float keyDb[10] { -22.0f, -12.0f, -12.0f, -19.0f, -22.0f, -28.0f, -31.0f, -30.0f, -41.0f, -49.0f };

const float thudLevel[3] { 0.45f, 0.6f, 1.5f };

const double gIn[5] { 1.817, 2.629, 3.875, 9.31, 14.69 };
const double gAll[5] { 0.987, 1.185, 1.304, 1.475, 2.088 };

// Three parallel arrays indexed by mode, nine values each.
const double Synth::kGlockHz[kGlockModes] { 1705, 1812, 1928, 2045, 2128, 2180, 2350, 2530, 2660 };
const double Synth::kGlockT60[kGlockModes] { 0.15, 0.12, 0.14, 0.11, 0.13, 0.1, 0.12, 0.09, 0.1 };
const double Synth::kGlockGain[kGlockModes] { 1, 1, 0.9, 0.8, 1, 0.8, 0.8, 0.6, 0.6 };

// Thirteen notes, 28 to 100 in steps of 6, the same range keyIndex maps to 0..72.
const int32_t kRelKey[kRelRows] { 28, 34, 40, 46, 52, 58, 64, 70, 76, 82, 88, 94, 100 };

// Release-noise partials per row. Slots a row does not use hold -200 dB,
// which the engine skips (anything below -150 dB).
#define UNUSED -200.0f
// Rows with fewer frequencies are zero-filled; every zero slot has UNUSED in kRelDb and is
// skipped, so the last two rows yield no partials.
const float kRelHz[kRelRows][kRelPartials] {
    { 192, 348, 428, 508, 800 },
    { 188, 432, 308, 556, 704, 1328, 2380 },
    { 260, 428, 208, 372, 196, 708, 768, 616 },
    { 164, 332, 1004, 884, 192, 756, 968, 268 },
    { 240, 380, 1228, 436, 600, 560 },
    { 248, 276, 416, 712, 1724, 892, 304, 1180 },
    { 712, 228, 428 },
    { 524, 1436, 312, 168, 1000, 284, 216, 264 },
    { 524, 1348, 288, 556, 812, 2040, 224, 272 },
    { 996, 1896, 220, 1016, 1860 },
    { 1416, 168, 220, 268, 280, 1232, 836, 892 },
    {},
    {},
};
// Row 10's levels all lie above -150 dB, so all eight of its partials are kept; -149 is the
// closest.
const float kRelDb[kRelRows][kRelPartials] {
    { -74, -74.5f, -77, -73.4f, -92.3f, UNUSED, UNUSED, UNUSED },
    { -52.3f, -60, -71.9f, -63.6f, -71.6f, -82.7f, -77.2f, UNUSED },
    { -43.4f, -40.5f, -35.2f, -49.9f, -34.2f, -55, -45.4f, -45.9f },
    { -34.7f, -38.6f, -45.7f, -39.8f, -36.1f, -39.1f, -34.9f, -32.8f },
    { -45.7f, -49.5f, -50.9f, -58.7f, -50.2f, -57.6f, UNUSED, UNUSED },
    { -26.3f, -42, -36.7f, -45.5f, -42.5f, -52, -41.6f, -48.3f },
    { -50.8f, -40.1f, -42.7f, UNUSED, UNUSED, UNUSED, UNUSED, UNUSED },
    { -58, -78.4f, -69.4f, -84.5f, -78.9f, -70.8f, -74, -76 },
    { -61.4f, -68.6f, -74.7f, -64.1f, -64.5f, -76.2f, -71.7f, -75.4f },
    { -66.6f, -79.9f, -93.6f, -79.5f, -83.3f, UNUSED, UNUSED, UNUSED },
    { -119.4f, -145.5f, -138.9f, -142.4f, -143.3f, -127.5f, -136.9f, -149 },
    { UNUSED, UNUSED, UNUSED, UNUSED, UNUSED, UNUSED, UNUSED, UNUSED },
    { UNUSED, UNUSED, UNUSED, UNUSED, UNUSED, UNUSED, UNUSED, UNUSED },
};
#undef UNUSED
// Slots left UNUSED in kRelDb hold 1 here.
const float kRelT60[kRelRows][kRelPartials] {
    { 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 1, 1, 1 },
    { 0.331f, 0.335f, 0.512f, 0.6f, 0.382f, 0.6f, 0.356f, 1 },
    { 0.6f, 0.6f, 0.264f, 0.6f, 0.6f, 0.6f, 0.6f, 0.268f },
    { 0.238f, 0.299f, 0.208f, 0.31f, 0.46f, 0.202f, 0.177f, 0.6f },
    { 0.6f, 0.6f, 0.14f, 0.6f, 0.6f, 0.6f, 1, 1 },
    { 0.6f, 0.6f, 0.163f, 0.176f, 0.136f, 0.187f, 0.6f, 0.155f },
    { 0.144f, 0.158f, 0.148f, 1, 1, 1, 1, 1 },
    { 0.128f, 0.149f, 0.154f, 0.286f, 0.164f, 0.228f, 0.237f, 0.224f },
    { 0.156f, 0.141f, 0.18f, 0.164f, 0.141f, 0.176f, 0.299f, 0.365f },
    { 0.126f, 0.135f, 0.566f, 0.165f, 0.163f, 1, 1, 1 },
    { 0.146f, 0.6f, 0.6f, 0.6f, 0.45f, 0.183f, 0.262f, 0.505f },
    { 1, 1, 1, 1, 1, 1, 1, 1 },
    { 1, 1, 1, 1, 1, 1, 1, 1 },
};

} // namespace ombrel
