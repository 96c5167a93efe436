// The settings file: where it lies, how it is opened, and what a quit and a
// restart keep in it.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include "app/SettingsFile.h"
#include "presets/UserFolder.h"
#include "processor/KeyTuningFields.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/BoundedChild.h"

namespace
{

using app_test::AppTest;

// The framework centres the window before a resizable editor widens its
// border (from 1 to 4 pixels each side), so the centre may move by 3.
constexpr int kCentreTolerance = 3;

// Far deeper than the framework's recursive XML parser gets on a thread's
// stack.
constexpr int kDeepNesting = 50000;

TEST(SettingsFileOptions, ProductNameAndSuffixWithTheFrameworkDefaultsOtherwise)
{
    const auto options = settings::options();
    EXPECT_EQ(options.applicationName, "Quillory");
    EXPECT_EQ(options.filenameSuffix, ".settings");
    EXPECT_TRUE(options.folderName.isEmpty());
    EXPECT_FALSE(options.commonToAllUsers);
    EXPECT_FALSE(options.ignoreCaseOfKeyNames);
    EXPECT_FALSE(options.doNotSave);
    EXPECT_EQ(options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ(options.processLock, nullptr);
}

TEST_F(AppTest, SettingsFileIsNamedAfterTheProductInTheUserDataFolder)
{
    EXPECT_EQ(settings::fileIn(storage::folder()), settingsFile());
    start();
    EXPECT_EQ(app->settings->getFile(), settingsFile());
    EXPECT_EQ(app->mainWindow->getName(), "Quillory");
}

TEST_F(AppTest, FirstStartIsCentredAndTheQuitLeavesEveryKeyInTheFile)
{
    start();
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto window = app->mainWindow->getBounds();
    EXPECT_NEAR(window.getCentreX(), display.getCentreX(), kCentreTolerance);
    EXPECT_NEAR(window.getCentreY(), display.getCentreY(), kCentreTolerance);

    app->systemRequestedQuit();
    EXPECT_TRUE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    const auto state = app_test::stateOf(processor());
    stop();

    const auto xml = settingsOnDisk();
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
    juce::StringArray keys;
    for (auto* value : xml->getChildWithTagNameIterator("VALUE"))
        keys.add(value->getStringAttribute("name"));
    for (const auto* key : { "filterState", "windowX", "windowY", "audioSetup", "shouldMuteInput" })
        EXPECT_TRUE(keys.contains(key)) << key;

    // The framework's memory-block text form, not standard Base64.
    const auto stored = xml->getChildByAttribute("name", "filterState")->getStringAttribute("val");
    EXPECT_TRUE(stored.startsWith(juce::String(state.getSize()) + "."));
    EXPECT_EQ(stored, state.toBase64Encoding());
    EXPECT_NE(stored, juce::Base64::toBase64(state.getData(), state.getSize()));
    juce::MemoryBlock decoded;
    ASSERT_TRUE(decoded.fromBase64Encoding(stored));
    EXPECT_EQ(decoded, state);
}

TEST_F(AppTest, ChangedParameterAndWindowPositionSurviveQuitAndRestart)
{
    constexpr float kVolume = 0.25f;
    constexpr int kX = 120;
    constexpr int kY = 90;

    start();
    auto* volume = processor().apvts.getParameter("volume");
    ASSERT_NE(volume, nullptr);
    volume->setValueNotifyingHost(kVolume);
    app->mainWindow->setTopLeftPosition(kX, kY);
    app->systemRequestedQuit();
    const auto state = app_test::stateOf(processor());
    stop();

    start();
    EXPECT_NEAR(processor().apvts.getParameter("volume")->getValue(), kVolume, 1e-6);
    EXPECT_EQ(app_test::stateOf(processor()), state);
    EXPECT_EQ(app->mainWindow->getX(), kX);
    EXPECT_EQ(app->mainWindow->getY(), kY);
}

// What a settings file holds that a start shows: the stored state's volume
// and the window position.
struct StoredValues
{
    float volume;
    int x;
    int y;
};

constexpr StoredValues kEarlier { 0.25f, 120, 90 };
constexpr StoredValues kLater { 0.75f, 300, 200 };

// A settings file holding the values, written by the framework's writer.
void writeSettingsFile(const juce::File& where, const StoredValues& values)
{
    MarloAudioProcessor processor;
    processor.apvts.getParameter("volume")->setValueNotifyingHost(values.volume);
    juce::PropertiesFile written(where, settings::options());
    written.setValue("filterState", app_test::stateOf(processor).toBase64Encoding());
    written.setValue("windowX", values.x);
    written.setValue("windowY", values.y);
    ASSERT_TRUE(written.save());
}

std::string textOf(const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

// The names in a folder, hidden ones and links too.
std::set<std::string> namesIn(const juce::File& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.getFullPathName().toStdString(), error))
        names.insert(entry.path().filename().string());
    return names;
}

// A file the settings folder holds before a start: the settings file itself
// (no name) or one that an earlier start left aside, killed while the file
// stood aside or unable to rename it back.
struct PlacedFile
{
    const char* asideName;
    StoredValues values;
    int ageMinutes;
};

struct LeftAsideCase
{
    const char* name;
    std::vector<PlacedFile> files;
    // The file whose values the start takes.
    size_t taken;
};

void PrintTo(const LeftAsideCase& row, std::ostream* out)
{
    *out << row.name;
}

class LeftAside : public AppTest, public ::testing::WithParamInterface<LeftAsideCase>
{
protected:
    juce::File placed(const PlacedFile& file) const
    {
        return file.asideName == nullptr ? settingsFile() : settingsFile().getSiblingFile(file.asideName);
    }
};

// The file taken comes back as the settings file, as it was, and the start
// shows its values; every other file stays as it was.
TEST_P(LeftAside, TheNewestFileComesBackAsTheSettingsFileAndTheOthersStay)
{
    const auto& files = GetParam().files;
    ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
    std::vector<std::string> texts(files.size());
    std::vector<juce::Time> times(files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        writeSettingsFile(placed(files[i]), files[i].values);
        ASSERT_TRUE(placed(files[i]).setLastModificationTime(juce::Time::getCurrentTime()
                                                             - juce::RelativeTime::minutes(files[i].ageMinutes)));
        times[i] = placed(files[i]).getLastModificationTime();
        texts[i] = textOf(placed(files[i]));
    }
    const auto& taken = files[GetParam().taken];

    start();
    EXPECT_NEAR(processor().apvts.getParameter("volume")->getValue(), taken.values.volume, 1e-6);
    EXPECT_EQ(app->mainWindow->getX(), taken.values.x);
    EXPECT_EQ(app->mainWindow->getY(), taken.values.y);

    std::set<std::string> expected { settingsFile().getFileName().toStdString() };
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(settingsFile().getFullPathName().toStdString())));
    EXPECT_EQ(textOf(settingsFile()), texts[GetParam().taken]);
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (i == GetParam().taken)
            continue;
        expected.insert(placed(files[i]).getFileName().toStdString());
        EXPECT_EQ(textOf(placed(files[i])), texts[i]) << placed(files[i]).getFileName();
        EXPECT_EQ(placed(files[i]).getLastModificationTime(), times[i]) << placed(files[i]).getFileName();
    }
    EXPECT_EQ(namesIn(settingsFile().getParentDirectory()), expected);
}

