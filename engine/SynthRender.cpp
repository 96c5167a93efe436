#include "Synth.h"

namespace ombrel
{

void Synth::setParams(const Params& p) { params = p; }

void Synth::render(float* left, float* right, int n)
{
    for (int i = 0; i < n; ++i)
        left[i] = right[i] = 0.0f;
}

} // namespace ombrel
