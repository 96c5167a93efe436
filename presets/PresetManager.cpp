/*
 * Keeps the user's presets as files in one folder beside the processor's factory programs. list
 * merges both, with factory programs first in program order, then every user file that parsePreset
 * accepts. load and save move state between the processor and those entries, then record the
 * current name, file and a state snapshot. parsePreset accepts only a bounded, checked file whose
 * root has the preset tag and a first child holding the state. The entry lookups turn a name into
 * a list entry, preferring the one whose file was last loaded or saved.
 */
#include "presets/PresetManager.h"

#include <algorithm>

#include "presets/RegularFile.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

// Used both by list, which picks up only files with this ending, and by fileFor; at 9 bytes it
// leaves a stem of at most 246 bytes.
const juce::String presetExtension = ".qlpreset";
const juce::Identifier presetTag = "QLPreset";
const juce::Identifier nameAttribute = "name";

// File names are limited to 255 bytes; longer ones cannot be written at all.
constexpr int maxFileNameBytes = 255;

// Drops whole characters from the end until the UTF-8 form fits, so a multi-byte character is
// never split; the final trim can only shorten it further. A 250-byte stem under a limit of 246
// loses trailing characters until it is 246 bytes or fewer.
juce::String shortenToBytes(juce::String text, int maxBytes)
{
    while (static_cast<int>(text.getNumBytesAsUTF8()) > maxBytes)
        text = text.dropLastCharacters(1);

    return text.trimEnd();
}

// The processor reads no text content, and the framework's single-line writer
// crashes on text followed by an element that has children of its own.
void removeTextContent(juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        // The next sibling is taken first because removing with true deletes the child, after
        // which its links can no longer be read.
        auto* next = child->getNextElement();

        if (child->isTextElement())
            element.removeChildElement(child, true);
        else
            removeTextContent(*child);

        child = next;
    }
}

} // namespace

// With the current limits this reads 2 MiB, 4096 elements and 8192 attributes; the MiB figure is
// an integer division of maxBytes.
juce::String presetTooLargeMessage(const juce::String& what)
{
    constexpr juce::int64 mebibyte = 1024 * 1024;
    return what + " would be too large: a preset file has at most "
           + juce::String(kPresetFileLimits.maxBytes / mebibyte) + " MiB, "
           + juce::String(kPresetFileLimits.maxElements) + " elements and "
           + juce::String(kPresetFileLimits.maxAttributes) + " attributes";
}

PresetManager::PresetManager(MarloAudioProcessor& processorToUse, const juce::File& presetFolder)
    : processor(processorToUse), folder(presetFolder)
{
}

std::vector<PresetInfo> PresetManager::list() const
{
    std::vector<PresetInfo> entries;

    // Factory entries keep program order and carry an empty file.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        entries.push_back({ processor.getProgramName(i), true, {} });

    std::vector<PresetInfo> user;

    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*" + presetExtension))
    {
        // Every candidate file is read and checked in full on each call; unreadable, oversized or
        // invalid ones are skipped without notice.
        const auto root = parsePreset(file);

        if (root == nullptr)
            continue;

        // A preset without a name attribute is listed under its file name without the extension.
        const auto name = root->hasAttribute(nameAttribute) ? root->getStringAttribute(nameAttribute)
                                                            : file.getFileNameWithoutExtension();
        user.push_back({ name, false, file });
    }

    // Only user entries are sorted, ignoring letter case; std::sort is not stable, so entries with
    // equal names have no fixed order among themselves.
    std::sort(user.begin(), user.end(),
              [](const PresetInfo& a, const PresetInfo& b) { return a.name.compareIgnoreCase(b.name) < 0; });

    entries.insert(entries.end(), user.begin(), user.end());
    return entries;
}

std::unique_ptr<juce::XmlElement> PresetManager::parsePreset(const juce::File& file)
{
    juce::MemoryBlock bytes;
    juce::String error;

    // The error text is discarded; every failure simply gives null.
    if (!storage::readRegularFile(file, kPresetFileLimits.maxBytes, bytes, error))
        return nullptr;

    return parsePreset(bytes);
}

std::unique_ptr<juce::XmlElement> PresetManager::parsePreset(const juce::MemoryBlock& bytes)
{
    const auto text = storage::safeXmlText(bytes, kPresetFileLimits);

    if (!text.has_value())
        return nullptr;

    auto root = juce::XmlDocument(*text).getDocumentElement();

    // The tag is compared ignoring letter case.
    if (root == nullptr || !root->getTagName().equalsIgnoreCase(presetTag.toString()))
        return nullptr;

    // The first child is the state, whatever it is; a root without one holds no sound.
    if (root->getFirstChildElement() == nullptr)
        return nullptr;

    if (!isPresetNameWithinBound(root->getStringAttribute(nameAttribute)))
        return nullptr;

    return root;
}

