// The noise generators of the sounding voices: the hammer noise with its
// resonator bank, the release noise and the key tick. Per chunk, noiseAhead()
// runs every listed voice's hammer and release noise in record order (their
// draws from rngB follow one another in that order) and addNoise() adds a
// voice's noise, then its tick (drawn from rngA), into the mixes in its turn.
// The state they keep is the voice's noise members and the chunk's rows.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "CpuDispatch.h"
#include "FilterDesign.h"
#include "Synth.h"

namespace ombrel
{
// One sample of the hammer-noise resonators driven by e; returns their sum.
// The resonators are independent, so the loop runs several at once.
[[gnu::always_inline]] static inline double resonateBank(Synth::Voice& v, double e) noexcept
{
    double sum = 0.0;
    const int count = v.bankCount;
#pragma omp simd reduction(+ : sum)
    for (int r = 0; r < count; ++r)
    {
        const double y = v.bankA[r] * v.bankY1[r] - v.bankB[r] * v.bankY2[r] + v.bankIn[r] * e;
        v.bankY2[r] = v.bankY1[r];
        v.bankY1[r] = y;
        sum += y;
    }
    return sum;
}

// One sample of a voice's hammer noise before its resonators: filters the
// drawn value x, follows the envelope and advances the decays. Returns the
// excitation e, which sounds as noiseDirect * e and drives the bank.
[[gnu::always_inline]] static inline double noiseExcitation(Synth::Voice& v, double x, bool bank) noexcept
{
    if (v.noiseHpCoef > 0.0)
    {
        const double y = (v.noiseHp + x - v.noisePrevX) * v.noiseHpCoef;
        v.noisePrevX = x;
        v.noiseHp = y;
        x = y;
    }
    v.noiseLp1 += (x - v.noiseLp1) * v.noiseLpCoef;
    v.noiseLp2 += (v.noiseLp1 - v.noiseLp2) * v.noiseLpCoef;
    double h = v.noiseLp2;
    if (bank)
    {
        v.noiseLp3 += (v.noiseLp2 - v.noiseLp3) * v.noiseLpCoef;
        v.noiseLp4 += (v.noiseLp3 - v.noiseLp4) * v.noiseLpCoef;
        h = v.noiseLp4;
    }
    v.noiseEnv += (v.thudAmp + v.noiseLevel - v.noiseEnv) * 0.01;
    const double e = h * v.noiseGain * v.noiseEnv;
    v.noiseLevel *= v.noiseDecay;
    v.thudAmp *= v.thudDecay;
    --v.noiseSamples;
    return e;
}

// Built twice (see OMBREL_AVX2_CLONES): the resonator bank runs four
// resonators per instruction where the CPU allows.
OMBREL_AVX2_CLONES
void Synth::renderNoise(Voice& v, int n)
{
    const bool bank = v.bankCount > 0;
    for (int i = 0; i < n; ++i)
    {
        const double e = noiseExcitation(v, drawNoise(rngB), bank);
        const double o = v.noiseDirect * e;
        if (bank)
        {
            mixB[i] += o + resonateBank(v, e);
        }
        else
        {
            mixA[i] += o;
        }
    }
    endQuietNoise(v);
}

// Hammer noise stops early once its envelope and its resonators have died away.
void Synth::endQuietNoise(Voice& v) const
{
    if (v.noiseSamples >= 1 && v.bankCount > 0)
    {
        double energy = 0.0;
        for (int r = 0; r < v.bankCount; ++r)
            energy += v.bankY1[r] * v.bankY1[r] + v.bankY2[r] * v.bankY2[r];
        endQuietNoise(v, energy);
    }
}

// The same with the resonators' energy summed already (in resonator order).
void Synth::endQuietNoise(Voice& v, double energy) const
{
    if (v.noiseSamples >= 1 && v.bankCount > 0 && v.noiseLevel < 1e-6 && v.thudAmp < 1e-6
        && energy * v.bankCount < silenceThr * silenceThr)
        v.noiseSamples = 0;
}

// Whether the voice's hammer noise ran ahead this chunk and still waits for its lanes.
static bool noiseWaits(const Synth::Voice& v, bool ran, const double* out, int resonators) noexcept
{
    return ran && out == nullptr && v.bankCount == resonators;
}

// The hammer noise of the voices that draw it this chunk (their values drawn
// ahead), lane group by lane group: excitation, then the resonators. A group
// holds voices with one number of resonators; the others wait for a later group.
void Synth::noiseLanes(int n, const int32_t* order, int count)
{
    BankGroup& g = bankGroup.front();
    const int partials = bankPartialSums();
    int slot[kMaxLanes];
    int first = 0;
    while (true)
    {
        while (first < count
               && !(rows[static_cast<size_t>(first)].noiseDone && rows[static_cast<size_t>(first)].noiseOut == nullptr))
            ++first;
        if (first >= count)
            break;
        const int resonators = record(order[first]).bankCount;
        int remaining = 0;
        for (int j = first; j < count; ++j)
        {
            const VoiceRows& row = rows[static_cast<size_t>(j)];
            remaining += noiseWaits(record(order[j]), row.noiseDone, row.noiseOut, resonators) ? 1 : 0;
        }
        const InstructionSet set = setFor(remaining);
        const int width = laneCount(set);
        int lanes = 0;
        for (int j = first; j < count && lanes < width; ++j)
        {
            const VoiceRows& row = rows[static_cast<size_t>(j)];
            const Voice& v = record(order[j]);
            if (!noiseWaits(v, row.noiseDone, row.noiseOut, resonators))
                continue;
            const int l = lanes++;
            slot[l] = j;
            for (int r = 0; r < resonators; ++r)
            {
                g.a[r][l] = v.bankA[r];
                g.b[r][l] = v.bankB[r];
                g.in[r][l] = v.bankIn[r];
                g.y1[r][l] = v.bankY1[r];
                g.y2[r][l] = v.bankY2[r];
            }
            for (int i = 0; i < n; ++i)
                g.x[i][l] = row.noiseX[i];
            g.hasHp[l] = v.noiseHpCoef > 0.0 ? -1 : 0;
            g.hpCoef[l] = v.noiseHpCoef;
            g.prevX[l] = v.noisePrevX;
            g.hp[l] = v.noiseHp;
            g.lp[0][l] = v.noiseLp1;
            g.lp[1][l] = v.noiseLp2;
            g.lp[2][l] = v.noiseLp3;
            g.lp[3][l] = v.noiseLp4;
            g.lpCoef[l] = v.noiseLpCoef;
            g.env[l] = v.noiseEnv;
            g.level[l] = v.noiseLevel;
            g.levelDecay[l] = v.noiseDecay;
            g.thud[l] = v.thudAmp;
            g.thudDecay[l] = v.thudDecay;
            g.gain[l] = v.noiseGain;
            g.direct[l] = v.noiseDirect;
        }
        // Lanes left over run silent: all zero.
        for (int l = lanes; l < width; ++l)
        {
            for (int r = 0; r < resonators; ++r)
                g.a[r][l] = g.b[r][l] = g.in[r][l] = g.y1[r][l] = g.y2[r][l] = 0.0;
            for (int i = 0; i < n; ++i)
                g.x[i][l] = 0.0;
            g.hasHp[l] = 0;
            g.hpCoef[l] = g.prevX[l] = g.hp[l] = g.lpCoef[l] = g.env[l] = 0.0;
            g.lp[0][l] = g.lp[1][l] = g.lp[2][l] = g.lp[3][l] = 0.0;
            g.level[l] = g.levelDecay[l] = g.thud[l] = g.thudDecay[l] = g.gain[l] = g.direct[l] = 0.0;
        }
        g.count = resonators;
        g.partials = partials;
        g.out = takeNoiseBlock(width);
        runBankLanes(set, g, n);
        for (int l = 0; l < lanes; ++l)
        {
            Voice& v = record(order[slot[l]]);
            VoiceRows& row = rows[static_cast<size_t>(slot[l])];
            for (int r = 0; r < resonators; ++r)
            {
                v.bankY1[r] = g.y1[r][l];
                v.bankY2[r] = g.y2[r][l];
            }
            v.noisePrevX = g.prevX[l];
            v.noiseHp = g.hp[l];
            v.noiseLp1 = g.lp[0][l];
            v.noiseLp2 = g.lp[1][l];
            v.noiseLp3 = g.lp[2][l];
            v.noiseLp4 = g.lp[3][l];
            v.noiseEnv = g.env[l];
            v.noiseLevel = g.level[l];
            v.thudAmp = g.thud[l];
            v.noiseSamples -= n;
            row.noiseOut = g.out + l;
            row.noiseStride = width;
            endQuietNoise(v, g.energy[l]);
        }
    }
}

// The ticks of the voices that draw one this chunk (their values drawn ahead),
// lane group by lane group in record order.
void Synth::tickLanes(int n, const int32_t* order, int count)
{
    TickGroup& g = tickGroup.front();
    int remaining = 0;
    for (int j = 0; j < count; ++j)
        remaining += rows[static_cast<size_t>(j)].tickDone ? 1 : 0;
    int slot[kMaxLanes];
    int j = 0;
    while (remaining > 0)
    {
        const InstructionSet set = setFor(remaining);
        const int width = laneCount(set);
        int lanes = 0;
        for (; j < count && lanes < width; ++j)
        {
            const VoiceRows& row = rows[static_cast<size_t>(j)];
            if (!row.tickDone)
                continue;
            const Voice& v = record(order[j]);
            const int l = lanes++;
            slot[l] = j;
            for (int i = 0; i < n; ++i)
                g.x[i][l] = row.tickX[i];
            g.prevX[l] = v.tickPrevX;
            g.hp1[l] = v.tickHp1;
            g.hp2[l] = v.tickHp2;
            g.lp1[l] = v.tickLp1;
            g.lp2[l] = v.tickLp2;
            g.smooth[l] = v.tickSmooth;
            g.level[l] = v.tickLevel;
            g.hold[l] = v.tickHold;
            g.hpCoef[l] = v.tickHpCoef;
            g.lpCoef[l] = v.tickLpCoef;
            g.decay[l] = v.tickDecay;
        }
        for (int l = lanes; l < width; ++l)
        {
            for (int i = 0; i < n; ++i)
                g.x[i][l] = 0.0;
            g.prevX[l] = g.hp1[l] = g.hp2[l] = g.lp1[l] = g.lp2[l] = g.smooth[l] = 0.0;
            g.level[l] = g.hold[l] = g.hpCoef[l] = g.lpCoef[l] = g.decay[l] = 0.0;
        }
        remaining -= lanes;
        g.out = takeNoiseBlock(width);
        runTickLanes(set, g, n);
        for (int l = 0; l < lanes; ++l)
        {
            Voice& v = record(order[slot[l]]);
            VoiceRows& row = rows[static_cast<size_t>(slot[l])];
            v.tickPrevX = g.prevX[l];
            v.tickHp1 = g.hp1[l];
            v.tickHp2 = g.hp2[l];
            v.tickLp1 = g.lp1[l];
            v.tickLp2 = g.lp2[l];
            v.tickSmooth = g.smooth[l];
            v.tickLevel = g.level[l];
            v.tickHold = static_cast<int32_t>(g.hold[l]);
            row.tickOut = g.out + l;
            row.tickStride = width;
        }
    }
}

// A noise lane group's output block for this chunk: 2 * kChunk samples of `lanes` values.
double* Synth::takeNoiseBlock(int lanes) noexcept
{
    double* block = noiseLaneOut.data() + noiseLaneUsed;
    noiseLaneUsed += static_cast<size_t>(2 * kChunk * lanes);
    return block;
}

void Synth::renderRelease(Voice& v, int n)
{
    double drawn[2 * kChunk];
    drawNoiseInto(rngB, drawn, std::min(n, v.relSamples));
    renderReleaseInto<true>(v, n, mixB, drawn);
}

// The release's level decay per sample in its first moments.
double Synth::releaseFastDecay() const noexcept
{
    return std::exp(-200.0 * dt);
}

// The release's filters for a chunk of n samples (they open less as the time
// since the key's knock grows); returns the release's slow decay per sample.
double Synth::startReleaseChunk(Voice& v, int n) const
{
    const double slowDecay = std::exp(-dt / v.relTau);
    if (v.relDelay1 <= 0)
        v.relTime += n * dt;
    const double w = (0.6 + 0.4 * std::exp(-12.5 * v.relTime)) * 2.0 * kPi * v.relFreq * dt;
    design::lowPassCoefficients(w, 0.5412, v.relBq1);
    design::lowPassCoefficients(w, 1.3066, v.relBq2);
    return slowDecay;
}

// The release noise of the voices sounding it through the whole chunk (their
// values drawn ahead), lane group by lane group in record order.
void Synth::releaseLanes(int n, const int32_t* order, int count)
{
    ReleaseGroup& g = releaseGroup.front();
    int remaining = 0;
    for (int j = 0; j < count; ++j)
        remaining += rows[static_cast<size_t>(j)].relLanes ? 1 : 0;
    int slot[kMaxLanes];
    int j = 0;
    g.fastDecay = releaseFastDecay();
    while (remaining > 0)
    {
        const InstructionSet set = setFor(remaining);
        const int width = laneCount(set);
        int lanes = 0;
        int partials = 0;
        bool knocks = false;
        for (; j < count && lanes < width; ++j)
        {
            const VoiceRows& row = rows[static_cast<size_t>(j)];
            if (!row.relLanes)
                continue;
            Voice& v = record(order[j]);
            const int l = lanes++;
            slot[l] = j;
            g.slowDecay[l] = startReleaseChunk(v, n);
            for (int i = 0; i < n; ++i)
                g.x[i][l] = row.relX[i];
            for (int p = 0; p < kRelMax; ++p)
            {
                const bool on = p < v.relPartials;
                g.partIm[p][l] = on ? v.relPartIm[p] : 0.0;
                g.partRe[p][l] = on ? v.relPartRe[p] : 0.0;
                g.partCos[p][l] = on ? v.relPartCos[p] : 1.0;
                g.partSin[p][l] = on ? v.relPartSin[p] : 0.0;
                g.partKick[p][l] = on ? v.relPartKick[p] : 0.0;
                g.partOn[p][l] = on ? -1 : 0;
            }
            partials = std::max(partials, static_cast<int>(v.relPartials));
            g.amp[0][l] = v.relAmp[0];
            g.amp[1][l] = v.relAmp[1];
            g.step[l] = v.relStep;
            g.step2[l] = v.relStep2;
            for (int i = 0; i < n; ++i)
                g.knock1[i][l] = g.knock2[i][l] = 0;
            // A delay counts down one a sample while above zero; the knock is where it reaches zero.
            if (v.relDelay1 > 0 && v.relDelay1 <= n)
                g.knock1[v.relDelay1 - 1][l] = -1;
            if (v.relDelay2 > 0 && v.relDelay2 <= n)
                g.knock2[v.relDelay2 - 1][l] = -1;
            knocks = knocks || (v.relDelay1 > 0 && v.relDelay1 <= n) || (v.relDelay2 > 0 && v.relDelay2 <= n);
            g.hpCoef[l] = v.relHpCoef;
            g.hp1[l] = v.relHp1;
            g.hp2[l] = v.relHp2;
            g.prevX[l] = v.relPrevX;
            g.prevHp1[l] = v.relPrevHp1;
            for (int k = 0; k < 5; ++k)
            {
                g.bq1[k][l] = v.relBq1[k];
                g.bq2[k][l] = v.relBq2[k];
            }
            for (int k = 0; k < 2; ++k)
            {
                g.bq1State[k][l] = v.relBq1State[k];
                g.bq2State[k][l] = v.relBq2State[k];
            }
        }
        // Lanes left over run silent: all zero, partials off.
        for (int l = lanes; l < width; ++l)
        {
            for (int i = 0; i < n; ++i)
                g.x[i][l] = 0.0;
            for (int p = 0; p < kRelMax; ++p)
            {
                g.partIm[p][l] = g.partRe[p][l] = g.partSin[p][l] = g.partKick[p][l] = 0.0;
                g.partCos[p][l] = 1.0;
                g.partOn[p][l] = 0;
            }
            g.amp[0][l] = g.amp[1][l] = g.step[l] = g.step2[l] = g.slowDecay[l] = 0.0;
            g.hpCoef[l] = g.hp1[l] = g.hp2[l] = g.prevX[l] = g.prevHp1[l] = 0.0;
            for (int i = 0; i < n; ++i)
                g.knock1[i][l] = g.knock2[i][l] = 0;
            for (int k = 0; k < 5; ++k)
                g.bq1[k][l] = g.bq2[k][l] = 0.0;
            for (int k = 0; k < 2; ++k)
                g.bq1State[k][l] = g.bq2State[k][l] = 0.0;
        }
        remaining -= lanes;
        g.partials = partials;
        g.knocks = knocks;
        g.out = takeNoiseBlock(width);
        runReleaseLanes(set, g, n);
        for (int l = 0; l < lanes; ++l)
        {
            Voice& v = record(order[slot[l]]);
            VoiceRows& row = rows[static_cast<size_t>(slot[l])];
            for (int p = 0; p < v.relPartials; ++p)
            {
                v.relPartIm[p] = g.partIm[p][l];
                v.relPartRe[p] = g.partRe[p][l];
            }
            v.relAmp[0] = g.amp[0][l];
            v.relAmp[1] = g.amp[1][l];
            v.relDelay1 = std::max(v.relDelay1 - n, 0);
            v.relDelay2 = std::max(v.relDelay2 - n, 0);
            v.relHp1 = g.hp1[l];
            v.relHp2 = g.hp2[l];
            v.relPrevX = g.prevX[l];
            v.relPrevHp1 = g.prevHp1[l];
            for (int k = 0; k < 2; ++k)
            {
                v.relBq1State[k] = g.bq1State[k][l];
                v.relBq2State[k] = g.bq2State[k][l];
            }
            v.relSamples -= n;
            row.relOut = g.out + l;
            row.relStride = width;
            row.relCount = n;
        }
    }
}

// The release noise added to (kAdd) or written into out from the values drawn
// for it (one per sample it covers); returns the samples it covered.
template <bool kAdd>
int Synth::renderReleaseInto(Voice& v, int n, double* out, const double* drawn)
{
    const double fastDecay = releaseFastDecay();
    const double slowDecay = startReleaseChunk(v, n);

    auto section = [](const double* c, double* s, double x) {
        const double y = c[0] * x + s[0];
        s[0] = c[1] * x + s[1] - c[3] * y;
        s[1] = c[2] * x - c[4] * y;
        return y;
    };

    int covered = 0;
    for (int k = 0; k < n && v.relSamples > 0; ++k)
    {
        if (v.relDelay1 > 0 && --v.relDelay1 == 0)
        {
            v.relAmp[0] -= v.relStep;
            v.relAmp[1] += v.relStep;
            for (int p = 0; p < v.relPartials; ++p)
                v.relPartIm[p] += v.relPartKick[p];
        }
        if (v.relDelay2 > 0 && --v.relDelay2 == 0)
        {
            const double moved = v.relStep2 * v.relStep;
            v.relAmp[0] -= moved;
            v.relAmp[1] += moved;
            for (int p = 0; p < v.relPartials; ++p)
                v.relPartIm[p] += v.relStep2 * v.relPartKick[p];
        }

        double partials = 0.0;
        for (int p = 0; p < v.relPartials; ++p)
        {
            const double im = v.relPartIm[p] * v.relPartCos[p] - v.relPartRe[p] * v.relPartSin[p];
            const double re = v.relPartRe[p] * v.relPartCos[p] + v.relPartIm[p] * v.relPartSin[p];
            v.relPartIm[p] = im;
            v.relPartRe[p] = re;
            partials += re;
        }

        const double amp = v.relAmp[0] + v.relAmp[1];
        v.relAmp[0] *= fastDecay;
        v.relAmp[1] *= slowDecay;

        const double x = drawn[k];
        const double h1 = (v.relHp1 + x - v.relPrevX) * v.relHpCoef;
        v.relHp1 = h1;
        v.relPrevX = x;
        const double h2 = (v.relHp2 + h1 - v.relPrevHp1) * v.relHpCoef;
        v.relHp2 = h2;
        v.relPrevHp1 = h1;
        const double y = section(v.relBq2, v.relBq2State, section(v.relBq1, v.relBq1State, h2));

        if constexpr (kAdd)
            out[k] += y * amp + partials;
        else
            out[k] = y * amp + partials;
        --v.relSamples;
        ++covered;
    }
    return covered;
}

void Synth::renderTick(Voice& v, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const double x = drawNoise(rngA);
        const double h1 = (x + v.tickHp1 - v.tickPrevX) * v.tickHpCoef;
        v.tickPrevX = x;
        const double h2 = (v.tickHp2 + h1 - v.tickHp1) * v.tickHpCoef;
        v.tickHp1 = h1;
        v.tickHp2 = h2;
        v.tickLp1 += (h2 - v.tickLp1) * v.tickLpCoef;
        v.tickLp2 += (v.tickLp1 - v.tickLp2) * v.tickLpCoef;
        v.tickSmooth += (v.tickLevel - v.tickSmooth) * 0.1;
        mixB[i] += v.tickLp2 * v.tickSmooth;
        if (v.tickHold > 0)
            --v.tickHold;
        else
            v.tickLevel *= v.tickDecay;
    }
}

