#include "processor/MarloAudioProcessor.h"

#include "presets/PresetManager.h"
#include "presets/UserFolder.h"

PresetManager& MarloAudioProcessor::presets()
{
    // The "Presets" folder itself is created only when a preset is saved.
    if (presetManager == nullptr)
        presetManager = std::make_unique<PresetManager>(*this, storage::folder().getChildFile("Presets"));

    return *presetManager;
}