// The newer of two files left aside has the name a step aside takes first
// (unnumbered), so a choice by name or number would take the older one.
INSTANTIATE_TEST_SUITE_P(
    Files, LeftAside,
    ::testing::Values(LeftAsideCase { "OneFileLeftAside", { { ".Quillory.settings-aside.tmp", kLater, 1 } }, 0 },
                      LeftAsideCase { "TheNewerOfTwo",
                                      { { ".Quillory.settings-aside2.tmp", kEarlier, 60 },
                                        { ".Quillory.settings-aside.tmp", kLater, 1 } },
                                      1 },
                      LeftAsideCase { "TheSettingsFileOverANewerOneLeftAside",
                                      { { nullptr, kEarlier, 60 }, { ".Quillory.settings-aside.tmp", kLater, 1 } },
                                      0 }),
    [](const testing::TestParamInfo<LeftAsideCase>& row) { return std::string(row.param.name); });

#if defined(__linux__)
// The exit code of a child that could not make its own read-only mount.
constexpr int kNoMountOfItsOwn = 3;

// A file left aside in a folder that cannot be written (a read-only mount,
// which holds for root too): it cannot come back, so its values are read
// where it lies, and it stays there.
TEST_F(AppTest, AFileLeftAsideInAReadOnlyFolderIsReadWhereItLies)
{
    const auto folder = settingsFile().getParentDirectory();
    const auto aside = settingsFile().getSiblingFile(".Quillory.settings-aside.tmp");
    ASSERT_TRUE(folder.createDirectory());
    writeSettingsFile(aside, kLater);

    const auto end = test_support::runBoundedChild(
        [folder, aside, entry = settingsFile()] {
            const auto name = folder.getFullPathName().toStdString();
            const auto* path = name.c_str();
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(path, path, nullptr, MS_BIND, nullptr) != 0
                || ::mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return kNoMountOfItsOwn;
            const auto opened = settings::open(folder);
            const bool read = opened->getIntValue("windowX") == kLater.x && opened->getIntValue("windowY") == kLater.y
                              && opened->containsKey("filterState");
            return read && aside.existsAsFile() && !entry.exists() ? 0 : 1;
        },
        size_t(1) << 30, std::chrono::seconds(60));
    if (end.exitedWith(kNoMountOfItsOwn))
        GTEST_SKIP() << "note: no mount namespace of its own here, so no read-only folder";
    EXPECT_TRUE(end.exitedWith(0)) << "exit " << end.exitCode << ", signal " << end.signal;
}
#endif

