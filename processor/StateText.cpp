/*
 * Writes floats and flag arrays as blank-separated text and reads decimal integers, without
 * relying on the system's locale.
 */
#include "processor/StateText.h"

#include <algorithm>
#include <charconv>
#include <limits>

juce::String numberText(float value)
{
    // to_chars is locale independent and formats exactly like %g in the C locale.
    char text[32];
    // Precision 6 in general format gives %g output. For example, 0.1f widened to
    // 0.100000001490116 prints "0.1", and 1e-5f prints "1e-05". The longest such text fits easily
    // in 32 bytes.
    const auto result = std::to_chars(text, text + sizeof(text), static_cast<double>(value),
                                      std::chars_format::general, 6);
    return juce::String(text, static_cast<size_t>(result.ptr - text));
}

juce::String arrayText(const float* values, int count)
{
    juce::String text;
    // This reserves about 12 bytes per value as an estimate; longer texts still grow the string.
    text.preallocateBytes(static_cast<size_t>(count) * 12);
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text << ' ';
        text << numberText(values[i]);
    }
    return text;
}

juce::String arrayText(const bool* flags, int count)
{
    juce::String text;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text << ' ';
        text << (flags[i] ? '1' : '0');
    }
    return text;
}

int readDecimalInt(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    // Capping at INT_MAX + 1 lets "-2147483648" read exactly as INT_MIN. It also stops a long run
    // of digits from overflowing long long; positive values then clamp to INT_MAX.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min(limit, magnitude * 10 + (*p - '0'));
    const long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}
