/*
 * Convolves with the part of a response after its first kBlock taps, using uniform partitions in
 * the frequency domain. prepare() builds the transform tables and the scaled spectrum of each
 * kBlock-tap partition. advance() transforms the kSize samples in recent into a new window, sums
 * each stored window times its partition, and inverse-transforms the sum into tail. Silent windows
 * are counted, so rests() and skip() can let silent input pass by moving only positions.
 */
#include "CabinetConvolver.h"

#include <algorithm>
#include <cmath>

#include "Maths.h"
#include "OutputChain.h"

namespace ombrel
{

void CabinetConvolver::prepare(const std::vector<double>& ir)
{
    const int length = static_cast<int>(ir.size());
    // Example: a response of 3.5 blocks gives ceil(3.5) - 1 = 3 partitions; a response of one
    // block or less, or an empty one, gives 0.
    partitions = std::max((length + kBlock - 1) / kBlock - 1, 0);

    twiddleRe.assign(kSize - 1, 0.0);
    twiddleIm.assign(kSize - 1, 0.0);
    // Each stage's twiddles sit in a row from index half - 1, with exp(-iπk/half) for k < half.
    // That is 1 + 2 + … + kSize/2 = kSize - 1 values in all.
    for (int half = 1; half < kSize; half *= 2)
        for (int k = 0; k < half; ++k)
        {
            const double angle = kPi * k / half;
            twiddleRe[static_cast<size_t>(half - 1 + k)] = std::cos(angle);
            twiddleIm[static_cast<size_t>(half - 1 + k)] = -std::sin(angle);
        }
    reversed.assign(kSize, 0);
    for (int i = 0; i < kSize; ++i)
    {
        int r = 0;
        // Mirrors i's bits; for instance, with 8 points, i = 1 (001) gives 4 (100) and i = 6 (110)
        // gives 3 (011).
        for (int bit = 1, mirrored = kSize / 2; bit < kSize; bit *= 2, mirrored /= 2)
            if (i & bit)
                r |= mirrored;
        reversed[static_cast<size_t>(i)] = r;
    }
    workRe.assign(kSize, 0.0);
    workIm.assign(kSize, 0.0);

    const size_t bins = static_cast<size_t>(partitions) * kBins;
    spectraRe.assign(bins, 0.0);
    spectraIm.assign(bins, 0.0);
    for (int q = 0; q < partitions; ++q)
    {
        std::fill(workRe.begin(), workRe.end(), 0.0);
        std::fill(workIm.begin(), workIm.end(), 0.0);
        for (int t = 0; t < kBlock; ++t)
        {
            const int tap = (q + 1) * kBlock + t;
            workRe[static_cast<size_t>(t)] = tap < length ? ir[static_cast<size_t>(tap)] : 0.0;
        }
        transform(workRe.data(), workIm.data());
        for (int b = 0; b < kBins; ++b)
        {
            // Dividing by kSize here folds the inverse transform's scaling into the stored
            // spectra, so advance() needs no scaling of its own.
            spectraRe[static_cast<size_t>(q * kBins + b)] = workRe[static_cast<size_t>(b)] / kSize;
            spectraIm[static_cast<size_t>(q * kBins + b)] = workIm[static_cast<size_t>(b)] / kSize;
        }
    }
    windowsRe.assign(bins, 0.0);
    windowsIm.assign(bins, 0.0);
    recent.assign(kSize, 0.0);
    tail.assign(kBlock, 0.0);
    reset();
}

void CabinetConvolver::reset() noexcept
{
    std::fill(windowsRe.begin(), windowsRe.end(), 0.0);
    std::fill(windowsIm.begin(), windowsIm.end(), 0.0);
    std::fill(recent.begin(), recent.end(), 0.0);
    std::fill(tail.begin(), tail.end(), 0.0);
    newest = 0;
    // Cleared windows all count as silent, so rests() holds right after reset.
    silentWindows = partitions;
    fill = 0;
}

// Radix 2, decimation in time: the inputs in bit-reversed order, then stages
// of butterflies whose factors lie in a row, so the inner loop vectorises.
void CabinetConvolver::transform(double* re, double* im) const noexcept
{
    for (int i = 0; i < kSize; ++i)
    {
        const int r = reversed[static_cast<size_t>(i)];
        // Swapping only when i < r exchanges each pair once; swapping at both indices would undo
        // it.
        if (i < r)
        {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
    for (int half = 1; half < kSize; half *= 2)
    {
        const double* wr = twiddleRe.data() + (half - 1);
        const double* wi = twiddleIm.data() + (half - 1);
        for (int start = 0; start < kSize; start += 2 * half)
        {
            double* ar = re + start;
            double* ai = im + start;
            double* br = ar + half;
            double* bi = ai + half;
#pragma omp simd
            for (int k = 0; k < half; ++k)
            {
                const double vr = br[k] * wr[k] - bi[k] * wi[k];
                const double vi = br[k] * wi[k] + bi[k] * wr[k];
                const double ur = ar[k], ui = ai[k];
                ar[k] = ur + vr;
                ai[k] = ui + vi;
                br[k] = ur - vr;
                bi[k] = ui - vi;
            }
        }
    }
}

void CabinetConvolver::advance() noexcept
{
    fill = 0;
    if (partitions == 0)
        return;
    // newest steps down through the ring and wraps from 0 to partitions - 1, so the window q
    // blocks old lies at (newest + q) % partitions.
    newest = newest == 0 ? partitions - 1 : newest - 1;
    double* slotRe = windowsRe.data() + static_cast<size_t>(newest) * kBins;
    double* slotIm = windowsIm.data() + static_cast<size_t>(newest) * kBins;
    double* re = workRe.data();
    double* im = workIm.data();
    // A silent window is stored as zeros without a transform, and it adds to silentWindows, capped
    // at partitions.
    if (allSilent(recent.data(), kSize))
    {
        std::fill(slotRe, slotRe + kBins, 0.0);
        std::fill(slotIm, slotIm + kBins, 0.0);
        silentWindows = std::min(silentWindows + 1, partitions);
    }
    else
    {
        std::copy(recent.begin(), recent.end(), re);
        std::fill(im, im + kSize, 0.0);
        transform(re, im);
        std::copy(re, re + kBins, slotRe);
        std::copy(im, im + kBins, slotIm);
        silentWindows = 0;
    }
    // Shifting recent left by kBlock drops its oldest block and leaves room for the next.
    std::copy(recent.begin() + kBlock, recent.end(), recent.begin());
    // Once every stored window is silent the tail is all zero, so the products and the inverse
    // transform are skipped.
    if (silentWindows >= partitions)
    {
        std::fill(tail.begin(), tail.end(), 0.0);
        return;
    }

    // Tail partition q meets the window q blocks old.
    std::fill(re, re + kBins, 0.0);
    std::fill(im, im + kBins, 0.0);
    for (int q = 0; q < partitions; ++q)
    {
        const size_t slot = static_cast<size_t>((newest + q) % partitions) * kBins;
        const double* hr = spectraRe.data() + static_cast<size_t>(q) * kBins;
        const double* hi = spectraIm.data() + static_cast<size_t>(q) * kBins;
        const double* xr = windowsRe.data() + slot;
        const double* xi = windowsIm.data() + slot;
#pragma omp simd
        for (int b = 0; b < kBins; ++b)
        {
            re[b] += hr[b] * xr[b] - hi[b] * xi[b];
            im[b] += hr[b] * xi[b] + hi[b] * xr[b];
        }
    }
    // The spectrum of a real signal; the inverse transform is the forward
    // one with real and imaginary parts exchanged on the way in and out.
    for (int b = 1; b < kBlock; ++b)
    {
        re[kSize - b] = re[b];
        im[kSize - b] = -im[b];
    }
    transform(im, re);
    // Only the upper part is kept. With a kSize-sample window and a partition of kBlock taps, the
    // first kBlock outputs hold circular wrap-around, and the rest are the linear convolution, as
    // in overlap-save.
    std::copy(re + kBlock, re + kSize, tail.begin());
}

bool CabinetConvolver::rests() const noexcept
{
    // Resting needs every stored window to be silent and the pending input in recent as well.
    return silentWindows >= partitions && allSilent(recent.data(), kSize);
}

void CabinetConvolver::skip(int count) noexcept
{
    // Example: with a block of 256, fill 100 and count 300 give one block passed and fill 144, so
    // newest steps back once, as one advance() would.
    const int blocks = (fill + count) / kBlock;
    fill = (fill + count) % kBlock;
    if (partitions > 0)
        newest = ((newest - blocks) % partitions + partitions) % partitions;
}

} // namespace ombrel
