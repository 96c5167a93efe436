#pragma once

#include <cstdint>
#include <vector>

#include "OutputChain.h"

namespace ombrel
{

// Amplifier and cabinet: the amplifier's tanh, anti-aliased through its
// antiderivative, then the cabinet's impulse response. A view of the engine's records.
struct AmpCabinet
{
    double& ampIn;  // gain into the tanh
    double& ampOut; // gain after the cabinet
    double& ampPrev; // the previous input of the tanh
    std::vector<double>& ir;   // the cabinet response at the device rate
    std::vector<double>& hist; // the last ir.size() tanh outputs, twice over so a read never wraps
    int32_t& pos;              // where the next output goes; runs downwards
    int32_t& silentRun;        // +0 entries written last in a row

    // Resamples the cabinet response to the device rate and sizes the history (allocates).
    void prepare(double fs);
    void setDrive(double ampDrive) noexcept; // 0..1
    void reset() noexcept;

    // In place, count samples; silentIn: every input sample is +0.
    void process(double* s, int count, bool silentIn) noexcept;

    // Whether a silent input leaves the amplifier and the cabinet as they are
    // and gives +0: the history holds +0 only.
    bool rests() const noexcept;

    // count samples of silent input while resting: only the position moves.
    void skip(int count) noexcept;

private:
    double convolve(int32_t at) const noexcept; // the cabinet's output for the history at position at
};

} // namespace ombrel
