// PNG encoding for the generated resources.
#pragma once

#include <cstdint>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace art
{

// 8-bit RGB without alpha (the framework's encoder, given an RGB image).
juce::MemoryBlock encodeRgbPng(const juce::Image& image);

// 8-bit greyscale, one byte per pixel, row by row. The framework writes only
// RGB and RGBA, so this writes the few chunks of a greyscale file itself.
juce::MemoryBlock encodeGreyPng(const std::vector<uint8_t>& levels, int width, int height);

} // namespace art