// Draws count values from the generator into out: the values drawNoise would
// give one after another, computed as eight interleaved sequences (each
// stepping eight draws at a time) so the draws do not wait on one another;
// built twice (see OMBREL_AVX2_CLONES), the eight side by side where the CPU allows.
OMBREL_AVX2_CLONES
static void drawInterleaved(uint32_t& state, double* out, int count) noexcept
{
    constexpr int kStreams = 8;
    // Eight steps of x -> a x + c at once: x -> a^8 x + c (a^7 + ... + 1), mod 2^32.
    constexpr uint32_t kMul = 1664525u, kAdd = 1013904223u;
    constexpr uint32_t kMul8 = [] {
        uint32_t m = 1;
        for (int k = 0; k < kStreams; ++k)
            m *= kMul;
        return m;
    }();
    constexpr uint32_t kAdd8 = [] {
        uint32_t c = 0;
        for (int k = 0; k < kStreams; ++k)
            c = c * kMul + kAdd;
        return c;
    }();
    // Four sequences per vector, two vectors.
    typedef uint32_t Steps __attribute__((vector_size(kStreams / 2 * sizeof(uint32_t))));
    typedef int32_t Signed __attribute__((vector_size(kStreams / 2 * sizeof(int32_t))));
    typedef double Draws __attribute__((vector_size(kStreams / 2 * sizeof(double))));
    if (count <= 0)
        return;
    uint32_t first[kStreams];
    first[0] = state * kMul + kAdd;
    for (int k = 1; k < kStreams; ++k)
        first[k] = first[k - 1] * kMul + kAdd;
    Steps lo, hi;
    std::memcpy(&lo, first, sizeof lo);
    std::memcpy(&hi, first + kStreams / 2, sizeof hi);
    int i = 0;
    for (; count - i > kStreams; i += kStreams)
    {
        const Draws a = __builtin_convertvector((Signed)lo, Draws) * (1.0 / 2147483648.0);
        const Draws b = __builtin_convertvector((Signed)hi, Draws) * (1.0 / 2147483648.0);
        std::memcpy(out + i, &a, sizeof a);
        std::memcpy(out + i + kStreams / 2, &b, sizeof b);
        lo = lo * kMul8 + kAdd8;
        hi = hi * kMul8 + kAdd8;
    }
    const int last = count - i;
    std::memcpy(first, &lo, sizeof lo);
    std::memcpy(first + kStreams / 2, &hi, sizeof hi);
    for (int k = 0; k < last; ++k)
        out[i + k] = static_cast<double>(static_cast<int32_t>(first[k])) * (1.0 / 2147483648.0);
    state = first[last - 1];
}