// Every key-tuning field of every model set, each value as wide as the
// state writes one ("-0.000123457"): the largest state the app stores.
std::unique_ptr<std::array<ombrel::KeyTuning, 3>> widestKeyTables()
{
    constexpr float kWidest = -0.000123457f;
    auto tables = std::make_unique<std::array<ombrel::KeyTuning, 3>>();
    for (auto& table : *tables)
    {
        for (const auto& field : kKeyTuningFloatFields)
            std::fill(std::begin(table.*field.values), std::end(table.*field.values), kWidest);
        for (const auto& field : kKeyTuningFlagFields)
            std::fill(std::begin(table.*field.flags), std::end(table.*field.flags), true);
    }
    return tables;
}

TEST_F(AppTest, TheLargestStateIsStoredAndReadBackWhole)
{
    constexpr int kX = 120;
    constexpr int kY = 90;

    start();
    processor().setKeyTuning(*widestKeyTables());
    app->mainWindow->setTopLeftPosition(kX, kY);
    app->systemRequestedQuit();
    const auto state = app_test::stateOf(processor());
    stop();
    std::cout << "settings file with the largest state: " << settingsFile().getSize() << " bytes\n";

    start();
    EXPECT_EQ(app_test::stateOf(processor()), state);
    EXPECT_EQ(app->mainWindow->getX(), kX);
    EXPECT_EQ(app->mainWindow->getY(), kY);
}

TEST_F(AppTest, EverySettingTheFrameworkWritesIsReadAsTheFrameworkReadsIt)
{
    // Text that the writer escapes: quotes, ampersands, angle brackets,
    // characters beyond ASCII, a line break.
    const juce::String odd(juce::CharPointer_UTF8("\"A\" & <B> \xc3\xbc\xe2\x82\xac\xf0\x9f\x8e\xb9 'x'\n1e5"));
    MarloAudioProcessor fullest;
    fullest.setKeyTuning(*widestKeyTables());
    juce::XmlElement setup("DEVICESETUP");
    setup.setAttribute("deviceType", "ALSA");
    setup.setAttribute("audioOutputDeviceName", odd);
    setup.setAttribute("audioDeviceRate", 48000.0);
    auto* midi = setup.createNewChildElement("MIDIINPUT");
    midi->setAttribute("name", odd);
    midi->setAttribute("identifier", "hw:2,0,0");

    ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
    {
        juce::PropertiesFile written(settingsFile(), settings::options());
        written.setValue("filterState", app_test::stateOf(fullest).toBase64Encoding());
        written.setValue("audioSetup", &setup);
        written.setValue("shouldMuteInput", true);
        written.setValue("lastStateFile", "/home/player/" + odd + "/state.bin");
        written.setValue("windowX", 120);
        written.setValue("windowY", -100);
        ASSERT_TRUE(written.save());
    }

    juce::PropertiesFile framework(settingsFile(), settings::options());
    for (const auto* key :
         { "filterState", "audioSetup", "shouldMuteInput", "lastStateFile", "windowX", "windowY" })
        ASSERT_TRUE(framework.containsKey(key)) << key;
    const auto ours = settings::open(settingsFile().getParentDirectory());
    EXPECT_TRUE(ours->getAllProperties() == framework.getAllProperties())
        << ours->getAllProperties().getDescription();
    EXPECT_FALSE(ours->needsToBeSaved());
}