void PresetManager::load(const PresetInfo& info)
{
    if (info.factory)
    {
        // The first program with exactly this name is used; if none matches, the function returns
        // and nothing changes, not even the current name.
        int index = -1;

        for (int i = 0; i < processor.getNumPrograms() && index < 0; ++i)
            if (processor.getProgramName(i) == info.name)
                index = i;

        if (index < 0)
            return;

        processor.loadFactoryProgram(index);
        // An empty file marks a factory program as current, which currentFileEntry and entryNamed
        // test for.
        currentFile = juce::File();
    }
    else
    {
        const auto root = parsePreset(info.file);

        if (root == nullptr)
            return;

        auto& payload = *root->getFirstChildElement();
        removeTextContent(payload);

        juce::MemoryBlock state;
        // The cleaned state is re-encoded in the framework's binary XML form, the form
        // setStateInformation is given.
        juce::AudioProcessor::copyXmlToBinary(payload, state);
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        currentFile = info.file;
    }

    current = info.name;
    // Emptied and then refilled from the processor after the load, so the snapshot holds the state
    // the processor reports, not the bytes of the file.
    snapshot.reset();
    processor.getStateInformation(snapshot);
}

juce::Result PresetManager::save(const juce::String& name)
{
    return save(name, fileFor(name));
}

juce::Result PresetManager::save(const juce::String& name, const juce::File& file)
{
    // Never write a preset that listing would then skip.
    if (!isPresetNameWithinBound(name))
        return juce::Result::fail("A preset name has at most " + juce::String(kMaxPresetNameLength) + " characters");

    // Creating a folder that already exists succeeds, so this fails only when the folder cannot be
    // made.
    if (const auto created = folder.createDirectory(); created.failed())
        return juce::Result::fail("Cannot create " + folder.getFullPathName());

    juce::MemoryBlock bytes;
    processor.getStateInformation(bytes);
    // A state not in the framework's binary XML form gives null, and the save fails before
    // anything is written.
    auto state = juce::AudioProcessor::getXmlFromBinary(bytes.getData(), static_cast<int>(bytes.getSize()));

    if (state == nullptr)
        return juce::Result::fail("No state to save");

    // Overwrite only the preset of this very name; different names can share a file.
    if (file.exists() && !file.isDirectory())
    {
        // fileFor can map two names to one file, so an existing file is replaced only when it
        // reads back with exactly this name; an unreadable file or one carrying another name
        // blocks the save.
        const auto existing = storage::readXmlFile(file, kPresetFileLimits);

        if (existing == nullptr || existing->getStringAttribute(nameAttribute) != name)
            return juce::Result::fail("Another preset already uses the file " + file.getFileName());
    }

    juce::XmlElement root(presetTag);
    root.setAttribute(nameAttribute, name);
    // release hands ownership of the state element to root.
    root.addChildElement(state.release());

    switch (storage::writeXmlFile(root, file, kPresetFileLimits))
    {
        case storage::XmlWrite::written: break;
        case storage::XmlWrite::tooLarge: return juce::Result::fail(presetTooLargeMessage("The preset"));
        case storage::XmlWrite::refused:
        // Both outcomes mean nothing was written, so they share one message.
        case storage::XmlWrite::failed: return juce::Result::fail("Cannot write " + file.getFullPathName());
    }

    // The current name, file and snapshot change only after a successful write.
    current = name;
    currentFile = file;
    snapshot.reset();
    processor.getStateInformation(snapshot);
    return juce::Result::ok();
}

juce::File PresetManager::fileFor(const juce::String& name) const
{
    auto stem = juce::File::createLegalFileName(name);

    // A leading dot would make the file hidden on Unix-like systems. A name of only dots and
    // spaces ends up empty here and becomes Untitled.
    while (stem.startsWithChar('.'))
        stem = stem.substring(1);

    stem = shortenToBytes(stem.trim(), maxFileNameBytes - static_cast<int>(presetExtension.getNumBytesAsUTF8()));

    if (stem.isEmpty())
        stem = "Untitled";

    // Joined by hand: getChildFile would read a leading "~" as a home folder.
    return juce::File(juce::File::addTrailingSeparator(folder.getFullPathName()) + stem + presetExtension);
}

bool PresetManager::isCurrent(const PresetInfo& entry) const
{
    // The comparison is exact and case-sensitive, so a user preset named like a factory program
    // matches as well.
    return current.isNotEmpty() && entry.name == current;
}

const PresetInfo* PresetManager::currentFileEntry(const std::vector<PresetInfo>& list) const
{
    if (currentFile == juce::File())
        return nullptr;

    // Only a user entry qualifies, and both its name and its file must agree with the last load or
    // save.
    for (const auto& entry : list)
        if (!entry.factory && isCurrent(entry) && entry.file == currentFile)
            return &entry;

    return nullptr;
}

const PresetInfo* PresetManager::currentEntry(const std::vector<PresetInfo>& list) const
{
    // Unlike entryToReplace this also considers factory entries; since list puts them first, a
    // factory program with the current name is returned when no user entry has the current file.
    return current.isEmpty() ? nullptr : entryNamed(list, current, false);
}

const PresetInfo* PresetManager::entryToReplace(const std::vector<PresetInfo>& list, const juce::String& name) const
{
    return entryNamed(list, name, true);
}

const PresetInfo* PresetManager::entryNamed(const std::vector<PresetInfo>& list, const juce::String& name,
                                            bool usersOnly) const
{
    const PresetInfo* first = nullptr;

    for (const auto& entry : list)
    {
        if (entry.name != name || (usersOnly && entry.factory))
            continue;

        // An entry with the current file wins at once, wherever it stands in the list.
        if (currentFile != juce::File() && entry.file == currentFile)
            return &entry;

        // Otherwise the first match in list order is kept; for a name shared by several files,
        // that is the one sorted first.
        if (first == nullptr)
            first = &entry;
    }

    return first;
}
