#pragma once

#include <juce_core/juce_core.h>

// Number texts of the processor state, independent of the system's locale.

// A float widened to double and written like printf's %g: six significant
// digits, no trailing zeros, exponent form below 1e-4 and from 1e6 on, "-0".
juce::String numberText(float value);

// The values joined by single blanks.
juce::String arrayText(const float* values, int count);
juce::String arrayText(const bool* flags, int count);

// A decimal integer: leading white space and a sign allowed, digits up to the
// first non-digit; no digits read as 0. Saturates at the int range, so a huge
// number still lands at the nearer end when it is limited afterwards.
int readDecimalInt(const juce::String& text);
