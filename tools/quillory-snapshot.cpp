// Renders the editor into a PNG without audio, for looking at the GUI:
//   quillory-snapshot OUT.png [--size WxH] [--page N] [--keys 60,64,67] [--hover K] [--overlay]
//                             [--preset NAME] [--browser]
// --page switches pages through the bar's tab function, --keys holds notes in
// the keyboard state and lets the play view see them once, --hover rests the
// mouse on knob K (0..7) so its label shows, --overlay shows a sample name
// dialog over the editor, --preset loads the library's preset of that exact
// name first, --browser opens the preset browser from the bar.
#include <cstdio>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"
#include "editor/PlayView.h"
#include "editor/PresetBar.h"
#include "editor/ui/Toolkit.h"
#include "processor/MarloAudioProcessor.h"
#include "tools/ComponentLookup.h"

namespace
{

constexpr float kKeyVelocity = 0.8f;
constexpr int kMidiChannel = 1;

// The defaults give a 1600 by 900 image of page 0; hover -1 means no knob is hovered.
struct Options
{
    juce::File output;
    int width = 1600;
    int height = 900;
    int page = 0;
    juce::Array<int> keys;
    int hover = -1;
    bool overlay = false;
    juce::String preset;
    bool browser = false;
};

// Returns 1 so main can return it directly as the exit code.
int usage(const char* message)
{
    std::fprintf(stderr, "quillory-snapshot: %s\n"
                         "usage: quillory-snapshot OUT.png [--size WxH] [--page 0|1|2] [--keys 60,64,67] [--hover 0..7] [--overlay]\n"
                         "                         [--preset NAME] [--browser]\n",
                 message);
    return 1;
}

// argv[1] is always taken as the output path, even if it looks like an option. An option that
// needs a value but comes last falls through to unknown option.
bool parse(int argc, char** argv, Options& options, juce::String& error)
{
    if (argc < 2)
    {
        error = "no output file";
        return false;
    }
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[1]));
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--overlay")
            options.overlay = true;
        else if (arg == "--browser")
            options.browser = true;
        else if (arg == "--preset" && hasValue)
            options.preset = juce::String(argv[++i]);
        else if (arg == "--size" && hasValue)
        {
            const juce::String size(argv[++i]);
            // For 1600x900 this gives 1600 and 900; text without a number parses as 0 and is
            // rejected by the check below.
            options.width = size.upToFirstOccurrenceOf("x", false, false).getIntValue();
            options.height = size.fromFirstOccurrenceOf("x", false, false).getIntValue();
            if (options.width <= 0 || options.height <= 0 || !size.containsChar('x'))
            {
                error = "bad size " + size;
                return false;
            }
        }
        else if (arg == "--page" && hasValue)
        {
            // Non-numeric text parses as 0 and so selects page 0 without error; the same holds for
            // --hover and knob 0.
            options.page = juce::String(argv[++i]).getIntValue();
            if (options.page < 0 || options.page > 2)
            {
                error = "page must be 0, 1 or 2";
                return false;
            }
        }
        else if (arg == "--hover" && hasValue)
        {
            options.hover = juce::String(argv[++i]).getIntValue();
            if (options.hover < 0 || options.hover >= PlayView::kKnobs)
            {
                error = "knob must be 0..7";
                return false;
            }
        }
        else if (arg == "--keys" && hasValue)
        {
            for (const auto& key : juce::StringArray::fromTokens(juce::String(argv[++i]), ",", ""))
            {
                const int note = key.getIntValue();
                // Tokens are trimmed before the digit test, so spaces around a number pass while
                // signs and points do not.
                if (key.trim().isEmpty() || !key.trim().containsOnly("0123456789") || note < 0 || note > 127)
                {
                    error = "bad key " + key;
                    return false;
                }
                options.keys.add(note);
            }
        }
        else
        {
            error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

juce::var parseJson(const char* data, int size)
{
    return juce::JSON::parse(juce::String::createStringFromData(data, size));
}

// Moves the mouse onto a knob's centre as the layouts place it.
void hoverOver(PlayView& view, int knob)
{
    // The picture width comes from the keyboard layout because both layouts carry the same frame
    // size.
    const auto layout = parseJson(BinaryData::knob_layout_json, BinaryData::knob_layout_jsonSize);
    const int pictureWidth = parseJson(BinaryData::keyboard_layout_json, BinaryData::keyboard_layout_jsonSize)["frame"][0];
    const int cell = layout["cell"];
    // Centre of the knob's cell in picture pixels; cell / 2 is integer division.
    const float x = static_cast<float>(static_cast<int>(layout["knobs"][knob]["x"]) + cell / 2);
    const float y = static_cast<float>(static_cast<int>(layout["knobs"][knob]["y"]) + cell / 2);
    // Picture pixels are scaled by the view's width alone, for both axes: a 1600-pixel view over
    // an 800-pixel picture gives s = 2.
    const float s = static_cast<float>(view.getWidth()) / static_cast<float>(pictureWidth);
    const juce::Point<float> at { x * s, y * s };
    const auto now = juce::Time::getCurrentTime();
    // A synthetic move with no modifiers and no clicks, sent straight to the view as both the
    // event and the originating component.
    view.mouseMove({ juce::Desktop::getInstance().getMainMouseSource(), at, {}, juce::MouseInputSource::defaultPressure,
                     juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                     juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &view, &view, now, at,
                     now, 0, false });
}

int render(const Options& options)
{
    // The editor is declared after the processor, so it is destroyed first.
    MarloAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->setSize(options.width, options.height);

    // The bar may be absent, so every later use checks for null.
    auto* bar = findChild<PresetBar>(*editor);

    if (options.preset.isNotEmpty())
    {
        auto& library = processor.presets();
        // Only the first entry with the exact name is loaded, since current is non-empty
        // afterwards; this relies on current starting empty.
        for (const auto& entry : library.list())
            if (entry.name == options.preset && library.current.isEmpty())
                library.load(entry);
        if (library.current != options.preset)
        {
            std::fprintf(stderr, "quillory-snapshot: no preset named %s\n", options.preset.toRawUTF8());
            return 1;
        }
    }
    // Timer callbacks are called by hand because no message loop runs; each call brings its
    // component up to date once.
    if (bar != nullptr)
        bar->timerCallback();
    if (options.page != 0 && bar != nullptr && bar->onTab)
        bar->onTab(options.page);

    // Notes go into the keyboard state only; the play view's callback below reads them once.
    for (const int note : options.keys)
        processor.keyboardState.noteOn(kMidiChannel, note, kKeyVelocity);
    if (auto* view = findChild<PlayView>(*editor))
    {
        view->timerCallback();
        if (options.hover >= 0)
            hoverOver(*view, options.hover);
    }

    if (options.overlay)
        ui::Overlay::show(*editor,
                          std::make_unique<ui::Dialog>("Save the current sound as a new preset.", "Save", true,
                                                       "Warm Tines", nullptr),
                          "Save As");

    // Opened last, so the browser is added after everything else.
    if (options.browser && bar != nullptr)
        bar->openBrowser();

    // Snapshot at scale 1, with child components included.
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    // The old file is deleted first because a file output stream writes after any existing
    // content.
    options.output.deleteFile();
    juce::FileOutputStream stream(options.output);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream(image, stream))
    {
        std::fprintf(stderr, "quillory-snapshot: cannot write %s\n", options.output.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    juce::String error;
    // Arguments are checked before the display test and before the framework starts, so usage
    // errors need no display.
    if (!parse(argc, argv, options, error))
        return usage(error.toRawUTF8());
    // The framework's desktop, which components and mouse events reach, needs
    // an X display; without one it would try ":0".
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        return usage("needs an X display (run it under tests/support/own-x-server.sh)");
    // Kept alive for the whole render, because the processor and editor need the framework
    // initialised.
    juce::ScopedJuceInitialiser_GUI gui;
    return render(options);
}
