#include "Synth.h"

namespace ombrel
{

void Synth::calibrate(int, Voice&) const {}

} // namespace ombrel
