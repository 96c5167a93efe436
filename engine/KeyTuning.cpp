#include "KeyTuning.h"

#include <algorithm>
#include <cmath>

#include "Tables.h"

namespace ombrel
{
namespace
{

// The bell ratio a key without its own ratio gets. Below key 58 it follows
// the calibration's 7.15 - 0.054 per key above key 44 (in float, as the
// table shows it); from key 58 up it is the ratio that puts the bell at
// 2800 Hz for the key's pitch.
float defaultBellRatio(int i)
{
    if (i < 58)
        return 7.15f - 0.054f * float(std::max(i - 44, 0));
    return float((2800.0 / 440.0) * std::pow(2.0, -(i - 41) / 12.0));
}

// Reference loudness of a key's attack lines: the loudest present line at
// velocity point 3, never below silence.
float loudestLineDb(int i)
{
    float loudest = -120.0f;
    for (int j = 0; j < kNumLines; ++j)
        if (kLineR[i][j] > 0.0f)
            loudest = std::max(loudest, kLineDb[i][j][3]);
    return loudest;
}

} // namespace

KeyTuning factoryKeys(int model)
{
    const Voicing& v = voicingMut(model);
    KeyTuning t;
    for (int i = 0; i < kNumKeys; ++i)
    {
        t.levelDb[i] = v.trimDb[i];
        t.swingDb[i] = v.hammerDbKey[i] + v.trimAmp[i];
        t.sustain[i] = v.trimShare[i];
        t.bellDb[i] = v.trimBell[i];
        t.bellDecay[i] = v.trimBellT[i];
        t.bellRatio[i] = v.bellRatioKey[i] > 0.0f ? v.bellRatioKey[i] : defaultBellRatio(i);
        t.clangDb[i] = v.trimClang[i];
        t.tickDb[i] = v.tickFit[i];
        t.tinkDb[i] = v.tinkRatioKey[i] > 0.0f ? v.tinkDbKey[i] : 0.0f;
        t.pickupSymmetry[i] = 2.0f * v.symKey[i];
        t.swingPow[i] = v.swingPowKey[i] > 0.0f ? v.swingPowKey[i] : 1.0f;
        t.linesDb[i] = v.linesOn ? loudestLineDb(i) + v.linesDbKey[i] : 0.0f;
        t.airDb[i] = v.airPow > 0.0f ? v.airDbKey[i] : 0.0f;
        t.thudDb[i] = v.thudDbKey[i];
        t.thudTone[i] = v.thudToneKey[i];
        t.thudDirect[i] = v.thudDirectKey[i];
        t.clangPow[i] = v.trimClangP[i] + 3.0f;
        t.tinkRatio[i] = v.tinkRatioKey[i];
        t.glockVel[i] = v.glockPowKey[i] > 0.0f ? v.glockPowKey[i] : v.glockPowDefault;
        t.bellOn[i] = v.trimBell[i] > -59.0f;
        t.tinkOn[i] = v.tinkRatioKey[i] > 0.0f;
    }
    return t;
}

} // namespace ombrel