TEST_F(AppTest, ResetToDefaultStateForgetsTheStoredStateAndStartsOnDefaults)
{
    start();
    processor().apvts.getParameter("volume")->setValueNotifyingHost(0.25f);
    app->systemRequestedQuit();
    ASSERT_TRUE(app->settings->containsKey("filterState"));

    app->mainWindow->resetToDefaultState();
    EXPECT_FALSE(app->settings->containsKey("filterState"));
    EXPECT_EQ(app_test::stateOf(processor()), app_test::defaultState());
}

// A start with settings that give nothing: the processor's defaults and a
// centred window, and the quit writes a new settings file in their place.
class FreshStart : public AppTest
{
protected:
    void startOnDefaultsAndQuit()
    {
        start();
        EXPECT_EQ(app_test::stateOf(processor()), app_test::defaultState());
        const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        EXPECT_NEAR(app->mainWindow->getBounds().getCentreX(), display.getCentreX(), kCentreTolerance);
        EXPECT_NEAR(app->mainWindow->getBounds().getCentreY(), display.getCentreY(), kCentreTolerance);
        app->systemRequestedQuit();
        stop();

        EXPECT_EQ(std::filesystem::symlink_status(settingsFile().getFullPathName().toStdString()).type(),
                  std::filesystem::file_type::regular);
        const auto xml = settingsOnDisk();
        ASSERT_NE(xml, nullptr);
        EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
        EXPECT_NE(xml->getChildByAttribute("name", "filterState"), nullptr);
    }
};

// Texts of settings files that the framework cannot read as its properties.
class CorruptSettingsFile : public FreshStart, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(CorruptSettingsFile, StartsOnDefaultsAndIsWrittenAfresh)
{
    writeSettings(GetParam());
    startOnDefaultsAndQuit();
}

INSTANTIATE_TEST_SUITE_P(Texts, CorruptSettingsFile,
                         ::testing::Values("not a settings file",
                                           "<PROPERTIES><VALUE name=\"filterState\" val=\"12.AB",
                                           "<OTHER><VALUE name=\"windowX\" val=\"5\"/></OTHER>",
                                           "\x01\x02\x03\xff\xfe binary"));

// While it lives, and after a grace time, keeps opening and closing the
// writing end of a pipe: whoever waits to open it for reading then reads an
// empty file, so a start that would wait for ever fails the test instead.
class PipeUnblocker
{
public:
    explicit PipeUnblocker(const juce::File& pipe) : path(pipe.getFullPathName().toStdString()) {}

    ~PipeUnblocker()
    {
        stopped = true;
        thread.join();
    }

    bool hadToUnblock() const { return unblocked; }

private:
    static constexpr auto kGrace = std::chrono::seconds(5);
    static constexpr auto kStep = std::chrono::milliseconds(10);

    void run()
    {
        const auto from = std::chrono::steady_clock::now() + kGrace;
        while (!stopped)
        {
            // Without a reader waiting the open fails; a regular file that
            // replaced the pipe does not count.
            const bool graceOver = std::chrono::steady_clock::now() >= from;
            const int fd = graceOver ? ::open(path.c_str(), O_WRONLY | O_NONBLOCK) : -1;
            if (fd >= 0)
            {
                struct stat info {};
                if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
                    unblocked = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(kStep);
        }
    }

    const std::string path;
    std::atomic<bool> stopped { false };
    std::atomic<bool> unblocked { false };
    std::thread thread { [this] { run(); } };
};

// Entries in place of the settings file that a reader could hang or crash on:
// a pipe that it waits on for ever, a device that never ends, nesting that
// overflows a recursive parser.
struct UnsafeEntry
{
    const char* name;
    void (*make)(const juce::File& where);
};

void PrintTo(const UnsafeEntry& entry, std::ostream* out)
{
    *out << entry.name;
}

class UnsafeSettingsEntry : public FreshStart, public ::testing::WithParamInterface<UnsafeEntry>
{
};

TEST_P(UnsafeSettingsEntry, StartsOnDefaultsAndIsReplacedByAFileAtQuit)
{
    ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
    GetParam().make(settingsFile());
    ASSERT_TRUE(settingsFile().exists());

    const PipeUnblocker unblocker(settingsFile());
    startOnDefaultsAndQuit();
    EXPECT_FALSE(unblocker.hadToUnblock()) << "the app opened the pipe";
}

void makePipe(const juce::File& where)
{
    ASSERT_EQ(::mkfifo(where.getFullPathName().toRawUTF8(), 0600), 0);
}

// A device by a link, which the framework's own reader would read for ever:
// the entry is judged by what the link leads to, not by the link.
void makeLinkToEndlessDevice(const juce::File& where)
{
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(where, false));
}

