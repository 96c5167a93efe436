#include "VoiceLanes.h"

#include <cstring>

#include "CpuDispatch.h"
#include "Synth.h"

namespace ombrel
{
namespace
{

// Lane vectors of the compilers' vector extension; every operation on them is
// the plain IEEE operation per lane.
template <int W>
struct Lanes;

template <>
struct Lanes<2>
{
    typedef double D __attribute__((vector_size(16)));
    typedef int64_t M __attribute__((vector_size(16)));
};
template <>
struct Lanes<4>
{
    typedef double D __attribute__((vector_size(32)));
    typedef int64_t M __attribute__((vector_size(32)));
};
template <>
struct Lanes<8>
{
    typedef double D __attribute__((vector_size(64)));
    typedef int64_t M __attribute__((vector_size(64)));
};

#define OMBREL_LANE_FN [[gnu::always_inline]] inline

template <typename D>
OMBREL_LANE_FN D load(const double* p) noexcept
{
    D v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename D>
OMBREL_LANE_FN void store(double* p, D v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

template <typename D>
OMBREL_LANE_FN D splat(double x) noexcept
{
    D v;
    for (int i = 0; i < int(sizeof(D) / sizeof(double)); ++i)
        v[i] = x;
    return v;
}

// m ? a : b per lane, by bits.
template <typename D, typename M>
OMBREL_LANE_FN D select(M m, D a, D b) noexcept
{
    return (D)((m & (M)a) | (~m & (M)b));
}

template <typename D, typename M>
OMBREL_LANE_FN D magnitude(D x) noexcept
{
    return (D)((M)x & ~(M)splat<D>(-0.0));
}

// std::max(a, b) per lane: b where a < b, else a.
template <typename D, typename M>
OMBREL_LANE_FN D larger(D a, D b) noexcept
{
    return select<D, M>((M)(a < b), b, a);
}

template <int W>
OMBREL_LANE_FN void run(LaneGroup& g, int n, double sym, double damperCoef) noexcept
{
    using D = typename Lanes<W>::D;
    using M = typename Lanes<W>::M;
    const D zero = splat<D>(0.0);
    const D one = splat<D>(1.0);
    const D symV = splat<D>(sym);
    const D coef = splat<D>(damperCoef);
    const D tiny = splat<D>(1e-12);
    const D c29 = splat<D>(2.9);
    const D c16 = splat<D>(1.6);
    const uint32_t live = g.liveModes;

    D re[kNumModes], im[kNumModes];
    for (int m = 0; m < kNumModes; ++m)
    {
        re[m] = load<D>(g.re[m]);
        im[m] = load<D>(g.im[m]);
    }
    D damper = load<D>(g.damper);
    const D target = load<D>(g.damperTarget);
    D gain = load<D>(g.gain);
    const D gainTarget = load<D>(g.gainTarget);
    const D gainCoef = load<D>(g.gainCoef);
    D prevPickup = load<D>(g.prevPickup);
    const D pickupGain = load<D>(g.pickupGain);
    const D symOffset = load<D>(g.symOffset);
    const D directScale = load<D>(g.directScale);
    M glockOn;
    std::memcpy(&glockOn, g.glockOn, sizeof glockOn);
    D peak = load<D>(g.peak);

    // Rotations while the damper rests: lifted (0) takes the free one, down (1) the damped one.
    D restCos[kNumModes], restSin[kNumModes];
    if (g.settled)
    {
        const M lifted = (M)(damper == zero);
        for (int m = 0; m < kNumModes; ++m)
        {
            restCos[m] = select<D, M>(lifted, load<D>(g.freeCos[m]), load<D>(g.dampCos[m]));
            restSin[m] = select<D, M>(lifted, load<D>(g.freeSin[m]), load<D>(g.dampSin[m]));
        }
    }

    for (int i = 0; i < n; ++i)
    {
        D pickup = zero, direct = zero;
        if (g.settled)
        {
            // damper += (target - damper) * coef adds an exact zero here.
            for (uint32_t bits = live; bits != 0; bits &= bits - 1)
            {
                const int m = __builtin_ctz(bits);
                const D c = restCos[m], s = restSin[m];
                const D r = re[m] * c - im[m] * s;
                const D j = re[m] * s + im[m] * c;
                re[m] = r;
                im[m] = j;
                pickup += load<D>(g.outIm[m]) * j;
                direct += load<D>(g.outRe[m]) * r;
            }
        }
        else
        {
            damper += (target - damper) * coef;
            damper = select<D, M>((M)(magnitude<D, M>(target - damper) < tiny), target, damper);
            const M lifted = (M)(damper == zero);
            const M down = (M)(damper == one);
            for (uint32_t bits = live; bits != 0; bits &= bits - 1)
            {
                const int m = __builtin_ctz(bits);
                const D fc = load<D>(g.freeCos[m]), fs = load<D>(g.freeSin[m]);
                const D dc = load<D>(g.dampCos[m]), ds = load<D>(g.dampSin[m]);
                const D c = select<D, M>(lifted, fc, select<D, M>(down, dc, fc + (dc - fc) * damper));
                const D s = select<D, M>(lifted, fs, select<D, M>(down, ds, fs + (ds - fs) * damper));
                const D r = re[m] * c - im[m] * s;
                const D j = re[m] * s + im[m] * c;
                re[m] = r;
                im[m] = j;
                pickup += load<D>(g.outIm[m]) * j;
                direct += load<D>(g.outRe[m]) * r;
            }
        }

        const D c = pickup + symV + symOffset;
        gain += (gainTarget - gain) * gainCoef;
        const D pk = one / (c * c + one);
        const D xA = (pk - prevPickup) * pickupGain * gain;
        prevPickup = pk;

        D glockSum = zero;
        for (int m = kGlock0; m < kNumModes; ++m)
            glockSum += re[m];
        const D glock = select<D, M>(glockOn, glockSum, zero);
        const D r6 = re[kBellCompanion];
        const D u = pickup * directScale;
        const D xB = ((one + c29 * u + u * u) * r6 + glock + (one + c16 * u + u * u) * (direct - glock - r6)) * gain;
        peak = larger<D, M>(larger<D, M>(peak, magnitude<D, M>(xA)), magnitude<D, M>(xB));

        store(g.outA + i * W, xA);
        store(g.outB + i * W, xB);
        store(g.outGain + i * W, gain);
    }

    for (int m = 0; m < kNumModes; ++m)
    {
        store(g.re[m], re[m]);
        store(g.im[m], im[m]);
    }
    store(g.damper, damper);
    store(g.gain, gain);
    store(g.prevPickup, prevPickup);
    store(g.peak, peak);
}

template <int W>
OMBREL_LANE_FN void runExtras(ExtraGroup& g, int n) noexcept
{
    using D = typename Lanes<W>::D;
    using M = typename Lanes<W>::M;
    const D zero = splat<D>(0.0);
    const D two = splat<D>(2.0);
    const D combFloor = splat<D>(1e-4);
    const uint32_t live = g.liveLines;
    M hasLines, hasAir;
    std::memcpy(&hasLines, g.hasLines, sizeof hasLines);
    std::memcpy(&hasAir, g.hasAir, sizeof hasAir);
    const D air = load<D>(g.air);
    const D airCount = load<D>(g.airCount);
    D peak = load<D>(g.peak);
    D airRe[3], airIm[3];
    for (int r = 0; r < 3; ++r)
    {
        airRe[r] = load<D>(g.airRe[r]);
        airIm[r] = load<D>(g.airIm[r]);
    }

    for (int i = 0; i < n; ++i)
    {
        D direct = load<D>(g.inB[i]);

        D sum = zero;
        for (uint32_t bits = live; bits != 0; bits &= bits - 1)
        {
            const int j = __builtin_ctz(bits);
            const D zr = load<D>(g.lineRe[j]), zi = load<D>(g.lineIm[j]);
            const D rr = load<D>(g.lineRotRe[j]), ri = load<D>(g.lineRotIm[j]);
            const D re = zr * rr - zi * ri;
            const D im = zr * ri + zi * rr;
            store(g.lineRe[j], re);
            store(g.lineIm[j], im);
            sum += im;
        }
        sum *= load<D>(g.fade[i]);
        direct = select<D, M>(hasLines, direct + sum, direct);
        peak = select<D, M>(hasLines, larger<D, M>(peak, magnitude<D, M>(sum)), peak);

        for (int r = 0; r < 3; ++r)
        {
            const D zr = airRe[r], zi = airIm[r];
            const D rr = load<D>(g.airStepRe[r]), ri = load<D>(g.airStepIm[r]);
            airRe[r] = zr * rr - zi * ri;
            airIm[r] = zr * ri + zi * rr;
        }
        const D s = two * airIm[2];
        const D comb = select<D, M>((M)(magnitude<D, M>(s) > combFloor), (airIm[0] - airIm[1]) / s, airCount);
        const D xC = load<D>(g.gain[i]) * air * comb;
        direct = select<D, M>(hasAir, direct + xC, direct);
        peak = select<D, M>(hasAir, larger<D, M>(peak, magnitude<D, M>(xC)), peak);

        store(g.outB + i * W, direct);
    }

    for (int r = 0; r < 3; ++r)
    {
        store(g.airRe[r], airRe[r]);
        store(g.airIm[r], airIm[r]);
    }
    store(g.peak, peak);
}

void runBaseline(LaneGroup& g, int n, double sym, double damperCoef) noexcept
{
    run<2>(g, n, sym, damperCoef);
}

void extrasBaseline(ExtraGroup& g, int n) noexcept
{
    runExtras<2>(g, n);
}

#if OMBREL_CPU_DISPATCH
__attribute__((target("avx2"))) void runAvx2(LaneGroup& g, int n, double sym, double damperCoef) noexcept
{
    run<4>(g, n, sym, damperCoef);
}

__attribute__((target("avx512f"))) void runAvx512(LaneGroup& g, int n, double sym, double damperCoef) noexcept
{
    run<8>(g, n, sym, damperCoef);
}

__attribute__((target("avx2"))) void extrasAvx2(ExtraGroup& g, int n) noexcept
{
    runExtras<4>(g, n);
}

__attribute__((target("avx512f"))) void extrasAvx512(ExtraGroup& g, int n) noexcept
{
    runExtras<8>(g, n);
}
#endif

struct Kernel
{
    void (*run)(LaneGroup&, int, double, double) noexcept;
    void (*extras)(ExtraGroup&, int) noexcept;
    int lanes;
};

Kernel kernel(InstructionSet set) noexcept
{
#if OMBREL_CPU_DISPATCH
    const InstructionSet widest = instructionSet();
    if (set == InstructionSet::avx512 && widest == InstructionSet::avx512)
        return { runAvx512, extrasAvx512, 8 };
    if (set != InstructionSet::baseline && widest != InstructionSet::baseline)
        return { runAvx2, extrasAvx2, 4 };
#else
    (void)set;
#endif
    return { runBaseline, extrasBaseline, 2 };
}

} // namespace

int laneCount(InstructionSet set) noexcept
{
    return kernel(set).lanes;
}

void runLanes(InstructionSet set, LaneGroup& g, int n, double sym, double damperCoef) noexcept
{
    kernel(set).run(g, n, sym, damperCoef);
}

void runExtraLanes(InstructionSet set, ExtraGroup& g, int n) noexcept
{
    kernel(set).extras(g, n);
}

} // namespace ombrel
