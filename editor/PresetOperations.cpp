// The preset bar's operations that talk to the player: saving under a name,
// deleting, importing and exporting preset files, and the two dialogs.
#include <filesystem>

#include "editor/PresetBar.h"
#include "presets/RegularFile.h"
#include "presets/XmlFile.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

const juce::String presetPattern = "*.qlpreset";
const juce::String presetExtension = ".qlpreset";
const juce::String defaultImportName = "Imported";

// Numbered names that still land on an existing file mean the number no
// longer reaches the file name (a very long name is cut); stop trying there.
constexpr int lastImportNumber = 9999;

juce::AudioProcessorEditor* enclosingEditor(juce::Component& component)
{
    return component.findParentComponentOfClass<juce::AudioProcessorEditor>();
}

// A name as the messages quote it: a long one is cut short, so the question
// around it can still be read.
juce::String quoted(const juce::String& name)
{
    return "\"" + ui::Dialog::shortened(name) + "\"";
}

// The same folder or file, as the file system sees it: paths that differ only
// in letter case name one place on a case-blind file system but two places on
// one that tells case apart, so those are asked of the file system itself.
bool samePlace(const juce::File& a, const juce::File& b)
{
    const auto pathA = a.getFullPathName(), pathB = b.getFullPathName();

    if (pathA == pathB)
        return true;

    if (!pathA.equalsIgnoreCase(pathB))
        return false;

    std::error_code error;
    return std::filesystem::equivalent(pathA.toStdString(), pathB.toStdString(), error) && !error;
}

juce::File withPresetExtension(const juce::File& chosen)
{
    if (chosen.getFileExtension().equalsIgnoreCase(presetExtension))
        return chosen;

    return chosen.withFileExtension(presetExtension);
}

// A file named by its extension alone has an empty name here (the framework
// would take the whole of ".qlpreset" for the name).
juce::String nameWithoutExtension(const juce::File& file)
{
    const auto fileName = file.getFileName();
    const int dot = fileName.lastIndexOfChar('.');
    return dot >= 0 ? fileName.substring(0, dot) : fileName;
}

bool nameTaken(const std::vector<PresetInfo>& list, const PresetManager& library, const juce::String& candidate)
{
    if (library.fileFor(candidate).exists())
        return true;

    for (const auto& entry : list)
        if (entry.name.equalsIgnoreCase(candidate))
            return true;

    return false;
}

} // namespace

void PresetBar::tell(const juce::String& title, const juce::String& message)
{
    auto* editor = enclosingEditor(*this);

    if (editor == nullptr)
        return;

    ui::Overlay::show(*editor, std::make_unique<ui::Dialog>(message, "OK", false, "", [](const juce::String&) {}),
                      title);
}

void PresetBar::ask(const juce::String& title, const juce::String& message, const juce::String& confirmText,
                    std::function<void()> action)
{
    auto* editor = enclosingEditor(*this);

    if (editor == nullptr)
        return;

    auto onDone = [action = std::move(action)](const juce::String&) { action(); };
    ui::Overlay::show(*editor, std::make_unique<ui::Dialog>(message, confirmText, false, "", std::move(onDone)), title);
}

void PresetBar::quickSave()
{
    std::vector<PresetInfo> list;
    const auto* cur = currentInfo(list);

    if (cur == nullptr || cur->factory)
    {
        saveAs();
        return;
    }

    // Over the current preset's own file, even where it is not the file its
    // name would give a new preset.
    if (const auto result = processor.presets().save(cur->name, cur->file); result.failed())
        tell("Save", result.getErrorMessage());

    timerCallback();
}

void PresetBar::saveAs()
{
    auto* editor = enclosingEditor(*this);

    if (editor == nullptr)
        return;

    std::vector<PresetInfo> list;
    const auto* cur = currentInfo(list);
    const auto initial = cur != nullptr && !cur->factory ? cur->name : juce::String();

    const juce::Component::SafePointer<PresetBar> self(this);
    auto onName = [self, list](const juce::String& name) {
        if (auto* bar = self.getComponent())
            bar->nameChosen(list, name);
    };

    auto dialog = std::make_unique<ui::Dialog>("A name for the current sound:", "Save", true, initial, std::move(onName));
    auto& field = dialog->editor;
    field.setInputRestrictions(kMaxPresetNameLength);
    ui::Overlay::show(*editor, std::move(dialog), "Save preset");

    // Typing replaces the suggested name.
    field.grabKeyboardFocus();
    field.selectAll();
}

void PresetBar::nameChosen(const std::vector<PresetInfo>& listWhenAsked, const juce::String& name)
{
    const PresetInfo* match = nullptr;

    for (const auto& entry : listWhenAsked)
    {
        if (entry.name == name)
        {
            match = &entry;
            break;
        }
    }

    if (match == nullptr)
    {
        saveUnder(name, processor.presets().fileFor(name));
        return;
    }

    if (match->factory)
    {
        tell("Save", quoted(name) + " is a factory preset. Pick another name.");
        return;
    }

    // Replacing writes the file listed under the name (the current preset's
    // own when it carries the name), never a new one beside it.
    const auto target = processor.presets().entryToReplace(listWhenAsked, name)->file;
    const juce::Component::SafePointer<PresetBar> self(this);
    ask("Replace preset", quoted(name) + " already exists. Replace it with the current sound?", "Replace",
        [self, name, target] {
            if (auto* bar = self.getComponent())
                bar->saveUnder(name, target);
        });
}

