#pragma once

#include "Voicing.h"

namespace ombrel
{

// Per-key values of one voicing model. As the key tuning it holds offsets
// from the factory voicing (all zero changes nothing); factoryKeys() fills
// the same record with the factory values themselves.
struct KeyTuning
{
    float levelDb[kNumKeys] {};
    float swingDb[kNumKeys] {};
    float sustain[kNumKeys] {};
    float bellDb[kNumKeys] {};
    float bellDecay[kNumKeys] {};
    float bellRatio[kNumKeys] {};
    float clangDb[kNumKeys] {};
    float tickDb[kNumKeys] {};
    float tinkDb[kNumKeys] {};
    float cents[kNumKeys] {};
    float pickupDistance[kNumKeys] {};
    float pickupSymmetry[kNumKeys] {};
    float hammerStiffness[kNumKeys] {};
    float hammerForce[kNumKeys] {};
    float swingPow[kNumKeys] {};
    float linesDb[kNumKeys] {};
    float airDb[kNumKeys] {};
    float thudDb[kNumKeys] {};
    float thudTone[kNumKeys] {};
    float thudDirect[kNumKeys] {};
    float clangPow[kNumKeys] {};
    float tinkRatio[kNumKeys] {};
    float tinkDecay[kNumKeys] {};
    float glockVel[kNumKeys] {};
    bool bellOn[kNumKeys] {};
    bool tinkOn[kNumKeys] {};
};

// The factory per-key values of a model's voicing (any model other than
// 0 or 1 gives Korvo).
KeyTuning factoryKeys(int model);

} // namespace ombrel
