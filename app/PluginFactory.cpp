// The factory through which the framework's standalone holder creates the
// instrument, at start and after "Reset to default state".
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/MarloAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarloAudioProcessor();
}
