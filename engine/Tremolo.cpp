#include "Tremolo.h"

#include <array>
#include <cmath>

#include "Maths.h"

namespace ombrel
{
namespace
{

double fraction(double p) noexcept
{
    return p - std::floor(p);
}

// One tremolo shape at phase p.
double shapeAt(int shape, bool triStereo, double p) noexcept
{
    switch (shape)
    {
        case 1: return fraction(p) < (triStereo ? 1.0 / 3.0 : 0.5) ? 1.0 : 0.0;
        case 2: return 1.0 - fraction(p);
        default: return 0.5 + 0.5 * std::cos(2.0 * kPi * p);
    }
}

// Left and right gains (before depth) at phase u.
void shapes(int shape, bool triStereo, double u, double& vl, double& vr) noexcept
{
    if (triStereo)
    {
        const double middle = 0.5 * shapeAt(shape, true, u - 1.0 / 3.0);
        vl = shapeAt(shape, true, u) + middle;
        vr = shapeAt(shape, true, u - 2.0 / 3.0) + middle;
    }
    else
    {
        vl = shapeAt(shape, false, u);
        vr = shapeAt(shape, false, u - 0.5);
    }
}

inline void advance(double& phase, const ChainSettings& c) noexcept
{
    phase += c.tremStep;
    if (phase >= 1.0)
        phase -= 1.0;
}

// One smoothing step of a gain towards the shape value v.
inline double smooth(double gain, double v, const ChainSettings& c) noexcept
{
    return gain + (c.tremFloor + c.tremScale * v - gain) * c.tremSmooth;
}

} // namespace

// Over 240 phases, so that every shape has unit RMS gain at full depth. Six
// possible values, computed once.
double Tremolo::normalisation(bool triStereo, int shape) noexcept
{
    static const auto table = [] {
        std::array<std::array<double, 3>, 2> norms {};
        for (int tri = 0; tri < 2; ++tri)
            for (int sh = 0; sh < 3; ++sh)
            {
                double sum = 0.0;
                for (int i = 0; i < 240; ++i)
                {
                    double vl, vr;
                    shapes(sh, tri != 0, i / 240.0, vl, vr);
                    sum += vl * vl;
                }
                norms[static_cast<size_t>(tri)][static_cast<size_t>(sh)] = 1.0 / std::sqrt(sum / 240.0);
            }
        return norms;
    }();
    const int row = (shape == 1 || shape == 2) ? shape : 0; // any other shape acts as Sine
    return table[triStereo ? 1 : 0][static_cast<size_t>(row)];
}

void Tremolo::reset() noexcept
{
    gain[0] = gain[1] = 1.0;
    phase = 0.0;
}

void Tremolo::process(double* l, double* r, int count, const ChainSettings& c) noexcept
{
    double g0 = gain[0], g1 = gain[1], u = phase;
    for (int i = 0; i < count; ++i)
    {
        // At depth 0 the shapes are multiplied by zero: an exact zero without them.
        double vl = 0.0, vr = 0.0;
        if (c.tremolo)
            shapes(c.tremShape, c.triStereo, u, vl, vr);
        advance(u, c);
        g0 = smooth(g0, vl, c);
        g1 = smooth(g1, vr, c);
        l[i] *= g0;
        r[i] *= g1;
    }
    gain[0] = g0;
    gain[1] = g1;
    phase = u;
}

bool Tremolo::rests(const ChainSettings& c) const noexcept
{
    return !c.tremolo && sameBits(smooth(gain[0], 0.0, c), gain[0]) && sameBits(smooth(gain[1], 0.0, c), gain[1])
           && isSilent(0.0 * gain[0]) && isSilent(0.0 * gain[1]);
}

void Tremolo::skip(int count, const ChainSettings& c) noexcept
{
    double u = phase;
    for (int i = 0; i < count; ++i)
        advance(u, c);
    phase = u;
}

} // namespace ombrel
