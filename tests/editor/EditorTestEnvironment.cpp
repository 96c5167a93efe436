// The framework's message manager for every editor test, and a scratch HOME
// of this process's own so the user data folder never touches the real one.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "tests/support/ScratchFolder.h"

namespace
{

class EditorEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = test_support::makeScratchFolder("quillory-editor-home");
        ASSERT_TRUE(home.isDirectory());
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce.reset();
        home.deleteRecursively();
    }

private:
    juce::File home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new EditorEnvironment);

} // namespace
