#include "tools/WavWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/RemoveOnSignal.h"

struct StereoWavFile::Output
{
    int fd = -1;
    int error = 0; // the first errno seen, sticky
};

namespace
{

// The framework's file stream opens by name and would append to whatever is
// there; this one writes to the descriptor that was created exclusively, and
// remembers the first error, since the writer ignores some of its results.
class DescriptorStream : public juce::OutputStream
{
public:
    explicit DescriptorStream(std::shared_ptr<StereoWavFile::Output> out) : output(std::move(out)) {}

    void flush() override {}

    bool setPosition(juce::int64 newPosition) override
    {
        if (output->error != 0)
            return false;
        if (lseek(output->fd, static_cast<off_t>(newPosition), SEEK_SET) < 0)
        {
            output->error = errno;
            return false;
        }
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write(const void* data, size_t size) override
    {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0 && output->error == 0)
        {
            const ssize_t done = ::write(output->fd, bytes, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
            {
                output->error = done < 0 ? errno : ENOSPC;
                break;
            }
            bytes += done;
            size -= static_cast<size_t>(done);
            position += done;
        }
        return output->error == 0;
    }

private:
    std::shared_ptr<StereoWavFile::Output> output;
    juce::int64 position = 0;
};

juce::String describe(int error) { return juce::String(std::strerror(error)); }

} // namespace

std::unique_ptr<StereoWavFile> StereoWavFile::create(const juce::File& target, double rate, juce::String& error)
{
    const std::string path = target.getFullPathName().toStdString();
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    {
        error = target.getFullPathName() + " exists and is not a regular file";
        return nullptr;
    }

    std::unique_ptr<StereoWavFile> file(new StereoWavFile());
    file->target = target;
    file->output = std::make_shared<Output>();
    // Hidden, beside the target (so the rename stays on one file system), and
    // created exclusively under a name no other process can hold.
    const auto folder = target.getParentDirectory();
    std::string pattern = folder.getChildFile("." + target.getFileName() + ".XXXXXX").getFullPathName().toStdString();
    {
        // A signal between making the file and naming it would leave it behind.
        const SignalsHeld held;
        file->output->fd = mkstemp(pattern.data());
        if (file->output->fd >= 0)
            setFileToRemoveOnSignal(pattern.c_str());
    }
    if (file->output->fd < 0)
    {
        error = "cannot create a file in " + folder.getFullPathName() + ": " + describe(errno);
        return nullptr;
    }
    file->temporary = juce::File(juce::String(pattern));

    // mkstemp makes the file private; give it the mode a new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(file->output->fd, 0666 & ~mask);

    auto stream = std::make_unique<DescriptorStream>(file->output);
    juce::WavAudioFormat wav;
    file->writer.reset(wav.createWriterFor(stream.get(), rate, 2, 24, {}, 0));
    if (file->writer == nullptr)
    {
        error = "a WAV file cannot hold " + juce::String(rate) + " Hz";
        return nullptr; // the destructor removes the new file
    }
    stream.release(); // the writer owns it now
    if (file->output->error != 0)
    {
        error = "cannot write " + file->temporary.getFullPathName() + ": " + describe(file->output->error);
        return nullptr;
    }
    return file;
}

StereoWavFile::~StereoWavFile() { discard(); }

void StereoWavFile::discard()
{
    writer.reset();
    if (output != nullptr && output->fd >= 0)
    {
        close(output->fd);
        output->fd = -1;
    }
    if (temporary != juce::File())
    {
        const SignalsHeld held;
        unlink(temporary.getFullPathName().toRawUTF8());
        setFileToRemoveOnSignal(nullptr);
        temporary = juce::File();
    }
}

bool StereoWavFile::write(const juce::AudioBuffer<float>& buffer, int n, juce::String& error)
{
    if (writer != nullptr && writer->writeFromAudioSampleBuffer(buffer, 0, n) && output->error == 0)
        return true;
    error = "cannot write " + temporary.getFullPathName() + ": "
            + describe(output->error != 0 ? output->error : EIO);
    discard();
    return false;
}

bool StereoWavFile::commit(juce::String& error)
{
    if (writer == nullptr)
    {
        error = "nothing to finish";
        return false;
    }
    writer.reset(); // writes the final header
    const int fd = output->fd;
    if (output->error == 0 && fsync(fd) != 0)
        output->error = errno;
    output->fd = -1;
    if (close(fd) != 0 && output->error == 0)
        output->error = errno;
    if (output->error != 0)
    {
        error = "cannot write " + temporary.getFullPathName() + ": " + describe(output->error);
        discard();
        return false;
    }
    // Once renamed, the name a signal would remove may be someone else's.
    const SignalsHeld held;
    if (std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        error = "cannot replace " + target.getFullPathName() + ": " + describe(errno);
        discard();
        return false;
    }
    setFileToRemoveOnSignal(nullptr);
    temporary = juce::File();
    return true;
}
