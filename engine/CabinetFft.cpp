/*
 * Computes a response's tail by uniformly partitioned overlap-save convolution. prepare transforms
 * each zero-padded partition after the first, and step collects input, calling advance at each
 * full block. advance transforms the last two blocks into a ring of window spectra, sums
 * partition-by-window products and inverse-transforms them into the next block of tail. prepare
 * must run first; reset clears the history but keeps the partitions.
 */
#include "CabinetFft.h"

#include <algorithm>
#include <cmath>

#include "Maths.h"

namespace ombrel
{

// In-place radix-2 transform: a bit-reversal reorder, then butterflies; the inverse conjugates the
// twiddles and does not divide by n.
void CabinetFft::transform(std::vector<std::complex<double>>& a, bool inverse)
{
    const int n = 2 * block;
    for (int i = 0; i < n; ++i)
        if (i < reversed[static_cast<size_t>(i)])
            std::swap(a[static_cast<size_t>(i)], a[static_cast<size_t>(reversed[static_cast<size_t>(i)])]);
    for (int len = 2; len <= n; len <<= 1)
    {
        // twiddle[k·n/len] is exp(-2πik/len); for n = 8 and len = 4, step is 2, so k = 1 reads
        // twiddle[2].
        const int step = n / len;
        for (int i = 0; i < n; i += len)
            for (int k = 0; k < len / 2; ++k)
            {
                std::complex<double> w = twiddle[static_cast<size_t>(k * step)];
                if (inverse)
                    w = std::conj(w);
                const std::complex<double> u = a[static_cast<size_t>(i + k)];
                const std::complex<double> v = a[static_cast<size_t>(i + k + len / 2)] * w;
                a[static_cast<size_t>(i + k)] = u + v;
                a[static_cast<size_t>(i + k + len / 2)] = u - v;
            }
    }
}

void CabinetFft::prepare(const std::vector<double>& ir, int blockSize)
{
    block = blockSize;
    const int n = 2 * block;
    // Rounds up: 1000 taps with block 128 give 8 partitions, the last zero from tap 1000 on;
    // partition 0 is the caller's head.
    partitions = (static_cast<int>(ir.size()) + block - 1) / block;
    twiddle.resize(static_cast<size_t>(n / 2));
    for (int k = 0; k < n / 2; ++k)
        twiddle[static_cast<size_t>(k)] = std::polar(1.0, -kTwoPi * k / n);
    reversed.resize(static_cast<size_t>(n));
    int bits = 0;
    // bits is log2 n; the reversal is a permutation only when n is a power of two.
    while ((1 << bits) < n)
        ++bits;
    for (int i = 0; i < n; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        reversed[static_cast<size_t>(i)] = r;
    }
    work.assign(static_cast<size_t>(n), {});
    spectra.assign(static_cast<size_t>(std::max(partitions - 1, 0) * (block + 1)), {});
    for (int j = 1; j < partitions; ++j)
    {
        std::fill(work.begin(), work.end(), std::complex<double>());
        for (int t = 0; t < block; ++t)
        {
            const size_t i = static_cast<size_t>(j * block + t);
            work[static_cast<size_t>(t)] = i < ir.size() ? ir[i] : 0.0;
        }
        transform(work, false);
        // A real input's spectrum is conjugate-symmetric, so bins 0..block suffice.
        std::copy(work.begin(), work.begin() + block + 1, spectra.begin() + (j - 1) * (block + 1));
    }
    inputs.assign(spectra.size(), {});
    previous.assign(static_cast<size_t>(block), 0.0);
    current.assign(static_cast<size_t>(block), 0.0);
    tail.assign(static_cast<size_t>(block), 0.0);
    reset();
}

void CabinetFft::reset()
{
    std::fill(inputs.begin(), inputs.end(), std::complex<double>());
    std::fill(previous.begin(), previous.end(), 0.0);
    std::fill(current.begin(), current.end(), 0.0);
    std::fill(tail.begin(), tail.end(), 0.0);
    newest = 0;
    fill = 0;
}

void CabinetFft::advance()
{
    fill = 0;
    // With no tail partition the tail keeps the +0 that prepare and reset left.
    if (partitions < 2)
        return;
    const int bins = block + 1;
    // The newest window: the last two blocks.
    for (int t = 0; t < block; ++t)
    {
        work[static_cast<size_t>(t)] = previous[static_cast<size_t>(t)];
        work[static_cast<size_t>(block + t)] = current[static_cast<size_t>(t)];
    }
    transform(work, false);
    // Steps newest backwards cyclically, so older windows sit at higher slots; with 3 slots it
    // runs 0, 2, 1, 0.
    newest = newest == 0 ? partitions - 2 : newest - 1;
    std::copy(work.begin(), work.begin() + bins, inputs.begin() + newest * bins);
    // current keeps stale samples after the swap; step overwrites each one before the next
    // advance.
    std::swap(previous, current);

    // Partition j meets the window j - 1 steps old.
    std::fill(work.begin(), work.end(), std::complex<double>());
    for (int j = 1; j < partitions; ++j)
    {
        // With newest = 2 and 3 slots, partitions 1, 2, 3 read slots 2, 0, 1.
        const int slot = (newest + j - 1) % (partitions - 1);
        const std::complex<double>* h = spectra.data() + (j - 1) * bins;
        const std::complex<double>* x = inputs.data() + slot * bins;
        for (int b = 0; b < bins; ++b)
            work[static_cast<size_t>(b)] += h[b] * x[b];
    }
    const int n = 2 * block;
    // Rebuilds the upper half from the lower one so the inverse is real; bins 0 and block are
    // their own mirrors.
    for (int b = 1; b < block; ++b)
        work[static_cast<size_t>(n - b)] = std::conj(work[static_cast<size_t>(b)]);
    transform(work, true);
    // Overlap-save keeps the second half, the first being wrapped around; dividing by n completes
    // the unscaled inverse.
    for (int t = 0; t < block; ++t)
        tail[static_cast<size_t>(t)] = work[static_cast<size_t>(block + t)].real() / n;
}

} // namespace ombrel