void drawNoiseInto(uint32_t& state, double* out, int count) noexcept
{
    drawInterleaved(state, out, count);
}

// Every listed voice's hammer noise, release noise and tick for the chunk,
// run ahead of the voices' turns. Per voice in record order: the values its
// hammer noise and then its release draw from rngB, and its tick's from rngA
// (the order in which the voices would draw them one by one), and a release
// that ends within the chunk; then the hammer noise, the other releases and
// the ticks side by side.
void Synth::noiseAhead(int n, const int32_t* order, int count)
{
    noiseLaneUsed = 0;
    double* drawn = noiseDraws.data();
    for (int j = 0; j < count; ++j)
    {
        Voice& v = record(order[j]);
        VoiceRows& row = rows[static_cast<size_t>(j)];
        row.noiseDone = row.relDone = row.relLanes = row.tickDone = false;
        row.noiseOut = nullptr;
        if (v.noiseSamples > 0)
        {
            row.noiseX = drawn;
            drawNoiseInto(rngB, drawn, n);
            drawn += n;
            row.noiseBank = v.bankCount > 0;
            row.noiseDone = true;
        }
        if (v.relSamples >= n)
        {
            // Through the whole chunk: side by side with the others.
            row.relX = drawn;
            drawNoiseInto(rngB, drawn, n);
            drawn += n;
            row.relDone = row.relLanes = true;
        }
        else if (v.relSamples > 0)
        {
            drawNoiseInto(rngB, drawn, v.relSamples);
            row.relCount = renderReleaseInto<false>(v, n, row.rel, drawn);
            row.relOut = row.rel;
            row.relStride = 1;
            row.relDone = true;
        }
        if (v.tickLevel > 1e-10)
        {
            row.tickX = drawn;
            drawNoiseInto(rngA, drawn, n);
            drawn += n;
            row.tickDone = true;
        }
    }
    noiseLanes(n, order, count);
    releaseLanes(n, order, count);
    tickLanes(n, order, count);
}

// The voice's hammer noise, release noise and tick into the mixes: what ran
// ahead, else (a lone voice) run here.
void Synth::addNoise(Voice& v, int n, const VoiceRows& in)
{
    if (in.noiseDone)
    {
        double* const to = in.noiseBank ? mixB : mixA;
        for (int i = 0; i < n; ++i)
            to[i] += in.noiseOut[i * in.noiseStride];
    }
    else if (v.noiseSamples > 0)
        renderNoise(v, n);
    if (in.relDone)
        for (int k = 0; k < in.relCount; ++k)
            mixB[k] += in.relOut[k * in.relStride];
    else if (v.relSamples > 0)
        renderRelease(v, n);
    if (in.tickDone)
        for (int i = 0; i < n; ++i)
            mixB[i] += in.tickOut[i * in.tickStride];
    else if (v.tickLevel > 1e-10)
        renderTick(v, n);
}

} // namespace ombrel
