// The noise generators of the sounding voices: the hammer noise with its
// resonator bank, the release noise and the key tick. Per chunk, noiseAhead()
// runs every listed voice's hammer and release noise in record order (their
// draws from rngB follow one another in that order) and addNoise() adds a
// voice's noise, then its tick (drawn from rngA), into the mixes in its turn.
// The state they keep is the voice's noise members and the chunk's rows.
#include <cmath>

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

// The hammer noise of one voice without its resonator bank: the noise that
// drives the bank and the noise's own output, per sample, into the rows.
void Synth::driveNoise(Voice& v, int n, VoiceRows& row)
{
    const bool bank = v.bankCount > 0;
    for (int i = 0; i < n; ++i)
    {
        const double e = noiseExcitation(v, drawNoise(rngB), bank);
        row.noiseE[i] = e;
        row.noiseO[i] = v.noiseDirect * e;
    }
    row.noiseBank = bank;
    row.noiseOut = row.noiseO; // the bank's lanes replace it with o + the resonators
    row.noiseStride = 1;
    row.noiseDone = true;
}

// Hammer noise stops early once its envelope and its resonators have died away.
void Synth::endQuietNoise(Voice& v) const
{
    if (v.noiseSamples >= 1 && v.bankCount > 0)
    {
        double energy = 0.0;
        for (int r = 0; r < v.bankCount; ++r)
            energy += v.bankY1[r] * v.bankY1[r] + v.bankY2[r] * v.bankY2[r];
        if (v.noiseLevel < 1e-6 && v.thudAmp < 1e-6 && energy * v.bankCount < silenceThr * silenceThr)
            v.noiseSamples = 0;
    }
}

// The resonator banks of the voices whose noise ran ahead, lane group by lane
// group; voices with another number of resonators than the group's wait for a later group.
void Synth::bankLanes(int n, const int32_t* order, int count)
{
    BankGroup& g = bankGroup.front();
    const int partials = bankPartialSums();
    int slot[kMaxLanes];
    int first = 0;
    while (true)
    {
        while (first < count
               && !(rows[static_cast<size_t>(first)].noiseDone && rows[static_cast<size_t>(first)].noiseBank
                    && rows[static_cast<size_t>(first)].noiseOut == rows[static_cast<size_t>(first)].noiseO))
            ++first;
        if (first >= count)
            break;
        const int resonators = record(order[first]).bankCount;
        int remaining = 0;
        for (int j = first; j < count; ++j)
        {
            const VoiceRows& row = rows[static_cast<size_t>(j)];
            remaining += (row.noiseDone && row.noiseBank && row.noiseOut == row.noiseO
                          && record(order[j]).bankCount == resonators)
                             ? 1
                             : 0;
        }
        const InstructionSet set = setFor(remaining);
        const int width = laneCount(set);
        int lanes = 0;
        for (int j = first; j < count && lanes < width; ++j)
        {
            const VoiceRows& row = rows[static_cast<size_t>(j)];
            const Voice& v = record(order[j]);
            if (!row.noiseDone || !row.noiseBank || row.noiseOut != row.noiseO || v.bankCount != resonators)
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
            {
                g.e[i][l] = row.noiseE[i];
                g.o[i][l] = row.noiseO[i];
            }
        }
        for (int l = lanes; l < width; ++l)
        {
            for (int r = 0; r < resonators; ++r)
                g.a[r][l] = g.b[r][l] = g.in[r][l] = g.y1[r][l] = g.y2[r][l] = 0.0;
            for (int i = 0; i < n; ++i)
                g.e[i][l] = g.o[i][l] = 0.0;
        }
        g.count = resonators;
        g.partials = partials;
        g.out = takeLaneBlock(width);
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
            row.noiseOut = g.out + l;
            row.noiseStride = width;
            endQuietNoise(v);
        }
    }
}

void Synth::renderRelease(Voice& v, int n)
{
    renderReleaseInto<true>(v, n, mixB);
}

// The release noise added to (kAdd) or written into out; returns the samples it covered.
template <bool kAdd>
int Synth::renderReleaseInto(Voice& v, int n, double* out)
{
    const double fastDecay = std::exp(-200.0 * dt);
    const double slowDecay = std::exp(-dt / v.relTau);
    if (v.relDelay1 <= 0)
        v.relTime += n * dt;
    const double w = (0.6 + 0.4 * std::exp(-12.5 * v.relTime)) * 2.0 * kPi * v.relFreq * dt;
    design::lowPassCoefficients(w, 0.5412, v.relBq1);
    design::lowPassCoefficients(w, 1.3066, v.relBq2);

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

        const double x = drawNoise(rngB);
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

// Every listed voice's hammer noise (before its resonators) and release noise,
// in record order, then the resonator banks side by side.
void Synth::noiseAhead(int n, const int32_t* order, int count)
{
    for (int j = 0; j < count; ++j)
    {
        Voice& v = record(order[j]);
        VoiceRows& row = rows[static_cast<size_t>(j)];
        row.noiseDone = row.relDone = false;
        if (v.noiseSamples > 0)
            driveNoise(v, n, row);
        if (v.relSamples > 0)
        {
            row.relCount = renderReleaseInto<false>(v, n, row.rel);
            row.relDone = true;
        }
    }
    bankLanes(n, order, count);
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
            mixB[k] += in.rel[k];
    else if (v.relSamples > 0)
        renderRelease(v, n);
    if (v.tickLevel > 1e-10)
        renderTick(v, n);
}

} // namespace ombrel
