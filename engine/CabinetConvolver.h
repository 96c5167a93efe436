#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ombrel
{

// The cabinet response's tail, every tap from kBlock on, by uniformly
// partitioned FFT convolution (overlap-save in blocks of kBlock). The caller
// sums the first kBlock taps directly, so the output has no latency. The
// result rounds differently from one direct sum, at the level of the last
// bits of a double (bounded by CabinetConvolverTest).
//
// Silence is kept exact: a window of +0 inputs is stored as +0 without a
// transform, and while every stored window is +0 the tail is +0 without any
// arithmetic, so a resting convolver can let time pass by moving its
// positions only.
struct CabinetConvolver
{
    // Head length and partition length: the direct head costs kBlock products
    // per sample, the transforms about 2 log2(2 kBlock) butterflies and the
    // spectral products one per partition. Measured with every effect on at
    // 48 and 96 kHz, 64 and 128 cost alike and 256 more; 128 keeps fewer
    // partitions to walk.
    static constexpr int kBlock = 128;
    static constexpr int kSize = 2 * kBlock; // transform length
    static constexpr int kBins = kBlock + 1; // of a real signal's spectrum

    int partitions = 0; // of the tail
    // Each tail partition's spectrum, kBins per partition, scaled by 1 / kSize
    // (a power of two: exact) so the inverse transform needs no scaling.
    std::vector<double> spectraRe, spectraIm;
    // The spectra of the last `partitions` input windows, kBins each; slot
    // `newest` is the latest, older ones follow cyclically.
    std::vector<double> windowsRe, windowsIm;
    int32_t newest = 0;
    int32_t silentWindows = 0; // +0 windows stored last in a row, at most `partitions`
    // The last two blocks of input: the previous one, then the one being filled.
    std::vector<double> recent;
    int32_t fill = 0;       // samples of the current block
    std::vector<double> tail; // the tail's output for the current block

    // Transform tables and working space.
    std::vector<double> twiddleRe, twiddleIm; // per stage, its half-length factors in a row
    std::vector<int32_t> reversed;            // bit-reversed index
    std::vector<double> workRe, workIm;

    // Splits the response (taps from kBlock on) into partitions and
    // transforms them; sizes everything (allocates).
    void prepare(const std::vector<double>& ir);
    void reset() noexcept;

    // The tail's output at the current sample; then x enters.
    double step(double x) noexcept
    {
        const double out = tail[static_cast<size_t>(fill)];
        recent[static_cast<size_t>(kBlock + fill)] = x;
        if (++fill == kBlock)
            advance();
        return out;
    }

    // Whether +0 inputs leave everything as it is but the positions, and the
    // tail gives +0.
    bool rests() const noexcept;

    // count +0 inputs while resting: only the positions move.
    void skip(int count) noexcept;

private:
    void advance() noexcept;
    void transform(double* re, double* im) const noexcept; // forward, in place
};

} // namespace ombrel