void PresetBar::saveUnder(const juce::String& name, const juce::File& file)
{
    if (const auto result = processor.presets().save(name, file); result.failed())
        tell("Save", result.getErrorMessage());

    timerCallback();
}

void PresetBar::removePreset(const PresetInfo& entry)
{
    if (entry.factory)
        return;

    const juce::Component::SafePointer<PresetBar> self(this);
    ask("Delete preset", "Delete " + quoted(entry.name) + "? This cannot be undone.", "Delete", [self, entry] {
        if (auto* bar = self.getComponent())
            bar->deleteEntry(entry);
    });
}

void PresetBar::deleteEntry(const PresetInfo& entry)
{
    auto& library = processor.presets();
    bool deleted = false;

    // Only files of the preset folder itself; a file that is already gone counts as deleted.
    if (!entry.factory && entry.file != juce::File() && samePlace(entry.file.getParentDirectory(), library.folder))
        deleted = entry.file.deleteFile();

    if (deleted)
    {
        // The snapshot stays: with no current preset the mark is off anyway.
        // Another file of the current name leaves the player's preset current.
        if (library.isCurrent(entry) && (library.currentFile == juce::File() || library.currentFile == entry.file))
            library.current = {};
    }
    else
    {
        tell("Delete", "Could not delete " + ui::Dialog::shortened(entry.name));
    }

    timerCallback();
}

juce::File PresetBar::chooserFolder()
{
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

void PresetBar::importFiles()
{
    chooser = std::make_unique<juce::FileChooser>("Import presets", chooserFolder(), presetPattern, true);

    const juce::Component::SafePointer<PresetBar> self(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::canSelectMultipleItems,
                         [self](const juce::FileChooser& used) {
                             if (auto* bar = self.getComponent())
                                 bar->importChosen(used.getResults());
                         });
}

void PresetBar::importChosen(const juce::Array<juce::File>& files)
{
    auto& library = processor.presets();
    juce::StringArray errors;

    for (const auto& file : files)
    {
        const auto root = PresetManager::parsePreset(file);

        if (root == nullptr)
        {
            errors.add(file.getFileName() + " is not a Quillory preset");
            continue;
        }

        if (library.folder.createDirectory().failed())
        {
            errors.add("Cannot create " + library.folder.getFullPathName());
            continue;
        }

        auto base = (root->hasAttribute("name") ? root->getStringAttribute("name") : nameWithoutExtension(file)).trim();

        if (base.isEmpty())
            base = defaultImportName;

        // Numbers always go after the whole base: "Pad 2" becomes "Pad 2 2".
        const auto list = library.list();
        auto candidate = base;
        int n = 2;

        while (nameTaken(list, library, candidate) && n <= lastImportNumber)
            candidate = base + " " + juce::String(n++);

        const auto target = library.fileFor(candidate);

        // A name that listing would not take back is never written.
        if (target.exists() || !isPresetNameWithinBound(candidate))
        {
            errors.add("Cannot write " + target.getFullPathName());
            continue;
        }

        root->setAttribute("name", candidate);

        switch (storage::writeXmlFile(*root, target, kPresetFileLimits))
        {
            case storage::XmlWrite::written: break;
            case storage::XmlWrite::tooLarge: errors.add(presetTooLargeMessage(file.getFileName())); break;
            case storage::XmlWrite::refused:
            case storage::XmlWrite::failed: errors.add("Cannot write " + target.getFullPathName()); break;
        }
    }

    if (!errors.isEmpty())
        tell("Import", errors.joinIntoString("\n"));
}

void PresetBar::exportPreset(const PresetInfo& entry)
{
    if (entry.factory)
        return;

    chooser = std::make_unique<juce::FileChooser>(
        "Export a preset", chooserFolder().getChildFile(entry.file.getFileName()), presetPattern, true);

    const juce::Component::SafePointer<PresetBar> self(this);
    chooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::warnAboutOverwriting,
                         [self, entry](const juce::FileChooser& used) {
                             if (auto* bar = self.getComponent())
                                 bar->exportChosen(entry, used.getResult());
                         });
}

void PresetBar::exportChosen(const PresetInfo& entry, const juce::File& chosen)
{
    // Cancelled.
    if (chosen == juce::File())
        return;

    const auto dest = withPresetExtension(chosen);

    // Read once: the bytes checked are the bytes written out.
    juce::MemoryBlock bytes;
    juce::String error;

    if (entry.factory || !storage::readRegularFile(entry.file, kPresetFileLimits.maxBytes, bytes, error)
        || PresetManager::parsePreset(bytes) == nullptr)
    {
        tell("Export", "Only your own presets can be exported");
        return;
    }

    // Onto its own file: nothing to copy.
    if (samePlace(entry.file, dest))
        return;

    if (!storage::writeReplacing(bytes, dest))
        tell("Export", "Cannot write " + dest.getFullPathName());
}
