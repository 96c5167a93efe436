#include "Synth.h"

namespace ombrel
{

void Synth::noteOn(int, float) {}
void Synth::noteOff(int) {}
void Synth::allNotesOff() {}

} // namespace ombrel
