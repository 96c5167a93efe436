#include "Synth.h"

namespace ombrel
{

Synth::Synth() : ghosts(kNumGhosts), scratch(kNumGhosts) {}

void Synth::prepare(double) {}

} // namespace ombrel
