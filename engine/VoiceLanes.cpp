/*
 * Runs the engine's per-voice synthesis several voices at once, one voice per lane, using the
 * compilers' vector extension. Each block kind has a template that takes the lane width W: 2 lanes
 * for the baseline build, 4 under AVX2 and 8 under AVX-512. kernel() picks a width from the
 * requested set and the processor's widest, and the public run...Lanes entries and addRows
 * dispatch through it. Each block loads its group's state from the lane arrays, steps it for n
 * samples and stores the state back. The mode runs write their outputs sample by sample and
 * transpose them into lane rows at the end, while the extras transpose their row inputs the other
 * way first.
 */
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

// D holds two doubles in 16 bytes. M is the integer vector of the same size. A comparison of two D
// values gives an M lane of all ones (-1) where it holds and 0 where it does not, which is the
// form that select expects.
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

// Forced inlining puts each helper's vector code inside the target-attributed entry that calls it,
// so the helper is built for that entry's instruction set.
#define OMBREL_LANE_FN [[gnu::always_inline]] inline

// The copy reads sizeof(D) / 8 consecutive doubles through memcpy, so p need not be aligned to the
// vector's size and no pointer cast is involved.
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

// Every lane gets the same value. splat<D>(-0.0) has only the sign bit set in each lane, and
// magnitude uses it as a bit mask.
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
    // The blend works on bits, so each mask lane must be all ones or all zeros, as comparisons
    // produce. The bits of a chosen value come through exactly, including the sign of a zero and
    // NaNs.
    return (D)((m & (M)a) | (~m & (M)b));
}

template <typename D, typename M>
OMBREL_LANE_FN D magnitude(D x) noexcept
{
    // Clearing the sign bit gives |x| in each lane, so -0 becomes +0, and a NaN stays a NaN with
    // its sign cleared.
    return (D)((M)x & ~(M)splat<D>(-0.0));
}

// std::max(a, b) per lane: b where a < b, else a.
template <typename D, typename M>
OMBREL_LANE_FN D larger(D a, D b) noexcept
{
    // If either value is a NaN, a < b is false and a is kept. On ties a is also kept, so
    // larger(-0, +0) is -0.
    return select<D, M>((M)(a < b), b, a);
}

// Transposes a W x W block held as W vectors: v[r][c] becomes v[c][r]. Each
// stage swaps one bit of the row index with that bit of the column index.
OMBREL_LANE_FN void transposeBlock(typename Lanes<2>::D (&v)[2]) noexcept
{
    // Lanes 0 to 1 come from v[0] and 2 to 3 from v[1]. Starting from v0 = (a0 a1) and v1 = (b0
    // b1), this gives v0 = (a0 b0) and v1 = (a1 b1).
    const auto a = __builtin_shufflevector(v[0], v[1], 0, 2);
    const auto b = __builtin_shufflevector(v[0], v[1], 1, 3);
    v[0] = a;
    v[1] = b;
}

OMBREL_LANE_FN void transposeBlock(typename Lanes<4>::D (&v)[4]) noexcept
{
    for (int t = 0; t < 4; t += 2)
    {
        // This first stage pairs adjacent rows lane by lane. For example, v0 = (a0 a1 a2 a3) and
        // v1 = (b0 b1 b2 b3) become (a0 b0 a2 b2) and (a1 b1 a3 b3).
        const auto a = __builtin_shufflevector(v[t], v[t + 1], 0, 4, 2, 6);
        const auto b = __builtin_shufflevector(v[t], v[t + 1], 1, 5, 3, 7);
        v[t] = a;
        v[t + 1] = b;
    }
    // The second stage swaps two-lane halves between rows t and t + 2. After it, v0 = (a0 b0 c0
    // d0), v1 = (a1 b1 c1 d1), and so on.
    for (int t = 0; t < 2; ++t)
    {
        const auto a = __builtin_shufflevector(v[t], v[t + 2], 0, 1, 4, 5);
        const auto b = __builtin_shufflevector(v[t], v[t + 2], 2, 3, 6, 7);
        v[t] = a;
        v[t + 2] = b;
    }
}

