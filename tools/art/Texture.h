// Deterministic texture noise: a fixed integer hash, so every build and every
// standard library draws exactly the same grain.
#pragma once

#include <cmath>
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

namespace art
{

inline uint32_t hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B9u ^ x * 0x85EBCA6Bu ^ y * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Uniform in [-1, 1].
inline float whiteNoise(int x, int y, uint32_t seed)
{
    return float(hash(uint32_t(x), uint32_t(y), seed) & 0xFFFFu) / 32767.5f - 1.0f;
}

// Smooth value noise in [-1, 1] with features cellW x cellH pixels large.
inline float valueNoise(float x, float y, float cellW, float cellH, uint32_t seed)
{
    const float fx = x / cellW, fy = y / cellH;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const float tx = fx - float(ix), ty = fy - float(iy);
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    const float a = whiteNoise(ix, iy, seed), b = whiteNoise(ix + 1, iy, seed);
    const float c = whiteNoise(ix, iy + 1, seed), d = whiteNoise(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Adds noise(x, y) (in 8-bit levels) to every channel of the pixels of area
// that pass mask(x, y); x and y are image coordinates.
template <typename Noise, typename Mask>
void addGrain(juce::Image& image, juce::Rectangle<int> area, Noise noise, Mask mask)
{
    area = area.getIntersection(image.getBounds());
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (! mask(x, y))
                continue;
            const int delta = int(std::lround(noise(x, y)));
            auto* p = data.getPixelPointer(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = juce::uint8(juce::jlimit(0, 255, int(p[c]) + delta));
        }
}

template <typename Noise>
void addGrain(juce::Image& image, juce::Rectangle<int> area, Noise noise)
{
    addGrain(image, area, noise, [](int, int) { return true; });
}

} // namespace art
