#pragma once

#include <cstdint>

namespace ombrel
{

// One block's parameter snapshot, in the engine's own field order.
// The processor fills it from the live parameter values once per block.
struct Params
{
    float velocityCurve = 0.0f;
    int32_t model = 0;
    float hammerStiffness = 0.0f;
    float hammerForce = 0.0f;
    float barkOnset = 0.0f;
    float attackSoftness = 0.0f;
    float hammerTick = 0.5f;
    float hammerNoise = 1.0f;
    float attackLines = 1.0f; // no parameter sets it; stays 1
    float releaseNoise = 0.21f;
    float tineLevel = 0.0f;
    float tineDecay = 0.0f;
    float strikeLevel = 0.0f;
    float strikeDecay = 0.0f;
    float toneBarLevel = 0.0f;
    float toneBarDecay = 0.0f;
    float release = 0.0f;
    float pickupSymmetry = 0.0f;
    float pickupDistance = 0.0f;
    float harpTone = 0.0f;
    float korvoNormal = 1.0f;
    float korvoOvertone = 0.0f;
    float bassBoost = 0.0f;
    float treble = 0.0f;
    float exciter = 0.0f;
    float exciterTune = 0.5f;
    float contourLo = 0.0f;
    float contourHi = 0.0f;
    float chorus = 0.0f;
    float drive = 0.0f;
    float amp = 0.0f;      // 0 or 1; on above 0.5
    float ampDrive = 0.0f; // 0..1 (the parameter's 0..10 scaled by 0.1)
    float tremRate = 5.0f;
    float tremDepth = 0.0f;
    int32_t tremMode = 0;  // 0 Stereo, anything else Tri-Stereo
    int32_t tremShape = 0; // 0 Sine, 1 Square, 2 Sawtooth, anything else Sine
    float reverb = 0.0f;
    float reverbDecay = 0.5f;
    float volume = 0.7f;
};

} // namespace ombrel
