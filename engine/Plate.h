#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ombrel
{

// A ring of floats with its write position. Reading at delay D takes the
// entry D samples behind the write position (0 <= D <= size).
struct DelayLine
{
    std::vector<float> buf;
    int32_t pos = 0;

    // Same as (pos + size - delay) % size for 0 <= delay <= size, without a division.
    float read(int32_t delay) const noexcept
    {
        int32_t index = pos - delay;
        if (index < 0)
            index += static_cast<int32_t>(buf.size());
        return buf[static_cast<size_t>(index)];
    }

    void write(float x) noexcept
    {
        buf[static_cast<size_t>(pos)] = x;
        if (++pos == static_cast<int32_t>(buf.size()))
            pos = 0;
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

    // Scaled delays and output taps, worked out once at preparation so that
    // processing does no rounding.
    struct Lengths
    {
        int32_t in1 = 1, in2 = 1, in3 = 1, in4 = 1;
        int32_t modL = 1, delL1 = 1, apL = 1, delL2 = 1; // modL: centre of the modulated read
        int32_t modR = 1, delR1 = 1, apR = 1, delR2 = 1; // modR: likewise
        double modDepth = 0.0;                           // swing of the modulated reads in samples
        int32_t tapL[7] {};                              // delays of the left output taps
        int32_t tapR[7] {};                              // delays of the right output taps
    };
    Lengths lengths;

    // Sizes every line for the rate (allocates), then clears.
    void prepare(double sampleRate);

    // Zeroes lines, filter states and modulation phases; write positions stay.
    void clear() noexcept;

    // One sample: mono input m, decay control 0..1, stereo output.
    // Does nothing but output silence before the first prepare().
    void process(double m, double reverbDecay, double& left, double& right) noexcept;

    // Scaled length of a base delay: lround(scale * base), 1 when below 2.
    int32_t scaled(int32_t base) const noexcept;

    // Like process(), and counts the samples in a row in which every line was
    // written +0 and every state is +0: once that run covers the longest line,
    // the whole plate holds +0.
    void processWatching(double m, double reverbDecay, double& left, double& right) noexcept;

    // Whether the plate holds +0 only: a +0 input then changes nothing but
    // the write positions and the modulation phases, and gives +0 (with a
    // feedback that keeps the sign of zero).
    bool rests(double reverbDecay) const noexcept
    {
        return silentRun >= longestLine && std::bit_cast<uint64_t>(0.0 * (0.7 * reverbDecay + 0.15)) == 0;
    }

    // count samples of +0 input while resting: positions and phases move as process() moves them.
    void skip(int count) noexcept;

    int32_t silentRun = 0;
    int32_t longestLine = 0; // entries of the longest line

private:
    template <class Watch>
    void run(double m, double reverbDecay, double& left, double& right, Watch& watch) noexcept;
    void advanceLfos() noexcept;
};

} // namespace ombrel
