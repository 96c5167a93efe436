#pragma once

#include <complex>
#include <vector>

namespace ombrel
{

// Prototype: the cabinet's tail (taps from one block on) by uniformly
// partitioned FFT convolution (overlap-save), the head computed directly by
// the caller. Rounds differently from the direct sum.
struct CabinetFft
{
    int block = 0;      // B
    int partitions = 0; // of the whole response, the first one is the head
    std::vector<std::complex<double>> spectra; // partition j >= 1: B + 1 bins each
    std::vector<std::complex<double>> inputs;  // the last partitions - 1 input windows: B + 1 bins each
    int newest = 0;
    std::vector<double> previous, current, tail;
    int fill = 0;
    std::vector<std::complex<double>> twiddle, work;
    std::vector<int> reversed;

    void prepare(const std::vector<double>& ir, int blockSize);
    void reset();

    // The tail at the current position; then x enters.
    double step(double x)
    {
        const double t = tail[static_cast<size_t>(fill)];
        current[static_cast<size_t>(fill)] = x;
        if (++fill == block)
            advance();
        return t;
    }

private:
    void advance();
    void transform(std::vector<std::complex<double>>& a, bool inverse);
};

} // namespace ombrel
