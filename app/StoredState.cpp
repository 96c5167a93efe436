#include "app/StoredState.h"

namespace stored_state
{

namespace
{

// The memory-block text form carries six bits per character.
constexpr int64_t kBitsPerCharacter = 6;
constexpr int64_t kBitsPerByte = 8;

// More digits than this cannot name a count the text could carry anyway.
constexpr int kMaxCountDigits = 15;

} // namespace

bool isSafeToDecode(const juce::String& text)
{
    const auto dot = text.indexOfChar('.');
    if (dot < 0)
        return true;

    const auto count = text.substring(0, dot);
    if (count.isEmpty() || count.length() > kMaxCountDigits || ! count.containsOnly("0123456789"))
        return false;

    const auto carried = int64_t(text.length() - dot - 1) * kBitsPerCharacter / kBitsPerByte;
    return count.getLargeIntValue() <= carried;
}

void dropUnsafe(juce::PropertySet& settings)
{
    if (! isSafeToDecode(settings.getValue(kKey)))
        settings.removeValue(kKey);
}

} // namespace stored_state
