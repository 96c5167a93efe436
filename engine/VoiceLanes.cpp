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

// Transposes a W x W block held as W vectors: v[r][c] becomes v[c][r]. Each
// stage swaps one bit of the row index with that bit of the column index.
OMBREL_LANE_FN void transposeBlock(typename Lanes<2>::D (&v)[2]) noexcept
{
    const auto a = __builtin_shufflevector(v[0], v[1], 0, 2);
    const auto b = __builtin_shufflevector(v[0], v[1], 1, 3);
    v[0] = a;
    v[1] = b;
}

OMBREL_LANE_FN void transposeBlock(typename Lanes<4>::D (&v)[4]) noexcept
{
    for (int t = 0; t < 4; t += 2)
    {
        const auto a = __builtin_shufflevector(v[t], v[t + 1], 0, 4, 2, 6);
        const auto b = __builtin_shufflevector(v[t], v[t + 1], 1, 5, 3, 7);
        v[t] = a;
        v[t + 1] = b;
    }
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
    for (const int t : { 0, 1, 4, 5 })
    {
        const auto a = __builtin_shufflevector(v[t], v[t + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        const auto b = __builtin_shufflevector(v[t], v[t + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        v[t] = a;
        v[t + 2] = b;
    }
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
    const D c29 = splat<D>(2.9);
    const D c16 = splat<D>(1.6);
    const bool settled = runs[0].group->settled;
    // A mode off in every lane is at rest there (a mode leaves the mask with
    // its state zeroed) and would turn by identity with zero weight: it is
    // left out, its state untouched. The glock modes' sum skips exact zeros.
    uint32_t live = 0;
    for (int k = 0; k < G; ++k)
        live |= runs[k].live;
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
        std::memcpy(&glockOn[k], g.glockOn + f, sizeof glockOn[k]);
        peak[k] = zero;
        // Rotations while the damper rests: lifted (0) takes the free one, down (1) the damped one.
        if (settled)
        {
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
            const D c = pickup[k] + symV + symOffset[k];
            if (!steady)
                gain[k] += (gainTarget[k] - gain[k]) * gainCoef[k];
            const D pk = one / (c * c + one);
            const D xA = (pk - prevPickup[k]) * pickupGain[k] * gain[k];
            prevPickup[k] = pk;

            const D u = pickup[k] * directScale[k];
            D xB;
            if (plain)
                xB = ((one + c16 * u + u * u) * direct[k]) * gain[k];
            else
            {
                D glockSum = zero;
                for (uint32_t bits = glockLive; bits != 0; bits &= bits - 1)
                    glockSum += re[k][__builtin_ctz(bits)];
                const D glock = select<D, M>(glockOn[k], glockSum, zero);
                const D r6 = re[k][kBellCompanion];
                xB = ((one + c29 * u + u * u) * r6 + glock + (one + c16 * u + u * u) * (direct[k] - glock - r6))
                     * gain[k];
            }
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
    const D maybeBelow = splat<D>(floor * floor * (1.0 + 1e-6));
    for (int k = 0; k < G; ++k)
    {
        LaneGroup& g = *group[k];
        const int f = first[k];
        const D loudest = larger<D, M>(gainTarget[k], gain[k]);
        const D pickupWeight = c21 * pickupGain[k];
        D energy = zero;
        M quiet = (M)(zero != zero);
        for (uint32_t bits = live; bits != 0; bits &= bits - 1)
        {
            const int m = __builtin_ctz(bits);
            const D e = re[k][m] * re[k][m] + im[k][m] * im[k][m];
            energy += load<D>(g.energyWeight[m] + f) * e;
            const D a = (four * magnitude<D, M>(load<D>(g.outRe[m] + f))
                         + pickupWeight * magnitude<D, M>(load<D>(g.outIm[m] + f)))
                        * loudest;
            quiet |= (((M)(a * (a * e) < maybeBelow)) & 1) << m;
        }
        toLaneRows<W>(outA[k], runs[k].outA, n);
        toLaneRows<W>(outB[k], runs[k].outB, n);
        toLaneRows<W>(outGain[k], runs[k].outGain, n);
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
            const D s = two * airIm[2];
            const D comb =
                select<D, M>((M)(magnitude<D, M>(s) > combFloor), (airIm[0] - airIm[1]) / s, airCount);
            const D xC = load<D>(gain + i * W) * air * comb;
            direct = select<D, M>(hasAir, direct + xC, direct);
            peak = select<D, M>(hasAir, larger<D, M>(peak, magnitude<D, M>(xC)), peak);
        }

        store(g.outB + i * W, direct);
    }

    for (int r = 0; r < 3; ++r)
    {
        store(g.airRe[r], airRe[r]);
        store(g.airIm[r], airIm[r]);
    }
    store(g.peak, peak);
}

template <int W, int A>
OMBREL_LANE_FN void runBankPartials(BankGroup& g, int n) noexcept
{
    using D = typename Lanes<W>::D;
    const D zero = splat<D>(0.0);
    const int count = g.count;
    const int whole = count - count % A;
    for (int i = 0; i < n; ++i)
    {
        const D e = load<D>(g.e[i]);
        D acc[A];
        for (int k = 0; k < A; ++k)
            acc[k] = zero;
        for (int r = 0; r < count; ++r)
        {
            const D y = load<D>(g.a[r]) * load<D>(g.y1[r]) - load<D>(g.b[r]) * load<D>(g.y2[r]) + load<D>(g.in[r]) * e;
            store(g.y2[r], load<D>(g.y1[r]));
            store(g.y1[r], y);
            acc[r < whole ? r % A : 0] += y;
        }
        D sum = zero;
        for (int k = 0; k < A; ++k)
            sum += acc[k];
        store(g.out + i * W, sum + load<D>(g.o[i]));
    }
}

template <int W>
OMBREL_LANE_FN void runBank(BankGroup& g, int n) noexcept
{
    if (g.partials == 4)
        runBankPartials<W, 4>(g, n);
    else
        runBankPartials<W, 2>(g, n);
}

template <int W>
OMBREL_LANE_FN void addRowsW(double* a, const double* fromA, double* b, const double* fromB, int n) noexcept
{
    using D = typename Lanes<W>::D;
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

struct Kernel
{
    void (*run)(const LaneRun*, int, int, double, double, double) noexcept;
    void (*extras)(ExtraGroup&, int) noexcept;
    void (*bank)(BankGroup&, int) noexcept;
    void (*add)(double*, const double*, double*, const double*, int) noexcept;
    int lanes;
};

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
    return kernel(set).lanes;
}

void runLanes(InstructionSet set, const LaneRun* runs, int count, int n, double sym, double damperCoef,
              double floor) noexcept
{
    kernel(set).run(runs, count, n, sym, damperCoef, floor);
}

void runBankLanes(InstructionSet set, BankGroup& g, int n) noexcept
{
    kernel(set).bank(g, n);
}

void runExtraLanes(InstructionSet set, ExtraGroup& g, int n) noexcept
{
    kernel(set).extras(g, n);
}

void addRows(double* a, const double* fromA, double* b, const double* fromB, int n) noexcept
{
    static const auto add = kernel(instructionSet()).add;
    add(a, fromA, b, fromB, n);
}

} // namespace ombrel
