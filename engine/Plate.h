#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ombrel
{

// A ring of floats with its write position. Reading at delay D takes the
// entry D samples behind the write position.
struct DelayLine
{
    std::vector<float> buf;
    int32_t pos = 0;

    float read(int32_t delay) const noexcept
    {
        const auto size = static_cast<int32_t>(buf.size());
        return buf[static_cast<size_t>((pos + size - delay) % size)];
    }

    void write(float x) noexcept
    {
        buf[static_cast<size_t>(pos)] = x;
        pos = (pos + 1) % static_cast<int32_t>(buf.size());
    }
};

// Plate reverb: Dattorro's tank topology at the device rate, delay lengths
// scaled from the reference rate of 29761 Hz.
struct Plate
{
    DelayLine in1, in2, in3, in4;
    DelayLine modL, delL1, apL, delL2;
    DelayLine modR, delR1, apR, delR2;
    DelayLine predelay;
    double fs = 0.0;
    double scale = 0.0;
    double lowCutCoef = 0.0;
    double bandCoef = 0.0;
    double bandState = 0.0;
    double lowCutState = 0.0;
    double dampL = 0.0, dampR = 0.0;
    double lfoPhase[2] {};

    // Sizes every line for the rate (allocates), then clears.
    void prepare(double sampleRate);

    // Zeroes lines, filter states and modulation phases; write positions stay.
    void clear() noexcept;

    // One sample: mono input m, decay control 0..1, stereo output.
    void process(double m, double reverbDecay, double& left, double& right) noexcept;

    // Scaled length of a base delay: lround(scale * base), 1 when below 2.
    int32_t scaled(int32_t base) const noexcept;
};

} // namespace ombrel
