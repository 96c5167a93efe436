/*
 * Per-key attack-line ratios, decays and loudness per velocity point.
 */
#include "Tables.h"

namespace ombrel
{
const float kLineR[kNumKeys][kNumLines] {};
const float kLineT60[kNumKeys][kNumLines] {};
const float kLineDb[kNumKeys][kNumLines][kLineVelPoints] {};
}