// Well-formed, with a stored position that must not be taken either.
void makeDeepNesting(const juce::File& where)
{
    ASSERT_TRUE(where.replaceWithText("<PROPERTIES><VALUE name=\"windowX\" val=\"5\"/>"
                                      "<VALUE name=\"windowY\" val=\"5\"/><VALUE name=\"deep\">"
                                      + juce::String::repeatedString("<a>", kDeepNesting)
                                      + juce::String::repeatedString("</a>", kDeepNesting) + "</VALUE></PROPERTIES>"));
}

// One element more than kMaxElements (the root counts), each value tiny:
// refused for their count alone, since the framework files each value after
// a search of those before it.
void makeManyValues(const juce::File& where)
{
    juce::String text = "<PROPERTIES><VALUE name=\"windowX\" val=\"5\"/><VALUE name=\"windowY\" val=\"5\"/>";
    for (int i = 2; i < settings::kMaxElements; ++i)
        text << "<VALUE name=\"k" << i << "\" val=\"\"/>";
    ASSERT_TRUE(where.replaceWithText(text + "</PROPERTIES>"));
}

INSTANTIATE_TEST_SUITE_P(Entries, UnsafeSettingsEntry,
                         ::testing::Values(UnsafeEntry { "Pipe", makePipe },
                                           UnsafeEntry { "LinkToEndlessDevice", makeLinkToEndlessDevice },
                                           UnsafeEntry { "DeepNesting", makeDeepNesting },
                                           UnsafeEntry { "ManyValues", makeManyValues }),
                         [](const testing::TestParamInfo<UnsafeEntry>& entry) { return std::string(entry.param.name); });

// A link to a file whose size reads as 0 and whose content never ends: a
// reader that reads to the end would fill the memory. The file is first
// opened in a child with a cap on its memory, so such a reader fails the
// test there and not the machine; then the app starts on it, and the quit
// puts a settings file in place of the link.
TEST_F(FreshStart, ALinkToAFileThatNeverEndsIsNotReadAndReplacedAtQuit)
{
    ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE(juce::File("/proc/self/pagemap").createSymbolicLink(settingsFile(), false));

    constexpr size_t kRoom = size_t(1) << 30;
    const auto folder = settingsFile().getParentDirectory();
    const auto end = test_support::runBoundedChild(
        [folder] { return settings::open(folder)->getAllProperties().size() == 0 ? 0 : 1; }, kRoom,
        std::chrono::seconds(60));
    ASSERT_TRUE(end.exitedWith(0)) << "exit " << end.exitCode << ", signal " << end.signal;

    startOnDefaultsAndQuit();
}

// A value that the framework parses as XML (at start for "audioSetup", when
// saving for every value) holding escaped text nested far too deep.
class DeepXmlValue : public AppTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(DeepXmlValue, IsLeftOutAndTheRestOfTheFileKept)
{
    constexpr int kX = 120;
    constexpr int kY = 90;
    writeSettings(juce::String("<PROPERTIES><VALUE name=\"windowX\" val=\"") + juce::String(kX)
                  + "\"/><VALUE name=\"windowY\" val=\"" + juce::String(kY) + "\"/><VALUE name=\"" + GetParam()
                  + "\" val=\"" + juce::String::repeatedString("&lt;a&gt;", kDeepNesting) + "\"/></PROPERTIES>");
    start();
    EXPECT_FALSE(app->settings->containsKey(GetParam()));
    EXPECT_EQ(app->mainWindow->getX(), kX);
    EXPECT_EQ(app->mainWindow->getY(), kY);
    app->systemRequestedQuit();
    stop();

    const auto xml = settingsOnDisk();
    ASSERT_NE(xml, nullptr);
    EXPECT_NE(xml->getChildByAttribute("name", "filterState"), nullptr);
    EXPECT_NE(xml->getChildByAttribute("name", "windowX"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Keys, DeepXmlValue, ::testing::Values("audioSetup", "lastStateFile"));

TEST_F(AppTest, UnreadableSettingsFileStartsOnDefaults)
{
    // A folder where the file should be: it can be neither read nor written.
    ASSERT_TRUE(settingsFile().createDirectory());
    start();
    EXPECT_EQ(app_test::stateOf(processor()), app_test::defaultState());
    app->systemRequestedQuit();
    stop();
    EXPECT_TRUE(settingsFile().isDirectory());
}

} // namespace
