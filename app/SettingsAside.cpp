#include "app/SettingsAside.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace settings
{

namespace
{

constexpr const char* kAsideMark = "-aside";
constexpr const char* kAsideSuffix = ".tmp";

juce::String asidePrefix(const juce::File& entry)
{
    return "." + entry.getFileName() + kAsideMark;
}

// Anything but a plain "no such entry" counts as an entry: nothing is put
// back over what cannot be looked at.
bool hasEntry(const juce::File& file)
{
    struct stat info {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 || errno != ENOENT;
}

// When an entry last changed, to the nanosecond.
std::pair<time_t, long> modifiedAt(const struct stat& info)
{
#if defined(__APPLE__)
    return { info.st_mtimespec.tv_sec, info.st_mtimespec.tv_nsec };
#else
    return { info.st_mtim.tv_sec, info.st_mtim.tv_nsec };
#endif
}

// Renames to an entry found missing, never over one that appeared meanwhile
// where the system and the file system can promise it; elsewhere a plain
// rename (the app runs once per machine, so only another program could put
// an entry there in between).
bool renameToMissing(const juce::File& from, const juce::File& to)
{
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(),
                    RENAME_NOREPLACE)
        == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    return renameEntry(from, to);
}

// The newest entry named as one left aside, by the time of its own last
// change (a link's, not its target's).
std::optional<juce::File> newestLeftAside(const juce::File& entry)
{
    const auto folder = entry.getParentDirectory();
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.getFullPathName().toRawUTF8()), &::closedir);

    if (listing == nullptr)
        return {};

    const auto pattern = asidePrefix(entry) + "*" + kAsideSuffix;
    std::optional<juce::File> newest;
    // The time, then the name: the name decides between equal times, so that
    // the choice does not depend on the listing's order.
    using Key = std::tuple<time_t, long, std::string>;
    Key newestKey;

    while (const auto* item = ::readdir(listing.get()))
    {
        if (::fnmatch(pattern.toRawUTF8(), item->d_name, 0) != 0)
            continue;

        struct stat info {};

        if (::fstatat(::dirfd(listing.get()), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;

        const auto [seconds, nanoseconds] = modifiedAt(info);
        Key key { seconds, nanoseconds, item->d_name };

        if (!newest.has_value() || key > newestKey)
        {
            newest = folder.getChildFile(juce::String::fromUTF8(item->d_name));
            newestKey = std::move(key);
        }
    }

    return newest;
}

} // namespace

juce::File asideNameFor(const juce::File& entry)
{
    return entry.getParentDirectory().getNonexistentChildFile(asidePrefix(entry), kAsideSuffix, false);
}

bool renameEntry(const juce::File& from, const juce::File& to)
{
    return std::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

juce::File putBackLeftAside(const juce::File& entry)
{
    if (hasEntry(entry))
        return entry;

    const auto aside = newestLeftAside(entry);

    if (!aside.has_value())
        return entry;

    return renameToMissing(*aside, entry) || errno == EEXIST ? entry : *aside;
}

} // namespace settings
