#pragma once

#include <cstdint>

namespace ombrel
{

constexpr int kNumKeys = 73;     // MIDI notes 28..100
constexpr int kGlockPartials = 6; // per-key glock partials of a voicing
constexpr int kBankSize = 32;     // hammer-noise resonators

// The constant description of one electric-piano model. Triples are
// bottom / middle / top, pairs bottom / top (see KeyMath.h for the rules).
struct Voicing
{
    // Scalar block
    float contactMs[3];
    float hammerExp;
    float hammerMass;
    float swingAmp[3];
    float pickupSym;
    float toneBarT60[3];
    float tineT60[2];
    float toneBarShare[2];
    float clangHz;
    float clangGain;
    float clangT60[2];
    float bellGain;
    float bellT60Base;
    float strikeGain[3];
    float strikeT60[2];
    float toneBarHz;
    float noiseLpHz[2];
    float noiseDecayMs[2];
    float damperT60[2];
    float velExpRange[2];
    float velShape;
    float levelCurveDb[3];
    float voicingLpHz, voicingLpQ;
    float normalTrim;
    float overtoneTrim;
    float bassTrim;

    // Per-key block
    float trimAmp[kNumKeys];
    float trimDb[kNumKeys];
    float trimBell[kNumKeys];
    float trimBellT[kNumKeys];
    float trimClang[kNumKeys];
    float trimClangP[kNumKeys];
    float trimShare[kNumKeys];
    float tickFit[kNumKeys];
    float bellRatioKey[kNumKeys];
    float bellSoftKey[kNumKeys];
    float bellVelLo[kNumKeys], bellVelHi[kNumKeys];
    float tinkRatioKey[kNumKeys];
    float tinkDbKey[kNumKeys];
    float tinkT60Key[kNumKeys];
    float tinkFloorKey[kNumKeys];
    float bell6DbKey[kNumKeys];

    // Tail scalars and tables
    float damperT60Curve[3];
    float toneBarDamp;
    float tickHoldMs;
    float tickHpHz, tickLpHz;
    float tickVelPow;
    float glockAmount;
    float glockHz[kNumKeys][kGlockPartials];
    float glockDb[kNumKeys][kGlockPartials];
    float glockT60[kNumKeys][kGlockPartials];
    float glockPowDefault;
    float glockPowKey[kNumKeys];
    float hammerDbKey[kNumKeys];
    float swingPowKey[kNumKeys];
    float symKey[kNumKeys];
    bool linesOn;
    float linesDbKey[kNumKeys];
    float airDbKey[kNumKeys];
    float airPow;
    float airLoHz, airHiHz;
    float airTau;
    int32_t bankCount;
    float bankHz[kBankSize], bankDb[kBankSize], bankT60[kBankSize];
    float thudDbKey[kNumKeys];
    float thudToneKey[kNumKeys];
    float thudDirectKey[kNumKeys];
    float thudVelSlope, thudLpHz, thudLpVel, thudDirectGain, thudDecayMs, thudHpDiv, thudBody, thudTailMs,
        thudVelCurve;
};

extern const Voicing mk1; // "Mark I"
extern const Voicing mk2; // "Mark II"

// The voicing of a model: 0 Mark I, 1 Mark II, anything else Korvo.
// The first call that reaches Korvo builds it (once, thread-safe); callers only read.
const Voicing& voicingMut(int model);

} // namespace ombrel
