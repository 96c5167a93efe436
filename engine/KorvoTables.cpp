/*
 * Per-key Korvo voicing data: trims, bell, tink and glock values, hammer, swing, pickup, line, air
 * and thud values, plus a hammer-noise bank indexed by bank entry rather than by key. Every table
 * is written with empty braces, so each entry is zero.
 */
#include "Tables.h"

namespace ombrel::korvo
{
const float trimAmp[kNumKeys] {};
const float trimDb[kNumKeys] {};
const float trimBell[kNumKeys] {};
const float trimBellT[kNumKeys] {};
const float trimClang[kNumKeys] {};
const float trimClangP[kNumKeys] {};
const float trimShare[kNumKeys] {};
const float tickFit[kNumKeys] {};
const float bellRatioKey[kNumKeys] {};
const float bellSoftKey[kNumKeys] {};
const float bellVelLo[kNumKeys] {};
const float bellVelHi[kNumKeys] {};
const float tinkRatioKey[kNumKeys] {};
const float tinkDbKey[kNumKeys] {};
const float tinkT60Key[kNumKeys] {};
const float tinkFloorKey[kNumKeys] {};
// Two-dimensional: kGlockPartials entries for each key.
const float glockHz[kNumKeys][kGlockPartials] {};
const float glockDb[kNumKeys][kGlockPartials] {};
const float glockT60[kNumKeys][kGlockPartials] {};
const float glockPowKey[kNumKeys] {};
const float hammerDbKey[kNumKeys] {};
const float swingPowKey[kNumKeys] {};
const float symKey[kNumKeys] {};
const float linesDbKey[kNumKeys] {};
const float airDbKey[kNumKeys] {};
// The bank tables hold kBankSize entries shared by all keys.
const float bankHz[kBankSize] {};
const float bankDb[kBankSize] {};
const float bankT60[kBankSize] {};
const float thudDbKey[kNumKeys] {};
}