OMBREL_LANE_FN void transposeBlock(typename Lanes<8>::D (&v)[8]) noexcept
{
    for (int t = 0; t < 8; t += 2)
    {
        const auto a = __builtin_shufflevector(v[t], v[t + 1], 0, 8, 2, 10, 4, 12, 6, 14);
        const auto b = __builtin_shufflevector(v[t], v[t + 1], 1, 9, 3, 11, 5, 13, 7, 15);
        v[t] = a;
        v[t + 1] = b;
    }
    // Rows 0 with 2, 1 with 3, 4 with 6 and 5 with 7 swap their two-lane pairs within each
    // four-lane half.
    for (const int t : { 0, 1, 4, 5 })
    {
        const auto a = __builtin_shufflevector(v[t], v[t + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        const auto b = __builtin_shufflevector(v[t], v[t + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        v[t] = a;
        v[t + 2] = b;
    }
    // The last stage swaps four-lane halves between rows t and t + 4, which completes the 8 x 8
    // transpose.
    for (int t = 0; t < 4; ++t)
    {
        const auto a = __builtin_shufflevector(v[t], v[t + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        const auto b = __builtin_shufflevector(v[t], v[t + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        v[t] = a;
        v[t + 4] = b;
    }
}

// n samples of W lanes, sample by sample (from[i * W + l]), into one row per
// lane (to[l * 2 * kChunk + i]).
template <int W>
OMBREL_LANE_FN void toLaneRows(const double* from, double* to, int n) noexcept
{
    using D = typename Lanes<W>::D;
    // Lane rows sit 2 * kChunk apart, so n must not exceed 2 * kChunk or one row runs into the
    // next. Whole W x W blocks go through the transpose and the rest are copied one value at a
    // time. For example, with W = 2 and n = 5, blocks start at i = 0 and i = 2, and sample 4 is
    // copied alone.
    int i = 0;
    for (; i + W <= n; i += W)
    {
        D v[W];
        for (int t = 0; t < W; ++t)
            v[t] = load<D>(from + (i + t) * W);
        transposeBlock(v);
        for (int l = 0; l < W; ++l)
            store(to + l * 2 * kChunk + i, v[l]);
    }
    for (; i < n; ++i)
        for (int l = 0; l < W; ++l)
            to[l * 2 * kChunk + i] = from[i * W + l];
}

// G runs at once: each run's sums are chains of dependent additions, so two
// independent runs keep the arithmetic units busy.
template <int W, int G>
OMBREL_LANE_FN void run(const LaneRun* runs, int n, double sym, double damperCoef, double floor) noexcept
{
    using D = typename Lanes<W>::D;
    using M = typename Lanes<W>::M;
    const D zero = splat<D>(0.0);
    const D one = splat<D>(1.0);
    const D symV = splat<D>(sym);
    const D coef = splat<D>(damperCoef);
    const D tiny = splat<D>(1e-12);
    // 2.9 weights the bell companion's mode and 1.6 the other modes in the direct output's
    // quadratic in u.
    const D c29 = splat<D>(2.9);
    const D c16 = splat<D>(1.6);
    // Only the first run's group is asked. With two runs, both are stepped by that group's
    // setting.
    const bool settled = runs[0].group->settled;
    // A mode off in every lane is at rest there (a mode leaves the mask with
    // its state zeroed) and would turn by identity with zero weight: it is
    // left out, its state untouched. The glock modes' sum skips exact zeros.
    uint32_t live = 0;
    for (int k = 0; k < G; ++k)
        live |= runs[k].live;
    // Bit m of live stands for mode m. The mask ~((1u << kGlock0) - 1) keeps only the live modes
    // from kGlock0 up, and these count only if some lane of some run has glockOn set. Otherwise
    // glockLive stays 0.
    uint32_t glockLive = 0;
    for (int k = 0; k < G; ++k)
        for (int l = 0; l < W; ++l)
            glockLive |= runs[k].group->glockOn[runs[k].first + l] != 0 ? live & ~((1u << kGlock0) - 1) : 0;

    // Lane arrays of run k start at lane `first` of its group.
    LaneGroup* group[G];
    int first[G];
    for (int k = 0; k < G; ++k)
    {
        group[k] = runs[k].group;
        first[k] = runs[k].first;
    }
    // The outputs sample by sample, turned into rows per lane at the end.
    alignas(64) double outA[G][2 * kChunk * W];
    alignas(64) double outB[G][2 * kChunk * W];
    alignas(64) double outGain[G][2 * kChunk * W];
    D re[G][kNumModes], im[G][kNumModes];
    D restCos[G][kNumModes], restSin[G][kNumModes];
    D damper[G], target[G], gain[G], gainTarget[G], gainCoef[G], prevPickup[G], pickupGain[G], symOffset[G],
        directScale[G], peak[G];
    M glockOn[G];
    for (int k = 0; k < G; ++k)
    {
        const LaneGroup& g = *group[k];
        const int f = first[k];
        for (int m = 0; m < kNumModes; ++m)
            re[k][m] = im[k][m] = zero;
        // bits &= bits - 1 clears the lowest set bit and __builtin_ctz gives its index, so the
        // live modes are visited in increasing order. For example, bits = 0b1010 visits mode 1 and
        // then mode 3. Modes that are not live stay zero and are never loaded or stored.
        for (uint32_t bits = live; bits != 0; bits &= bits - 1)
        {
            const int m = __builtin_ctz(bits);
            re[k][m] = load<D>(g.re[m] + f);
            im[k][m] = load<D>(g.im[m] + f);
        }
        damper[k] = load<D>(g.damper + f);
        target[k] = load<D>(g.damperTarget + f);
        gain[k] = load<D>(g.gain + f);
        gainTarget[k] = load<D>(g.gainTarget + f);
        gainCoef[k] = load<D>(g.gainCoef + f);
        prevPickup[k] = load<D>(g.prevPickup + f);
        pickupGain[k] = load<D>(g.pickupGain + f);
        symOffset[k] = load<D>(g.symOffset + f);
        directScale[k] = load<D>(g.directScale + f);
        // glockOn is read as a mask of W 64-bit entries. The glock select blends it by bits, so
        // each entry acts as an all-ones or all-zero lane.
        std::memcpy(&glockOn[k], g.glockOn + f, sizeof glockOn[k]);
        peak[k] = zero;
        // Rotations while the damper rests: lifted (0) takes the free one, down (1) the damped one.
        if (settled)
        {
            // Only a damper that is exactly zero counts as lifted. Any other resting value takes
            // the damped rotation.
            const M lifted = (M)(damper[k] == zero);
            for (uint32_t bits = live; bits != 0; bits &= bits - 1)
            {
                const int m = __builtin_ctz(bits);
                restCos[k][m] = select<D, M>(lifted, load<D>(g.freeCos[m] + f), load<D>(g.dampCos[m] + f));
                restSin[k][m] = select<D, M>(lifted, load<D>(g.freeSin[m] + f), load<D>(g.dampSin[m] + f));
            }
        }
    }

    // Without the bell companion and the glock modes in any lane, r6 and the
    // glock sum are +0, so the direct output's first two terms add +0 (A * r6
    // is a zero, A finite) and direct - glock - r6 is direct (a sum from +0 is
    // never -0): xB = ((1 + 1.6 u + u^2) * direct) * gain, exactly.
    const bool plain = (live & (1u << kBellCompanion)) == 0 && glockLive == 0;
    // A gain at its fixed point stays there for the stretch.
    bool steady = true;
    // The update is tried once per lane. If it leaves every gain of every run equal to itself, for
    // example where gain already equals gainTarget, it would do so at every sample, since its
    // inputs stay constant. It is then skipped in the loop.
    for (int k = 0; k < G; ++k)
    {
        const M still = (M)(gain[k] + (gainTarget[k] - gain[k]) * gainCoef[k] == gain[k]);
        for (int l = 0; l < W; ++l)
            steady = steady && still[l] != 0;
    }

    for (int i = 0; i < n; ++i)
    {
        D pickup[G], direct[G];
        for (int k = 0; k < G; ++k)
            pickup[k] = direct[k] = zero;
        if (settled)
        {
            // damper += (target - damper) * coef adds an exact zero here.
            for (uint32_t bits = live; bits != 0; bits &= bits - 1)
            {
                // Each step multiplies the mode by the unit rotation (c + i s). The pickup sum
                // gathers the imaginary parts and the direct sum the real parts, each weighted by
                // the mode's outputs. Modes go in the outer loop, so each run's sums take their
                // terms in mode order.
                const int m = __builtin_ctz(bits);
                for (int k = 0; k < G; ++k)
                {
                    const D c = restCos[k][m], s = restSin[k][m];
                    const D r = re[k][m] * c - im[k][m] * s;
                    const D j = re[k][m] * s + im[k][m] * c;
                    re[k][m] = r;
                    im[k][m] = j;
                    pickup[k] += load<D>(group[k]->outIm[m] + first[k]) * j;
                    direct[k] += load<D>(group[k]->outRe[m] + first[k]) * r;
                }
            }
        }
        else
        {
            M lifted[G], down[G];
            for (int k = 0; k < G; ++k)
            {
                // The one-pole step moves the damper towards its target. Within 1e-12 it snaps to
                // the target exactly. For example, 0.99999999999995 against 1 differs by 5e-14 and
                // becomes 1. This snap is what lets the exact 0 and 1 tests below hold.
                damper[k] += (target[k] - damper[k]) * coef;
                damper[k] =
                    select<D, M>((M)(magnitude<D, M>(target[k] - damper[k]) < tiny), target[k], damper[k]);
                lifted[k] = (M)(damper[k] == zero);
                down[k] = (M)(damper[k] == one);
            }
            for (uint32_t bits = live; bits != 0; bits &= bits - 1)
            {
                const int m = __builtin_ctz(bits);
                for (int k = 0; k < G; ++k)
                {
                    const LaneGroup& g = *group[k];
                    const int f = first[k];
                    const D fc = load<D>(g.freeCos[m] + f), fs = load<D>(g.freeSin[m] + f);
                    const D dc = load<D>(g.dampCos[m] + f), ds = load<D>(g.dampSin[m] + f);
                    // At exactly 0 or 1 the stored free or damped rotation is used unchanged. In
                    // between, the two are blended linearly; with a damper of 0.25, c = fc + 0.25
                    // * (dc - fc). The exact ends avoid the rounding that fc + (dc - fc) * 1 could
                    // bring.
                    const D c =
                        select<D, M>(lifted[k], fc, select<D, M>(down[k], dc, fc + (dc - fc) * damper[k]));
                    const D s =
                        select<D, M>(lifted[k], fs, select<D, M>(down[k], ds, fs + (ds - fs) * damper[k]));
                    const D r = re[k][m] * c - im[k][m] * s;
                    const D j = re[k][m] * s + im[k][m] * c;
                    re[k][m] = r;
                    im[k][m] = j;
                    pickup[k] += load<D>(g.outIm[m] + f) * j;
                    direct[k] += load<D>(g.outRe[m] + f) * r;
                }
            }
        }

        for (int k = 0; k < G; ++k)
        {
            // pk = 1 / (c^2 + 1) lies in (0, 1]. For example, c = 0 gives 1 and c = 1 gives 0.5.
            // xA is the change in pk since the previous sample, and prevPickup carries that value
            // over from one call to the next.
            const D c = pickup[k] + symV + symOffset[k];
            if (!steady)
                gain[k] += (gainTarget[k] - gain[k]) * gainCoef[k];
            const D pk = one / (c * c + one);
            const D xA = (pk - prevPickup[k]) * pickupGain[k] * gain[k];
            prevPickup[k] = pk;

            // In the general case, the bell companion's real part is weighted by 1 + 2.9u + u^2
            // and the glock modes go through unweighted. The rest of the direct sum gets 1 + 1.6u
            // + u^2. With u = 0.5, these weights are 2.7 and 2.05.
            const D u = pickup[k] * directScale[k];
            D xB;
            if (plain)
                xB = ((one + c16 * u + u * u) * direct[k]) * gain[k];
            else
            {
                // Only lanes whose glockOn is set keep this sum of glock real parts. All other
                // lanes take +0.
                D glockSum = zero;
                for (uint32_t bits = glockLive; bits != 0; bits &= bits - 1)
                    glockSum += re[k][__builtin_ctz(bits)];
                const D glock = select<D, M>(glockOn[k], glockSum, zero);
                const D r6 = re[k][kBellCompanion];
                xB = ((one + c29 * u + u * u) * r6 + glock + (one + c16 * u + u * u) * (direct[k] - glock - r6))
                     * gain[k];
            }
            // The peak restarts at zero on every call and overwrites g.peak, so it covers this
            // stretch alone.
            peak[k] = larger<D, M>(larger<D, M>(peak[k], magnitude<D, M>(xA)), magnitude<D, M>(xB));

            store(outA[k] + i * W, xA);
            store(outB[k] + i * W, xB);
            store(outGain[k] + i * W, gain[k]);
        }
    }

    // The silence check's look at the modes, as the single-voice one does it
    // over the mask in mode order (a mode off in a lane is at rest with zero
    // weight: an exact +0 in the energy): the energy, and the modes that may
    // have fallen below the floor. The exact test, weight * gain * sqrt(re^2 +
    // im^2) < floor, can only hold where the square of its left side is below
    // floor^2 by a rounding or two; the caller makes it for the few modes flagged.
    const D four = splat<D>(4.0);
    const D c21 = splat<D>(2.1);
    // The floor is squared so that no square root is needed. The 1e-6 margin flags a mode whose
    // exact test could still pass after rounding. For example, a floor of 1e-3 gives a threshold
    // of just over 1e-6.
    const D maybeBelow = splat<D>(floor * floor * (1.0 + 1e-6));
    for (int k = 0; k < G; ++k)
    {
        LaneGroup& g = *group[k];
        const int f = first[k];
        const D loudest = larger<D, M>(gainTarget[k], gain[k]);
        const D pickupWeight = c21 * pickupGain[k];
        D energy = zero;
        // Comparing zero with itself for inequality gives an all-zero mask, so every lane starts
        // with no quiet modes.
        M quiet = (M)(zero != zero);
        for (uint32_t bits = live; bits != 0; bits &= bits - 1)
        {
            const int m = __builtin_ctz(bits);
            const D e = re[k][m] * re[k][m] + im[k][m] * im[k][m];
            energy += load<D>(g.energyWeight[m] + f) * e;
            const D a = (four * magnitude<D, M>(load<D>(g.outRe[m] + f))
                         + pickupWeight * magnitude<D, M>(load<D>(g.outIm[m] + f)))
                        * loudest;
            // A comparison lane is -1 or 0. The & 1 makes it 1 or 0, and the shift puts it at bit
            // m, so each lane gets its own mask of quiet modes.
            quiet |= (((M)(a * (a * e) < maybeBelow)) & 1) << m;
        }
        // The caller's buffers receive W rows per run, spaced 2 * kChunk apart.
        toLaneRows<W>(outA[k], runs[k].outA, n);
        toLaneRows<W>(outB[k], runs[k].outB, n);
        toLaneRows<W>(outGain[k], runs[k].outGain, n);
        // Only the live modes are written back, and all others keep their stored state.
        store(g.energy + f, energy);
        std::memcpy(g.quiet + f, &quiet, sizeof quiet);
        for (uint32_t bits = live; bits != 0; bits &= bits - 1)
        {
            const int m = __builtin_ctz(bits);
            store(g.re[m] + f, re[k][m]);
            store(g.im[m] + f, im[k][m]);
        }
        store(g.damper + f, damper[k]);
        store(g.gain + f, gain[k]);
        store(g.prevPickup + f, prevPickup[k]);
        store(g.peak + f, peak[k]);
    }
}

template <int W>
OMBREL_LANE_FN void runGroups(const LaneRun* runs, int count, int n, double sym, double damperCoef,
                              double floor) noexcept
{
    // Any count other than 2 processes runs[0] alone.
    if (count == 2)
        run<W, 2>(runs, n, sym, damperCoef, floor);
    else
        run<W, 1>(runs, n, sym, damperCoef, floor);
}

// One row of n samples per lane (rows[l][i]) into n samples of W lanes (to[i * W + l]).
template <int W>
OMBREL_LANE_FN void fromLaneRows(const double* const* rows, double* to, int n) noexcept
{
    using D = typename Lanes<W>::D;
    // This is the inverse of toLaneRows. Each lane's row is reached through its own pointer, and
    // the output is sample-major.
    int i = 0;
    for (; i + W <= n; i += W)
    {
        D v[W];
        for (int l = 0; l < W; ++l)
            v[l] = load<D>(rows[l] + i);
        transposeBlock(v);
        for (int t = 0; t < W; ++t)
            store(to + (i + t) * W, v[t]);
    }
    for (; i < n; ++i)
        for (int l = 0; l < W; ++l)
            to[i * W + l] = rows[l][i];
}

template <int W>
OMBREL_LANE_FN void runExtras(ExtraGroup& g, int n) noexcept
{
    // The inputs come as lane rows and are turned sample-major here, so n must be at most 2 *
    // kChunk.
    alignas(64) double fade[2 * kChunk * W];
    alignas(64) double gain[2 * kChunk * W];
    alignas(64) double inB[2 * kChunk * W];
    fromLaneRows<W>(g.fade, fade, n);
    fromLaneRows<W>(g.gain, gain, n);
    fromLaneRows<W>(g.inB, inB, n);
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
    bool anyAir = false; // the air's steps change nothing in a lane without air
    for (int l = 0; l < W; ++l)
        anyAir = anyAir || g.hasAir[l] != 0;
    D peak = load<D>(g.peak);
    D airRe[3], airIm[3];
    for (int r = 0; r < 3; ++r)
    {
        airRe[r] = load<D>(g.airRe[r]);
        airIm[r] = load<D>(g.airIm[r]);
    }

    for (int i = 0; i < n; ++i)
    {
        D direct = load<D>(inB + i * W);

        D sum = zero;
        // Each live line is a phasor turned by its own rotation every sample and written straight
        // back to the group. Their imaginary parts are summed and scaled by the fade. The sum is
        // added, and counted in the peak, only in lanes that have lines.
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
        sum *= load<D>(fade + i * W);
        direct = select<D, M>(hasLines, direct + sum, direct);
        peak = select<D, M>(hasLines, larger<D, M>(peak, magnitude<D, M>(sum)), peak);

        if (anyAir)
        {
            for (int r = 0; r < 3; ++r)
            {
                const D zr = airRe[r], zi = airIm[r];
                const D rr = load<D>(g.airStepRe[r]), ri = load<D>(g.airStepIm[r]);
                airRe[r] = zr * rr - zi * ri;
                airIm[r] = zr * ri + zi * rr;
            }
            // The quotient is computed in every lane and dropped where |s| is at most 1e-4, so a
            // zero divisor there leaves no trace. Those lanes take airCount instead.
            const D s = two * airIm[2];
            const D comb =
                select<D, M>((M)(magnitude<D, M>(s) > combFloor), (airIm[0] - airIm[1]) / s, airCount);
            const D xC = load<D>(gain + i * W) * air * comb;
            direct = select<D, M>(hasAir, direct + xC, direct);
            peak = select<D, M>(hasAir, larger<D, M>(peak, magnitude<D, M>(xC)), peak);
        }

        // Unlike the inputs, the output is written sample-major. The peak starts from the stored
        // g.peak, so it carries over between calls.
        store(g.outB + i * W, direct);
    }

    for (int r = 0; r < 3; ++r)
    {
        store(g.airRe[r], airRe[r]);
        store(g.airIm[r], airIm[r]);
    }
    store(g.peak, peak);
}

// The hammer noise's excitation for the whole stretch: the drawn values
// filtered (high-pass where set, two low-pass stages, two more before a bank),
// times the gain and the envelope, which follows the decaying levels.
template <int W>
OMBREL_LANE_FN void runExcitation(BankGroup& g, int n) noexcept
{
    using D = typename Lanes<W>::D;
    using M = typename Lanes<W>::M;
    // The envelope closes 1% of its distance to thud + level each sample. From 0 with thud + level
    // = 1, it is 0.01 after the first sample.
    const D follow = splat<D>(0.01);
    const bool bank = g.count > 0;
    M hasHp;
    std::memcpy(&hasHp, g.hasHp, sizeof hasHp);
    const D hpCoef = load<D>(g.hpCoef), lpCoef = load<D>(g.lpCoef);
    const D levelDecay = load<D>(g.levelDecay), thudDecay = load<D>(g.thudDecay);
    const D gain = load<D>(g.gain), direct = load<D>(g.direct);
    D prevX = load<D>(g.prevX), hp = load<D>(g.hp);
    D lp1 = load<D>(g.lp[0]), lp2 = load<D>(g.lp[1]), lp3 = load<D>(g.lp[2]), lp4 = load<D>(g.lp[3]);
    D env = load<D>(g.env), level = load<D>(g.level), thud = load<D>(g.thud);
    for (int i = 0; i < n; ++i)
    {
        D x = load<D>(g.x[i]);
        // The high-pass is computed in every lane. Lanes without it keep their prevX and hp frozen
        // and pass x through unchanged.
        const D y = (hp + x - prevX) * hpCoef;
        prevX = select<D, M>(hasHp, x, prevX);
        hp = select<D, M>(hasHp, y, hp);
        x = select<D, M>(hasHp, y, x);
        // Two one-pole low-pass stages share lpCoef. With a bank, two more are applied after them.
        lp1 += (x - lp1) * lpCoef;
        lp2 += (lp1 - lp2) * lpCoef;
        D h = lp2;
        if (bank)
        {
            lp3 += (lp2 - lp3) * lpCoef;
            lp4 += (lp3 - lp4) * lpCoef;
            h = lp4;
        }
        // The envelope is updated before it is used, while the levels decay after. The first
        // sample's output therefore already sees one step of the envelope.
        env += (thud + level - env) * follow;
        const D e = h * gain * env;
        level *= levelDecay;
        thud *= thudDecay;
        // With resonators, e is kept for them and direct * e is kept to be added to their partial
        // sums later.
        if (bank)
        {
            store(g.e[i], e);
            store(g.o[i], direct * e);
        }
        else
        {
            store(g.out + i * W, direct * e); // no resonators: the noise's own output is all
        }
    }
    store(g.prevX, prevX);
    store(g.hp, hp);
    store(g.lp[0], lp1);
    store(g.lp[1], lp2);
    store(g.lp[2], lp3);
    store(g.lp[3], lp4);
    store(g.env, env);
    store(g.level, level);
    store(g.thud, thud);
}

// K resonators from r0 on (a whole number of rounds: resonator r0 + q into
// sum q mod A) for the whole stretch, their state in registers. kFirst: the
// sums start here from zero.
template <int W, int A, int K, bool kFirst>
OMBREL_LANE_FN void resonateRounds(BankGroup& g, int r0, int n) noexcept
{
    // Each resonator is a two-pole recursion: y = a * y1 - b * y2 + in * e. Since K is a multiple
    // of A, each round gives every partial sum the same number of resonators. With A = 4 and K =
    // 8, resonators q = 0 and 4 go to sum 0, q = 1 and 5 go to sum 1, and so on.
    static_assert(K % A == 0);
    using D = typename Lanes<W>::D;
    const D zero = splat<D>(0.0);
    D y1[K], y2[K];
    for (int q = 0; q < K; ++q)
    {
        y1[q] = load<D>(g.y1[r0 + q]);
        y2[q] = load<D>(g.y2[r0 + q]);
    }
    for (int i = 0; i < n; ++i)
    {
        const D e = load<D>(g.e[i]);
        D y[K];
        for (int q = 0; q < K; ++q)
        {
            const int r = r0 + q;
            y[q] = load<D>(g.a[r]) * y1[q] - load<D>(g.b[r]) * y2[q] + load<D>(g.in[r]) * e;
            y2[q] = y1[q];
            y1[q] = y[q];
        }
        // The resonators are added in increasing q, so each partial sum keeps its resonators'
        // order. Unless kFirst is set, the sum continues from what earlier rounds stored in g.acc.
        for (int k = 0; k < A; ++k)
        {
            D sum = kFirst ? zero : load<D>(g.acc[i][k]);
            for (int q = k; q < K; q += A)
                sum += y[q];
            store(g.acc[i][k], sum);
        }
    }
    for (int q = 0; q < K; ++q)
    {
        store(g.y1[r0 + q], y1[q]);
        store(g.y2[r0 + q], y2[q]);
    }
}

// One resonator r for the whole stretch, into partial sum k.
template <int W>
OMBREL_LANE_FN void resonateOne(BankGroup& g, int r, int k, int n) noexcept
{
    using D = typename Lanes<W>::D;
    // The coefficients stay fixed for the stretch, and each sample's output is added onto partial
    // sum k.
    D y1 = load<D>(g.y1[r]), y2 = load<D>(g.y2[r]);
    const D a = load<D>(g.a[r]), b = load<D>(g.b[r]), in = load<D>(g.in[r]);
    for (int i = 0; i < n; ++i)
    {
        const D y = a * y1 - b * y2 + in * load<D>(g.e[i]);
        y2 = y1;
        y1 = y;
        store(g.acc[i][k], load<D>(g.acc[i][k]) + y);
    }
    store(g.y1[r], y1);
    store(g.y2[r], y2);
}

// The resonators a few at a time through the whole stretch (each partial sum
// still takes its resonators' outputs in resonator order, as sample by
// sample would), then per sample the partial sums in order, plus the noise's
// own output.
template <int W, int A>
OMBREL_LANE_FN void runBankPartials(BankGroup& g, int n) noexcept
{
    using D = typename Lanes<W>::D;
    // kAtOnce is 4 or 8, both multiples of either A, as the static_assert in resonateRounds
    // requires.
    constexpr int kAtOnce = W == 8 ? 8 : 4; // what the registers hold
    const D zero = splat<D>(0.0);
    const int count = g.count;
    // For example, with count = 13, A = 4 and W = 4: whole is 12. The first round covers
    // resonators 0 to 3 from zero, the next rounds cover 4 to 7 and 8 to 11, and resonator 12 goes
    // alone into sum 0. With fewer than kAtOnce whole resonators, the sums are cleared first
    // instead.
    const int whole = count - count % A;
    int r = 0;
    if (whole >= kAtOnce)
    {
        resonateRounds<W, A, kAtOnce, true>(g, 0, n);
        r = kAtOnce;
    }
    else
    {
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < A; ++k)
                store(g.acc[i][k], zero);
    }
    for (; r + kAtOnce <= whole; r += kAtOnce)
        resonateRounds<W, A, kAtOnce, false>(g, r, n);
    for (; r + A <= whole; r += A)
        resonateRounds<W, A, A, false>(g, r, n);
    // Resonators beyond the last whole round each go into partial sum 0.
    for (; r < count; ++r)
        resonateOne<W>(g, r, 0, n);
    // The partial sums are added in the order 0 to A - 1, and then the noise's own output.
    for (int i = 0; i < n; ++i)
    {
        D sum = zero;
        for (int k = 0; k < A; ++k)
            sum += load<D>(g.acc[i][k]);
        store(g.out + i * W, sum + load<D>(g.o[i]));
    }
    // The energy is the sum of y1^2 + y2^2 over every resonator after the stretch.
    D energy = zero;
    for (int q = 0; q < count; ++q)
    {
        const D y1 = load<D>(g.y1[q]), y2 = load<D>(g.y2[q]);
        energy += y1 * y1 + y2 * y2;
    }
    store(g.energy, energy);
}

template <int W>
OMBREL_LANE_FN void runBank(BankGroup& g, int n) noexcept
{
    runExcitation<W>(g, n);
    if (g.count == 0)
        return;
    // Any partials value other than 4 takes two partial sums.
    if (g.partials == 4)
        runBankPartials<W, 4>(g, n);
    else
        runBankPartials<W, 2>(g, n);
}

// The key tick: two high-pass and two low-pass stages, the smoothed level,
// which decays once the hold is over.
template <int W>
OMBREL_LANE_FN void runTick(TickGroup& g, int n) noexcept
{
    using D = typename Lanes<W>::D;
    using M = typename Lanes<W>::M;
    const D zero = splat<D>(0.0);
    const D one = splat<D>(1.0);
    // The smoothed level closes 10% of its distance to the level each sample.
    const D follow = splat<D>(0.1);
    const D hpCoef = load<D>(g.hpCoef), lpCoef = load<D>(g.lpCoef), decay = load<D>(g.decay);
    D prevX = load<D>(g.prevX), hp1 = load<D>(g.hp1), hp2 = load<D>(g.hp2);
    D lp1 = load<D>(g.lp1), lp2 = load<D>(g.lp2);
    D smooth = load<D>(g.smooth), level = load<D>(g.level), hold = load<D>(g.hold);
    for (int i = 0; i < n; ++i)
    {
        const D x = load<D>(g.x[i]);
        // There are two cascaded one-pole high-passes. The second takes the first's change, h1 -
        // hp1, where hp1 still holds the previous h1.
        const D h1 = (x + hp1 - prevX) * hpCoef;
        prevX = x;
        const D h2 = (hp2 + h1 - hp1) * hpCoef;
        hp1 = h1;
        hp2 = h2;
        lp1 += (h2 - lp1) * lpCoef;
        lp2 += (lp1 - lp2) * lpCoef;
        smooth += (level - smooth) * follow;
        store(g.out + i * W, lp2 * smooth);
        // hold counts down by one per sample while above zero, and the level decays only once it
        // is not. With hold = 2, the level first decays at the end of the third sample, so it
        // reaches the output from the fourth.
        const M holding = (M)(hold > zero);
        hold = select<D, M>(holding, hold - one, hold);
        level = select<D, M>(holding, level, level * decay);
    }
    store(g.prevX, prevX);
    store(g.hp1, hp1);
    store(g.hp2, hp2);
    store(g.lp1, lp1);
    store(g.lp2, lp2);
    store(g.smooth, smooth);
    store(g.level, level);
    store(g.hold, hold);
}

// The release noise, in the order of the voice's own loop; P partials (at
// least the most of any lane) in registers.
template <int W, int P>
OMBREL_LANE_FN void runReleasePartials(ReleaseGroup& g, int n) noexcept
{
    using D = typename Lanes<W>::D;
    using M = typename Lanes<W>::M;
    // Lanes with fewer partials than P have the extra ones switched off by partOn.
    const D zero = splat<D>(0.0);
    const D negativeZero = splat<D>(-0.0);
    const D fastDecay = splat<D>(g.fastDecay);
    const D step = load<D>(g.step), step2 = load<D>(g.step2), slowDecay = load<D>(g.slowDecay);
    const D hpCoef = load<D>(g.hpCoef);
    D c1[5], c2[5];
    for (int k = 0; k < 5; ++k)
    {
        c1[k] = load<D>(g.bq1[k]);
        c2[k] = load<D>(g.bq2[k]);
    }
    // P can be 0, and the arrays keep at least one element so that they are never zero-sized.
    D im[P > 0 ? P : 1], re[P > 0 ? P : 1];
    for (int p = 0; p < P; ++p)
    {
        im[p] = load<D>(g.partIm[p]);
        re[p] = load<D>(g.partRe[p]);
    }
    D amp0 = load<D>(g.amp[0]), amp1 = load<D>(g.amp[1]);
    D hp1 = load<D>(g.hp1), hp2 = load<D>(g.hp2), prevX = load<D>(g.prevX), prevHp1 = load<D>(g.prevHp1);
    D s1a = load<D>(g.bq1State[0]), s1b = load<D>(g.bq1State[1]);
    D s2a = load<D>(g.bq2State[0]), s2b = load<D>(g.bq2State[1]);
    const bool knocks = g.knocks;
    for (int i = 0; i < n; ++i)
    {
        if (knocks)
        {
            M knock1, knock2;
            std::memcpy(&knock1, g.knock1[i], sizeof knock1);
            std::memcpy(&knock2, g.knock2[i], sizeof knock2);
            // A knock1 lane moves step of amplitude from the fast part to the slow part and adds
            // each partial's kick to its imaginary part. A knock2 lane does the same scaled by
            // step2. When both are set in the same sample, knock1's moves come first.
            amp0 = select<D, M>(knock1, amp0 - step, amp0);
            amp1 = select<D, M>(knock1, amp1 + step, amp1);
            for (int p = 0; p < P; ++p)
                im[p] = select<D, M>(knock1, im[p] + load<D>(g.partKick[p]), im[p]);
            const D moved = step2 * step;
            amp0 = select<D, M>(knock2, amp0 - moved, amp0);
            amp1 = select<D, M>(knock2, amp1 + moved, amp1);
            for (int p = 0; p < P; ++p)
                im[p] = select<D, M>(knock2, im[p] + step2 * load<D>(g.partKick[p]), im[p]);
        }

        D sum = zero;
        for (int p = 0; p < P; ++p)
        {
            const D c = load<D>(g.partCos[p]), s = load<D>(g.partSin[p]);
            const D nextIm = im[p] * c - re[p] * s;
            const D nextRe = re[p] * c + im[p] * s;
            im[p] = nextIm;
            re[p] = nextRe;
            M on;
            std::memcpy(&on, g.partOn[p], sizeof on);
            // -0 added to any value leaves its bits as they were, including +0. An off partial
            // therefore changes nothing, and a sum with no partials on stays +0.
            sum += select<D, M>(on, nextRe, negativeZero);
        }

        // The two amplitudes are added before they decay, so this sample uses the values from
        // before its decay.
        const D amp = amp0 + amp1;
        amp0 *= fastDecay;
        amp1 *= slowDecay;

        const D x = load<D>(g.x[i]);
        const D h1 = (hp1 + x - prevX) * hpCoef;
        hp1 = h1;
        prevX = x;
        const D h2 = (hp2 + h1 - prevHp1) * hpCoef;
        hp2 = h2;
        prevHp1 = h1;
        // These are two biquads in transposed direct form: c[0] to c[2] feed forward, c[3] and
        // c[4] feed back, and two state values are kept per stage.
        const D y1 = c1[0] * h2 + s1a;
        s1a = c1[1] * h2 + s1b - c1[3] * y1;
        s1b = c1[2] * h2 - c1[4] * y1;
        const D y = c2[0] * y1 + s2a;
        s2a = c2[1] * y1 + s2b - c2[3] * y;
        s2b = c2[2] * y1 - c2[4] * y;
        store(g.out + i * W, y * amp + sum);
    }
    for (int p = 0; p < P; ++p)
    {
        store(g.partIm[p], im[p]);
        store(g.partRe[p], re[p]);
    }
    store(g.amp[0], amp0);
    store(g.amp[1], amp1);
    store(g.hp1, hp1);
    store(g.hp2, hp2);
    store(g.prevX, prevX);
    store(g.prevHp1, prevHp1);
    store(g.bq1State[0], s1a);
    store(g.bq1State[1], s1b);
    store(g.bq2State[0], s2a);
    store(g.bq2State[1], s2b);
}

template <int W>
OMBREL_LANE_FN void runRelease(ReleaseGroup& g, int n) noexcept
{
    // The first value in {0, 2, 4, 8} that is at least partials fixes P, so 3 partials run with P
    // = 4. The assert ties the top case to kRelMax.
    static_assert(kRelMax == 8);
    // No partials gives a loop without any partial rotation. Its sum stays +0 and only the
    // filtered noise is output.
    if (g.partials == 0)
        runReleasePartials<W, 0>(g, n);
    else if (g.partials <= 2)
        runReleasePartials<W, 2>(g, n);
    else if (g.partials <= 4)
        runReleasePartials<W, 4>(g, n);
    else
        runReleasePartials<W, 8>(g, n);
}

void releaseBaseline(ReleaseGroup& g, int n) noexcept
{
    runRelease<2>(g, n);
}

#if OMBREL_CPU_DISPATCH
// These builds may use AVX2 or AVX-512F instructions. They are reached only through laneCount,
// which follows kernel's check of the processor's widest set.
__attribute__((target("avx2"))) void releaseAvx2(ReleaseGroup& g, int n) noexcept
{
    runRelease<4>(g, n);
}

__attribute__((target("avx512f"))) void releaseAvx512(ReleaseGroup& g, int n) noexcept
{
    runRelease<8>(g, n);
}
#endif

void tickBaseline(TickGroup& g, int n) noexcept
{
    runTick<2>(g, n);
}

#if OMBREL_CPU_DISPATCH
__attribute__((target("avx2"))) void tickAvx2(TickGroup& g, int n) noexcept
{
    runTick<4>(g, n);
}

__attribute__((target("avx512f"))) void tickAvx512(TickGroup& g, int n) noexcept
{
    runTick<8>(g, n);
}
#endif

template <int W>
OMBREL_LANE_FN void addRowsW(double* a, const double* fromA, double* b, const double* fromB, int n) noexcept
{
    using D = typename Lanes<W>::D;
    // Every element is independent, so W at a time gives the same sums as one at a time. The tail
    // that is left over is added singly.
    int i = 0;
    for (; i + W <= n; i += W)
    {
        store(a + i, load<D>(a + i) + load<D>(fromA + i));
        store(b + i, load<D>(b + i) + load<D>(fromB + i));
    }
    for (; i < n; ++i)
    {
        a[i] += fromA[i];
        b[i] += fromB[i];
    }
}

void addBaseline(double* a, const double* fromA, double* b, const double* fromB, int n) noexcept
{
    addRowsW<2>(a, fromA, b, fromB, n);
}

void bankBaseline(BankGroup& g, int n) noexcept
{
    runBank<2>(g, n);
}

void runBaseline(const LaneRun* runs, int count, int n, double sym, double damperCoef, double floor) noexcept
{
    runGroups<2>(runs, count, n, sym, damperCoef, floor);
}

void extrasBaseline(ExtraGroup& g, int n) noexcept
{
    runExtras<2>(g, n);
}

#if OMBREL_CPU_DISPATCH
__attribute__((target("avx2"))) void runAvx2(const LaneRun* runs, int count, int n, double sym, double damperCoef,
                                             double floor) noexcept
{
    runGroups<4>(runs, count, n, sym, damperCoef, floor);
}

__attribute__((target("avx512f"))) void runAvx512(const LaneRun* runs, int count, int n, double sym,
                                                  double damperCoef, double floor) noexcept
{
    runGroups<8>(runs, count, n, sym, damperCoef, floor);
}

__attribute__((target("avx2"))) void addAvx2(double* a, const double* fromA, double* b, const double* fromB,
                                             int n) noexcept
{
    addRowsW<4>(a, fromA, b, fromB, n);
}

__attribute__((target("avx512f"))) void addAvx512(double* a, const double* fromA, double* b, const double* fromB,
                                                  int n) noexcept
{
    addRowsW<8>(a, fromA, b, fromB, n);
}

__attribute__((target("avx2"))) void bankAvx2(BankGroup& g, int n) noexcept
{
    runBank<4>(g, n);
}

__attribute__((target("avx512f"))) void bankAvx512(BankGroup& g, int n) noexcept
{
    runBank<8>(g, n);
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

// This is the table of one width's entries, with lanes giving that width.
struct Kernel
{
    void (*run)(const LaneRun*, int, int, double, double, double) noexcept;
    void (*extras)(ExtraGroup&, int) noexcept;
    void (*bank)(BankGroup&, int) noexcept;
    void (*add)(double*, const double*, double*, const double*, int) noexcept;
    int lanes;
};

// AVX-512 is chosen only when both the request and the processor allow it. Otherwise, any request
// other than baseline, on a processor wider than baseline, gets AVX2. For example, asking for
// AVX-512 on a processor whose widest set is AVX2 gives 4 lanes.
Kernel kernel(InstructionSet set) noexcept
{
#if OMBREL_CPU_DISPATCH
    const InstructionSet widest = instructionSet();
    if (set == InstructionSet::avx512 && widest == InstructionSet::avx512)
        return { runAvx512, extrasAvx512, bankAvx512, addAvx512, 8 };
    if (set != InstructionSet::baseline && widest != InstructionSet::baseline)
        return { runAvx2, extrasAvx2, bankAvx2, addAvx2, 4 };
#else
    (void)set;
#endif
    return { runBaseline, extrasBaseline, bankBaseline, addBaseline, 2 };
}

} // namespace

int laneCount(InstructionSet set) noexcept
{
    // Callers can size their lane groups by this value, since it matches the width the run entries
    // will use.
    return kernel(set).lanes;
}

void runLanes(InstructionSet set, const LaneRun* runs, int count, int n, double sym, double damperCoef,
              double floor) noexcept
{
    // The kernel is chosen again on every call, so each call asks the processor for its widest
    // set.
    kernel(set).run(runs, count, n, sym, damperCoef, floor);
}

void runBankLanes(InstructionSet set, BankGroup& g, int n) noexcept
{
    kernel(set).bank(g, n);
}

// The tick's builds follow the lanes the set's build has.
void runTickLanes(InstructionSet set, TickGroup& g, int n) noexcept
{
#if OMBREL_CPU_DISPATCH
    // Using laneCount here keeps the tick at the same width as the other blocks for the same set.
    switch (laneCount(set))
    {
        case 8: tickAvx512(g, n); return;
        case 4: tickAvx2(g, n); return;
        default: break;
    }
#else
    (void)set;
#endif
    tickBaseline(g, n);
}

// The release's builds follow the lanes the set's build has.
void runReleaseLanes(InstructionSet set, ReleaseGroup& g, int n) noexcept
{
#if OMBREL_CPU_DISPATCH
    switch (laneCount(set))
    {
        case 8: releaseAvx512(g, n); return;
        case 4: releaseAvx2(g, n); return;
        default: break;
    }
#else
    (void)set;
#endif
    releaseBaseline(g, n);
}

void runExtraLanes(InstructionSet set, ExtraGroup& g, int n) noexcept
{
    kernel(set).extras(g, n);
}

void addRows(double* a, const double* fromA, double* b, const double* fromB, int n) noexcept
{
    // The table is chosen once, on the first call, from the processor's widest set, and C++ makes
    // that initialisation happen exactly once across threads. Later calls reuse it.
    static const auto add = kernel(instructionSet()).add;
    add(a, fromA, b, fromB, n);
}

} // namespace ombrel
