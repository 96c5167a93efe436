// libFuzzer target for MarloAudioProcessor::setStateInformation. Inputs that
// do not start with the wrapper's magic are wrapped first, so the fuzzer
// spends its time on the XML. After each input the state must still write,
// read back to the same bytes, and hold only finite, limited key tuning.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "processor/KeyTuningFields.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

// Never destroyed: the framework's own shutdown must not run from the exit
// handlers after its static data is gone.
MarloAudioProcessor& processor()
{
    static const auto* const juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* const instance = new MarloAudioProcessor();
    juce::ignoreUnused(juce);
    return *instance;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    auto& p = processor();

    juce::MemoryBlock input;
    if (size >= 4 && std::memcmp(data, "VC2!", 4) == 0)
    {
        input.append(data, size);
    }
    else
    {
        juce::MemoryOutputStream out(input, false);
        out.writeInt(0x21324356);
        out.writeInt(static_cast<int>(size));
        out.write(data, size);
        out.writeByte(0);
    }
    p.setStateInformation(input.getData(), static_cast<int>(input.getSize()));

    for (const auto& table : p.keyTuning)
        for (const auto& field : kKeyTuningFloatFields)
            for (float v : table.*field.values)
                check(std::isfinite(v) && std::abs(v) <= 1200.0f);
    check(p.getCurrentProgram() >= 0 && p.getCurrentProgram() <= 3);

    juce::MemoryBlock first, second;
    p.getStateInformation(first);
    p.setStateInformation(first.getData(), static_cast<int>(first.getSize()));
    p.getStateInformation(second);
    check(first == second);
    return 0;
}
