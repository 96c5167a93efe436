#include <cmath>

#include "Synth.h"

namespace ombrel
{

double Synth::step(Voice& v, bool damperOn, double& directOut) const
{
    if (v.contact)
    {
        const double d = v.hammerPos - v.modes[kTine].dispGain * v.modes[kTine].im;
        double force = 0.0;
        if (d > 0.0)
        {
            force = v.hammerK * std::pow(d, v.hammerExponent);
            v.contactSeen = true;
        }
        else if (v.contactSeen)
        {
            v.contact = false;
        }
        if (v.contactLeft-- <= 1)
            v.contact = false;

        const double impulse = force * dt;
        v.hammerVel -= v.hammerInvMass * impulse;
        v.hammerPos += v.hammerVel * dt;
        for (auto& m : v.modes)
            m.re += m.forceGain * impulse;
    }

    const double target = damperOn ? 1.0 : 0.0;
    v.damper += (target - v.damper) * damperCoef;
    if (std::abs(target - v.damper) < 1e-12)
        v.damper = target;

    directOut = 0.0;
    if (v.modeMask == 0)
        return 0.0;

    double pickup = 0.0;
    double direct = 0.0;
    const double damper = v.damper;
    for (uint32_t bits = v.modeMask; bits != 0; bits &= bits - 1)
    {
        Mode& m = v.modes[__builtin_ctz(bits)];
        double c, s;
        if (damper == 0.0)
        {
            c = m.freeCos;
            s = m.freeSin;
        }
        else if (damper == 1.0)
        {
            c = m.dampCos;
            s = m.dampSin;
        }
        else
        {
            c = m.freeCos + (m.dampCos - m.freeCos) * damper;
            s = m.freeSin + (m.dampSin - m.freeSin) * damper;
        }
        const double re = m.re * c - m.im * s;
        const double im = m.re * s + m.im * c;
        m.re = re;
        m.im = im;
        pickup += m.outIm * im;
        direct += m.outRe * re;
    }
    directOut = direct;
    return pickup;
}

void Synth::renderVoice(Voice&, int) {}

} // namespace ombrel
