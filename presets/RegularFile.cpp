#include "presets/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage
{

bool readRegularFile(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, juce::String& error)
{
    // Non-blocking, so that opening a pipe with no writer returns at once;
    // the type is then checked on what was opened, not on the name.
    out.reset();
    const int fd = open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        error = errno == ENOENT ? juce::String("no such file") : juce::String(std::strerror(errno));
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    if (!ok)
        error = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
    {
        error = "not a regular file";
        ok = false;
    }
    else if (info.st_size > maxBytes)
    {
        error = "larger than " + juce::String(maxBytes) + " bytes";
        ok = false;
    }

    // One byte more than the size found: a file that grows meanwhile is refused.
    if (ok)
        out.setSize(static_cast<size_t>(info.st_size) + 1);
    size_t used = 0;
    while (ok && used < out.getSize())
    {
        const ssize_t got = read(fd, static_cast<char*>(out.getData()) + used, out.getSize() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = std::strerror(errno);
            ok = false;
        }
        else if (got == 0)
            break;
        else
            used += static_cast<size_t>(got);
    }
    close(fd);
    if (ok && used == out.getSize())
    {
        error = "changed while being read";
        ok = false;
    }
    if (!ok)
    {
        out.reset();
        return false;
    }
    out.setSize(used);
    return true;
}

} // namespace storage
