#include "Voicing.h"

#include <algorithm>
#include <mutex>

#include "Tables.h"

namespace ombrel
{
namespace
{

// The scalars of a voicing; every per-key, glock and resonator table stays zero.
struct Scalars
{
    // The brace lists of kMark1 and kMark2 fill these members by position, so their order and
    // array sizes must match those lists exactly; inserting or reordering a member silently shifts
    // every later value.
    float contactMs[3], hammerExp, hammerMass, swingAmp[3], pickupSym, toneBarT60[3], tineT60[2], toneBarShare[2];
    float clangHz, clangGain, clangT60[2], bellGain, bellT60Base, strikeGain[3], strikeT60[2], toneBarHz;
    float noiseLpHz[2], noiseDecayMs[2], damperT60[2], velExpRange[2], velShape, levelCurveDb[3];
    float voicingLpHz, voicingLpQ, normalTrim, overtoneTrim, bassTrim;
    float damperT60Curve[3], toneBarDamp, tickHoldMs, tickHpHz, tickLpHz, tickVelPow, glockAmount, glockPowDefault;
    bool linesOn;
    float airPow, airLoHz, airHiHz, airTau;
    // Zero in both scalar blocks; only Korvo sets it, to kBankSize.
    int32_t bankCount;
    float thudVelSlope, thudLpHz, thudLpVel, thudDirectGain, thudDecayMs, thudHpDiv, thudBody, thudTailMs, thudVelCurve;
};

// N is deduced from both arguments, so a source table whose length differs from the destination
// field fails to compile rather than copying short or past the end.
template <size_t N>
void copyArray(float (&dst)[N], const float (&src)[N])
{
    std::copy(src, src + N, dst);
}

// Being constexpr, this runs at compile time for mk1 and mk2. The value-initialized Voicing
// supplies zeros for every member the scalar block does not name, including bell6DbKey and all
// per-key tables.
constexpr Voicing fromScalars(const Scalars& s)
{
    Voicing v {};
    for (int i = 0; i < 3; ++i)
    {
        v.contactMs[i] = s.contactMs[i];
        v.swingAmp[i] = s.swingAmp[i];
        v.toneBarT60[i] = s.toneBarT60[i];
        v.strikeGain[i] = s.strikeGain[i];
        v.levelCurveDb[i] = s.levelCurveDb[i];
        v.damperT60Curve[i] = s.damperT60Curve[i];
    }
    for (int i = 0; i < 2; ++i)
    {
        v.tineT60[i] = s.tineT60[i];
        v.toneBarShare[i] = s.toneBarShare[i];
        v.clangT60[i] = s.clangT60[i];
        v.strikeT60[i] = s.strikeT60[i];
        v.noiseLpHz[i] = s.noiseLpHz[i];
        v.noiseDecayMs[i] = s.noiseDecayMs[i];
        v.damperT60[i] = s.damperT60[i];
        v.velExpRange[i] = s.velExpRange[i];
    }
    v.hammerExp = s.hammerExp;
    v.hammerMass = s.hammerMass;
    v.pickupSym = s.pickupSym;
    v.clangHz = s.clangHz;
    v.clangGain = s.clangGain;
    v.bellGain = s.bellGain;
    v.bellT60Base = s.bellT60Base;
    v.toneBarHz = s.toneBarHz;
    v.velShape = s.velShape;
    v.voicingLpHz = s.voicingLpHz;
    v.voicingLpQ = s.voicingLpQ;
    v.normalTrim = s.normalTrim;
    v.overtoneTrim = s.overtoneTrim;
    v.bassTrim = s.bassTrim;
    v.toneBarDamp = s.toneBarDamp;
    v.tickHoldMs = s.tickHoldMs;
    v.tickHpHz = s.tickHpHz;
    v.tickLpHz = s.tickLpHz;
    v.tickVelPow = s.tickVelPow;
    v.glockAmount = s.glockAmount;
    v.glockPowDefault = s.glockPowDefault;
    v.linesOn = s.linesOn;
    v.airPow = s.airPow;
    v.airLoHz = s.airLoHz;
    v.airHiHz = s.airHiHz;
    v.airTau = s.airTau;
    v.bankCount = s.bankCount;
    v.thudVelSlope = s.thudVelSlope;
    v.thudLpHz = s.thudLpHz;
    v.thudLpVel = s.thudLpVel;
    v.thudDirectGain = s.thudDirectGain;
    v.thudDecayMs = s.thudDecayMs;
    v.thudHpDiv = s.thudHpDiv;
    v.thudBody = s.thudBody;
    v.thudTailMs = s.thudTailMs;
    v.thudVelCurve = s.thudVelCurve;
    return v;
}

// Triples run bottom, middle, top: levelCurveDb here is -17, -7 and 13 dB, against -14, -6 and 12
// in Mark II, whose voicingLpHz is 6000 rather than 4500.
constexpr Scalars kMark1 {
    { 10.0f, 1.3f, 0.17f }, 1.6f, 1.5f, { 4.0f, 1.3f, 0.15f }, 0.3f, { 60.0f, 16.0f, 3.3f }, { 1.5f, 1.0f },
    { 0.72f, 0.55f },
    1550.0f, 0.05f, { 0.3f, 0.25f }, 0.003f, 0.4f, { 0.0f, 0.15f, 0.3f }, { 0.25f, 0.15f }, 0.15f,
    { 150.0f, 400.0f }, { 45.0f, 20.0f }, { 0.3f, 0.05f }, { 1.0f, 1.5f }, 0.0f, { -17.0f, -7.0f, 13.0f },
    4500.0f, 0.7f, 1.0f, 0.0f, 0.0f,
    { 0.0f, 0.0f, 0.0f }, 1.0f, 0.0f, 3000.0f, 6000.0f, 3.4f, 0.0f, 2.4f,
    false,
    0.0f, 7000.0f, 17000.0f, 0.5f,
    0,
    6.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f, 0.0f, 300.0f, 0.0f
};

constexpr Scalars kMark2 {
    { 8.4f, 1.07f, 0.135f }, 1.8f, 1.5f, { 3.5f, 1.4f, 0.1f }, 0.34f, { 60.0f, 15.0f, 3.5f }, { 1.5f, 1.0f },
    { 0.7f, 0.5f },
    1550.0f, 0.07f, { 0.3f, 0.25f }, 0.004f, 0.4f, { 0.0f, 0.18f, 0.35f }, { 0.25f, 0.15f }, 0.15f,
    { 160.0f, 450.0f }, { 40.0f, 18.0f }, { 0.36f, 0.3f }, { 1.0f, 1.5f }, 0.0f, { -14.0f, -6.0f, 12.0f },
    6000.0f, 0.8f, 1.0f, 0.0f, 0.0f,
    { 0.0f, 0.0f, 0.0f }, 1.0f, 0.0f, 3000.0f, 6000.0f, 3.4f, 0.0f, 2.4f,
    false,
    0.0f, 7000.0f, 17000.0f, 0.5f,
    0,
    6.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f, 0.0f, 300.0f, 0.0f
};

// Zero-initialized at namespace scope and written only by buildKorvo through voicingMut's
// call_once; every Korvo caller receives a reference to this one object.
Voicing korvoRecord;

// Korvo is Mark I with its own scalars, key tables, glock, resonators and extras.
void buildKorvo(Voicing& v)
{
    v = mk1;

    const float contactMs[3] { 7.6f, 0.9f, 0.12f };
    const float swingAmp[3] { 12.0f, 3.1f, 0.06f };
    const float clangT60[2] { 0.6f, 0.5f };
    const float strikeGain[3] { 0.0f, 0.1f, 0.85f };
    const float levelCurveDb[3] { -23.0f, -13.0f, 16.0f };
    const float damperT60Curve[3] { 0.3f, 0.15f, 0.035f };
    copyArray(v.contactMs, contactMs);
    copyArray(v.swingAmp, swingAmp);
    v.pickupSym = 0.4f;
    v.clangGain = 0.16f;
    copyArray(v.clangT60, clangT60);
    v.bellGain = 0.02f;
    copyArray(v.strikeGain, strikeGain);
    v.velShape = 3.5f;
    copyArray(v.levelCurveDb, levelCurveDb);
    v.voicingLpHz = 3500.0f;
    v.normalTrim = 0.9f;
    v.overtoneTrim = 0.05f;
    copyArray(v.damperT60Curve, damperT60Curve);
    v.toneBarDamp = 1.2f;

    // Each of these korvo tables must be a float array of kNumKeys, one value per key, or
    // copyArray will not compile.
    copyArray(v.trimAmp, korvo::trimAmp);
    copyArray(v.trimDb, korvo::trimDb);
    copyArray(v.trimBell, korvo::trimBell);
    copyArray(v.trimBellT, korvo::trimBellT);
    copyArray(v.trimClang, korvo::trimClang);
    copyArray(v.trimClangP, korvo::trimClangP);
    copyArray(v.trimShare, korvo::trimShare);
    copyArray(v.tickFit, korvo::tickFit);
    copyArray(v.bellRatioKey, korvo::bellRatioKey);
    copyArray(v.bellSoftKey, korvo::bellSoftKey);
    copyArray(v.bellVelLo, korvo::bellVelLo);
    copyArray(v.bellVelHi, korvo::bellVelHi);
    copyArray(v.tinkRatioKey, korvo::tinkRatioKey);
    copyArray(v.tinkDbKey, korvo::tinkDbKey);
    copyArray(v.tinkT60Key, korvo::tinkT60Key);
    copyArray(v.tinkFloorKey, korvo::tinkFloorKey);

    v.glockAmount = 1.0f;
    v.glockPowDefault = 3.82f;
    copyArray(v.glockPowKey, korvo::glockPowKey);
    // The two-dimensional glock tables are copied element by element, 73 keys by 6 partials,
    // giving 438 values per table, because copyArray takes only one-dimensional arrays.
    for (int k = 0; k < kNumKeys; ++k)
        for (int p = 0; p < kGlockPartials; ++p)
        {
            v.glockHz[k][p] = korvo::glockHz[k][p];
            v.glockDb[k][p] = korvo::glockDb[k][p];
            v.glockT60[k][p] = korvo::glockT60[k][p];
        }

    // The count is set together with the bank tables, to all 32 entries of bankHz, bankDb and
    // bankT60.
    v.bankCount = kBankSize;
    copyArray(v.bankHz, korvo::bankHz);
    copyArray(v.bankDb, korvo::bankDb);
    copyArray(v.bankT60, korvo::bankT60);
    copyArray(v.thudDbKey, korvo::thudDbKey);
    // Korvo keeps both of these per-key thud tables at zero; only thudDbKey gets values per key.
    std::fill(std::begin(v.thudToneKey), std::end(v.thudToneKey), 0.0f);
    std::fill(std::begin(v.thudDirectKey), std::end(v.thudDirectKey), 0.0f);

    v.thudVelSlope = 4.8517f;
    v.thudLpHz = 700.0f;
    v.thudLpVel = 0.7f;
    v.thudDirectGain = 2.32883f;
    v.thudDecayMs = 23.46867f;
    v.thudHpDiv = 1.0f;
    v.thudBody = 0.03858f;
    v.thudTailMs = 192.0923f;
    v.thudVelCurve = -1.75244f;
    v.tickHoldMs = 16.0f;
    v.tickHpHz = 2000.0f;
    v.tickLpHz = 5000.0f;
    v.tickVelPow = 3.2f;

    copyArray(v.hammerDbKey, korvo::hammerDbKey);
    copyArray(v.swingPowKey, korvo::swingPowKey);
    copyArray(v.symKey, korvo::symKey);
    copyArray(v.airDbKey, korvo::airDbKey);
    v.airPow = 2.0f;
    v.airTau = 0.5f;
    // Korvo is the only voicing here with linesOn true and with linesDbKey filled.
    v.linesOn = true;
    copyArray(v.linesDbKey, korvo::linesDbKey);
}

} // namespace

// constinit requires fromScalars to finish at compile time, so both records are ready before any
// code runs and need no locking.
constinit const Voicing mk1 = fromScalars(kMark1);
constinit const Voicing mk2 = fromScalars(kMark2);

const Voicing& voicingMut(int model)
{
    // Any model other than 0 and 1, for example 2 or -1, falls through to Korvo.
    if (model == 0)
        return mk1;
    if (model == 1)
        return mk2;
    // buildKorvo runs only on the first call that gets here; concurrent first callers wait until
    // it returns, so none sees a half-built record.
    static std::once_flag built;
    std::call_once(built, [] { buildKorvo(korvoRecord); });
    return korvoRecord;
}

} // namespace ombrel
