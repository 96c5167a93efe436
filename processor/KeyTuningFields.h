/*
 * Names each per-key array of ombrel::KeyTuning and pairs the name with a pointer to that member,
 * so the state code can walk every array of a table in one loop instead of naming each field.
 * Float arrays and flag arrays sit in separate lists because they are stored and compared
 * differently.
 */
#pragma once

#include "engine/KeyTuning.h"

// The arrays of ombrel::KeyTuning by name, in record order: the names used
// in the processor state.
struct KeyTuningFloatField
{
    const char* name;
    // A pointer to a member array of kNumKeys floats: (table.*values)[k] reaches key k of a given
    // table.
    float (ombrel::KeyTuning::*values)[ombrel::kNumKeys];
};

struct KeyTuningFlagField
{
    const char* name;
    // The same for the flag arrays, kNumKeys bools each.
    bool (ombrel::KeyTuning::*flags)[ombrel::kNumKeys];
};

// Each name is also the child type in the saved state, so renaming one leaves older saved arrays
// unread and zero.
inline constexpr KeyTuningFloatField kKeyTuningFloatFields[] {
    { "levelDb", &ombrel::KeyTuning::levelDb },
    { "swingDb", &ombrel::KeyTuning::swingDb },
    { "sustain", &ombrel::KeyTuning::sustain },
    { "bellDb", &ombrel::KeyTuning::bellDb },
    { "bellDecay", &ombrel::KeyTuning::bellDecay },
    { "bellRatio", &ombrel::KeyTuning::bellRatio },
    { "clangDb", &ombrel::KeyTuning::clangDb },
    { "tickDb", &ombrel::KeyTuning::tickDb },
    { "tinkDb", &ombrel::KeyTuning::tinkDb },
    { "cents", &ombrel::KeyTuning::cents },
    { "pickupDistance", &ombrel::KeyTuning::pickupDistance },
    { "pickupSymmetry", &ombrel::KeyTuning::pickupSymmetry },
    { "hammerStiffness", &ombrel::KeyTuning::hammerStiffness },
    { "hammerForce", &ombrel::KeyTuning::hammerForce },
    { "swingPow", &ombrel::KeyTuning::swingPow },
    { "linesDb", &ombrel::KeyTuning::linesDb },
    { "airDb", &ombrel::KeyTuning::airDb },
    { "thudDb", &ombrel::KeyTuning::thudDb },
    { "thudTone", &ombrel::KeyTuning::thudTone },
    { "thudDirect", &ombrel::KeyTuning::thudDirect },
    { "clangPow", &ombrel::KeyTuning::clangPow },
    { "tinkRatio", &ombrel::KeyTuning::tinkRatio },
    { "tinkDecay", &ombrel::KeyTuning::tinkDecay },
    { "glockVel", &ombrel::KeyTuning::glockVel },
};

inline constexpr KeyTuningFlagField kKeyTuningFlagFields[] {
    { "bellOn", &ombrel::KeyTuning::bellOn },
    { "tinkOn", &ombrel::KeyTuning::tinkOn },
};

// Adding or dropping a row means changing these counts, so the change is noticed at build time.
static_assert(std::size(kKeyTuningFloatFields) == 24 && std::size(kKeyTuningFlagFields) == 2);
