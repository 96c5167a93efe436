// How long listing the preset library takes (every preset file is read and
// parsed at each call), for folders of ten files of one shape each: ordinary
// presets, presets padded far past anything the app writes, and the costliest
// files a listing still reads. Prints the median of several calls per folder.
//   quillory-preset-list-bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetManager.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

constexpr int kFilesPerFolder = 10;
constexpr int kPaddedBytes = 15 * 1024 * 1024;
// The largest a listing reads, and the most elements and attributes.
constexpr int kBoundBytes = 2 * 1024 * 1024;
constexpr int kBoundElements = 4096;
constexpr int kBoundAttributes = 8192;

// A preset the app wrote: the processor's default state under a name.
juce::String ordinaryPreset(MarloAudioProcessor& processor, const juce::String& name)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    juce::XmlElement root("QLPreset");
    root.setAttribute("name", name);
    root.addChildElement(juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize()).release());
    return root.toString();
}

// The ordinary preset with `padding` inserted behind its state.
juce::String withPadding(const juce::String& preset, const juce::String& padding)
{
    return preset.upToLastOccurrenceOf("</QLPreset>", false, false) + padding + "</QLPreset>\r\n";
}

juce::String elementsPadding(int bytes)
{
    juce::MemoryOutputStream out;
    for (int n = 0; n < bytes; n += 6)
        out << "<p/>\r\n";
    return out.toString();
}

juce::String attributesPadding(int count)
{
    juce::MemoryOutputStream out;
    for (int left = count; left > 0;)
    {
        out << "<p";
        for (int i = 0; i < 1024 && left > 0; ++i, --left)
            out << " a" << i << "=\"\"";
        out << "/>";
    }
    return out.toString();
}

// Elements and attributes of text written by the framework's XML writer.
int countOf(const juce::String& text, const juce::String& mark)
{
    int n = 0;
    for (int at = text.indexOf(mark); at >= 0; at = text.indexOf(at + 1, mark))
        ++n;
    return n;
}

double medianMilliseconds(PresetManager& library, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto listed = library.list();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        (void) listed;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String(argv[i]) == "--runs")
            runs = juce::jmax(1, juce::String(argv[i + 1]).getIntValue());

    juce::ScopedJuceInitialiser_GUI gui;
    MarloAudioProcessor processor;
    const auto root = juce::File::createTempFile("quillory-preset-bench");
    const auto plain = ordinaryPreset(processor, "P");
    const auto overhead = plain.length();
    const int ownElements = countOf(plain, "<") - countOf(plain, "</") - countOf(plain, "<?");
    const int ownAttributes = countOf(plain, "=\"");

    const struct
    {
        const char* what;
        std::function<juce::String()> padding;
    } shapes[] {
        { "ordinary presets", [] { return juce::String(); } },
        { "padded to 15 MiB with elements", [&] { return elementsPadding(kPaddedBytes - overhead); } },
        { "2 MiB of text", [&] { return "<t>" + juce::String::repeatedString("x", kBoundBytes - overhead - 16) + "</t>"; } },
        { "4096 elements", [&] { return juce::String::repeatedString("<p/>", kBoundElements - ownElements); } },
        { "8192 attributes", [&] { return attributesPadding(kBoundAttributes - ownAttributes); } },
    };

    std::printf("list() of %d files, median of %d calls:\n", kFilesPerFolder, runs);
    for (const auto& shape : shapes)
    {
        root.deleteRecursively();
        const auto folder = root.getChildFile("Presets");
        folder.createDirectory();
        const auto text = withPadding(plain, shape.padding());
        for (int i = 0; i < kFilesPerFolder; ++i)
            folder.getChildFile("p" + juce::String(i) + ".qlpreset").replaceWithText(text.replace("name=\"P\"", "name=\"P" + juce::String(i) + "\""));

        PresetManager library(processor, folder);
        const auto listed = library.list().size() - (size_t) processor.getNumPrograms();
        std::printf("  %-32s %8.1f ms  (%zu of %d listed, %.0f kB each)\n", shape.what, medianMilliseconds(library, runs),
                    listed, kFilesPerFolder, (double) text.getNumBytesAsUTF8() / 1.0e3);
    }
    root.deleteRecursively();
    return 0;
}
