#include "Synth.h"

namespace ombrel
{

Synth::Synth() : ghosts(kNumGhosts), scratch(kNumGhosts) {}

void Synth::prepare(double) {}
void Synth::setParams(const Params& p) { params = p; }
void Synth::render(float* left, float* right, int n)
{
    for (int i = 0; i < n; ++i)
        left[i] = right[i] = 0.0f;
}
void Synth::noteOn(int, float) {}
void Synth::noteOff(int) {}
void Synth::allNotesOff() {}
void Synth::calibrate(int, Voice&) const {}
double Synth::step(Voice&, bool, double& directOut) const
{
    directOut = 0.0;
    return 0.0;
}
void Synth::renderVoice(Voice&, int) {}

} // namespace ombrel
