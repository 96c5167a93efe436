#pragma once

#include <juce_core/juce_core.h>

namespace settings
{

// The framework reads the settings file by its name as soon as its settings
// object is made, so the entry steps aside for that moment to a hidden name
// beside it and then comes back. A start killed in between, or one that
// could not rename it back, leaves the file aside until a later start finds
// it there.

// A free hidden name beside the entry to step aside to:
// ".Quillory.settings-aside.tmp", numbered when that is taken ("-aside2").
juce::File asideNameFor(const juce::File& entry);

// A plain rename of an entry of any kind, replacing what is at `to`: it
// opens neither (the framework's move falls back to copying, which would
// open a pipe). On failure errno says why.
bool renameEntry(const juce::File& from, const juce::File& to);

// The file to read the settings from. With no entry (a dangling link is one)
// and files left aside, the newest of them (modified last: renaming keeps
// the time of the last save) is renamed back to the entry, never over one
// that appeared meanwhile, and the entry is read; where that rename fails (a
// read-only folder), the file left aside is read where it lies. Older files
// left aside stay as they are: they may hold what a player wants back.
juce::File putBackLeftAside(const juce::File& entry);

} // namespace settings
