// Counts every heap allocation made on the audio thread while processBlock
// runs. This binary replaces the global operator new (and, with glibc, the
// malloc family the framework's containers use), so it is built on its own.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "editor/KeyTablePanel.h"
#include "editor/PresetBar.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

// Both variables are thread_local. Only the thread that opened a CountAllocations scope counts,
// and each thread reads and zeroes its own tally, so message-thread allocations never enter the
// audio thread's count.
thread_local bool counting = false;
thread_local long allocations = 0;

// Every replaced allocation entry point calls this, but it only counts while the calling thread's
// flag is set.
void noteAllocation()
{
    if (counting)
        ++allocations;
}

// The counter is on only while an instance lives, so just the code inside that scope is measured.
// It never resets the tally; callers read and zero allocations after the scope ends.
struct CountAllocations
{
    CountAllocations() { counting = true; }
    ~CountAllocations() { counting = false; }
};

} // namespace

#if defined(__GLIBC__)
extern "C" {
// These are glibc's internal allocator functions. The replacements below forward to them so they
// reach the real allocator instead of recursing into themselves.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

// Replacing malloc also catches allocations that never pass through operator new.
void* malloc(size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc(p, size);
}
// Releasing memory is not counted; only acquiring it is.
void free(void* p) { __libc_free(p); }
}
#endif

namespace
{

// A zero-size request becomes one byte so that operator new still returns a distinct non-null
// pointer. On glibc, the std::malloc call here also passes through the replaced malloc, so one new
// counts twice. The tests only compare against zero or a lower bound.
void* allocate(size_t size)
{
    noteAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up. For
// example, size 10 with alignment 64 gives (10+63)/64*64 = 64.
void* allocateAligned(size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto a = static_cast<size_t>(alignment);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
// The nothrow forms return null instead of throwing. They are counted only through the replaced
// malloc.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new(size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return allocateAligned(size, a); }
// Every delete form ends in free, because each new form above got its memory from malloc or
// aligned_alloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace
{

// Without this check, a zero in the tests below could simply mean that nothing was being counted.
TEST(AllocationCounter, SeesAnAllocation)
{
    long seen = 0;
    {
        CountAllocations scope;
        auto* p = new int(3);
        delete p;
        juce::MemoryBlock block(100);
        seen = allocations;
    }
    // allocations is thread_local and outlives the test, so it is zeroed for the tests that run
    // next on this thread.
    allocations = 0;
    EXPECT_GE(seen, 2); // operator new and the framework's malloc
}

// 4 block sizes × 750 blocks give 3000 processBlock calls. Parameters, tuning and held notes
// change between the blocks.
TEST(ProcessBlock, AllocatesNothing)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<MarloAudioProcessor>();
    juce::Random random(1234);
    auto tables = std::make_unique<std::array<ombrel::KeyTuning, 3>>();
    const char* floatIds[] { "velocityCurve", "hammerStiffness", "tineDecay", "pickupSymmetry", "harpTone",
                             "exciter", "contourHi", "chorus", "drive", "ampDrive", "tremDepth", "reverb", "volume" };
    const char* choiceIds[] { "model", "amp", "tremMode", "tremShape" };

    long total = 0;
    int blocks = 0;
    // Each size re-prepares the processor. 441 is not a multiple of any of the other sizes.
    for (int blockSize : { 32, 128, 512, 441 })
    {
        processor->setRateAndBufferSizeDetails(48000.0, blockSize);
        processor->prepareToPlay(48000.0, blockSize);
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(8192);

        // The different moduli spread the message-thread actions across blocks. Block 0 does all
        // five, block 7 only moves a float parameter, and block 11 only starts a note.
        for (int b = 0; b < 750; ++b, ++blocks)
        {
            // Message-thread work between blocks.
            if (b % 7 == 0)
                processor->apvts.getParameter(floatIds[random.nextInt(std::size(floatIds))])
                    ->setValueNotifyingHost(random.nextFloat());
            if (b % 31 == 0)
                processor->apvts.getParameter(choiceIds[random.nextInt(std::size(choiceIds))])
                    ->setValueNotifyingHost(random.nextFloat());
            if (b % 23 == 0)
            {
                (*tables)[static_cast<size_t>(random.nextInt(3))].cents[random.nextInt(73)] = random.nextFloat() * 50.0f;
                processor->setKeyTuning(*tables);
            }
            if (b % 11 == 0)
                processor->keyboardState.noteOn(1, 28 + random.nextInt(73), 0.7f);
            if (b % 13 == 0)
                processor->keyboardState.allNotesOff(1);

            // The block's MIDI.
            midi.clear();
            // e starts at 0 to 3 and the loop runs that many times, so a block may carry no MIDI
            // at all.
            for (int e = random.nextInt(4); --e >= 0;)
            {
                // Offsets up to blockSize+3 put some events past the end of the block.
                const int at = random.nextInt(blockSize + 4);
                const int channel = 1 + random.nextInt(16);
                const int note = random.nextInt(128);
                // Cases 0 and 1 both send note-on, so note-ons are twice as likely as any other
                // event. Controller 64 is the sustain pedal; 120 and 123 are All Sound Off and All
                // Notes Off. The pitch wheel spans its full 14-bit range.
                switch (random.nextInt(6))
                {
                case 0:
                case 1:
                    midi.addEvent(juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(1 + random.nextInt(127))), at);
                    break;
                case 2:
                    midi.addEvent(juce::MidiMessage::noteOff(channel, note), at);
                    break;
                case 3:
                    midi.addEvent(juce::MidiMessage::controllerEvent(channel, 64, random.nextInt(128)), at);
                    break;
                case 4:
                    midi.addEvent(juce::MidiMessage::controllerEvent(channel, b % 2 ? 120 : 123, 0), at);
                    break;
                default:
                    midi.addEvent(juce::MidiMessage::pitchWheel(channel, random.nextInt(16384)), at);
                    break;
                }
            }

            {
                CountAllocations scope;
                // Only processBlock runs inside the scope; building the MIDI and the
                // message-thread work above are not counted.
                processor->processBlock(buffer, midi);
            }
            total += allocations;
            allocations = 0;
        }
    }
    EXPECT_EQ(total, 0) << "allocations inside processBlock over " << blocks << " blocks";
}

// The message thread's side of the same rule: while an editor is open with
// its timers running and the key table is dragged, typed into and reset on
// the message thread, the audio thread keeps rendering, allocates nothing
// and never waits for the message thread.
class KeyTableEdits : private juce::Timer
{
public:
    // Passing false as the third argument keeps row 10 selected, so two rows are selected. The
    // timer fires every 5 ms.
    KeyTableEdits(KeyTablePanel& panel, std::function<void()> onFinished) : keys(panel), finished(std::move(onFinished))
    {
        keys.table.selectRow(10);
        keys.table.selectRow(12, true, false);
        startTimer(5);
    }

    static constexpr int kEdits = 120;
    int edits = 0;

private:
    // These are the table's column ids, passed to getCellComponent as (column, row).
    static constexpr int kLevel = 2, kCents = 8, kTinkOn = 26;

    // Builds a left-button event at x = 10 and the given y, with the same time for the event and
    // its mouse-down.
    static juce::MouseEvent mouseAt(juce::Component& cell, int y)
    {
        const juce::Point<float> at { 10.0f, float(y) };
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &cell, &cell, now, at, now, 1, false };
    }

    // Each tick makes one edit. Once kEdits ticks have run, the timer stops and calls finished,
    // which ends the dispatch loop.
    void timerCallback() override
    {
        if (edits == kEdits)
        {
            stopTimer();
            finished();
            return;
        }
        const int step = edits++;
        // Every third step edits the cents column; the others edit the level column. Both are in
        // row 10.
        auto* cell = dynamic_cast<juce::Label*>(keys.table.getCellComponent(step % 3 == 0 ? kCents : kLevel, 10));
        auto* flag = keys.table.getCellComponent(kTinkOn, 12);
        // Jumping to kEdits makes the next tick stop the loop, instead of the test reporting the
        // same failure 120 times.
        if (cell == nullptr || flag == nullptr)
        {
            ADD_FAILURE() << "the key table shows no cells";
            edits = kEdits;
            return;
        }
        // Drag up and down by a few pixels in several events.
        cell->mouseDown(mouseAt(*cell, 10));
        // Even steps drag through y = 7, 3, 9, 14; odd steps mirror these to 13, 17, 11, 6. The
        // values therefore move both up and down.
        for (int y : { 7, 3, 9, 14 })
            cell->mouseDrag(mouseAt(*cell, step % 2 == 0 ? y : 20 - y));
        if (step % 17 == 0)
            flag->mouseDown(mouseAt(*flag, 10));
        if (step % 29 == 0)
        {
            // On steps 0, 29, 58, 87 and 116, a digit is typed into the editor. hideEditor(false)
            // keeps the typed text instead of discarding it.
            cell->showEditor();
            if (auto* editor = cell->getCurrentTextEditor())
                editor->setText(juce::String(step % 7), false);
            cell->hideEditor(false);
        }
        if (step % 41 == 0)
            keys.resetButton.onClick();
    }

    KeyTablePanel& keys;
    std::function<void()> finished;
};

TEST(ProcessBlock, AllocatesNothingWhileTheKeyTableIsDragged)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr int kBlockSize = 128;
    auto processor = std::make_unique<MarloAudioProcessor>();
    processor->setRateAndBufferSizeDetails(48000.0, kBlockSize);
    processor->prepareToPlay(48000.0, kBlockSize);

    // The editor starts its timers, so the message thread does real GUI work while the audio
    // thread renders.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    ASSERT_NE(editor, nullptr);
    KeyTablePanel* keys = nullptr;
    PresetBar* bar = nullptr;
    for (auto* child : editor->getChildren())
    {
        if (auto* page = dynamic_cast<KeyTablePanel*>(child))
            keys = page;
        if (auto* b = dynamic_cast<PresetBar*>(child))
            bar = b;
    }
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->onTab != nullptr);
    // Switching to the keys page makes the panel visible, so its cells exist before the edits
    // begin.
    bar->onTab(2); // as the "KEYS" tab does
    ASSERT_TRUE(keys->isVisible());

    // stop ends the audio loop. audioDone lets the main thread see that the loop has finished
    // without blocking on join.
    std::atomic<bool> stop { false }, audioDone { false };
    std::atomic<long> audioAllocations { 0 };
    std::atomic<int> audioBlocks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, kBlockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(1024);
        for (int b = 0; !stop; ++b)
        {
            midi.clear();
            // Every 40th block starts a note, cycling through notes 28 to 100.
            if (b % 40 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 28 + (b / 40) % 73, juce::uint8(90)), b % kBlockSize);
            {
                CountAllocations scope;
                processor->processBlock(buffer, midi);
            }
            // allocations here is the audio thread's own thread_local copy, moved into the shared
            // atomic.
            audioAllocations += allocations;
            allocations = 0;
            ++audioBlocks;
            // Roughly a device's pace, so that the message thread gets its turns.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        audioDone = true;
    });

    auto* messages = juce::MessageManager::getInstance();
    KeyTableEdits edits(*keys, [messages] { messages->stopDispatchLoop(); });
    // A test that hangs is a failure too: stop the loop after a generous while.
    juce::Timer::callAfterDelay(60000, [messages] { messages->stopDispatchLoop(); });
    messages->runDispatchLoop();

    stop = true;
    // Waits up to 1000 × 10 ms = 10 s. If the thread is stuck, the test aborts, because join would
    // block forever.
    for (int wait = 0; wait < 1000 && !audioDone; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!audioDone)
    {
        ADD_FAILURE() << "the audio thread is stuck";
        std::abort();
    }
    audio.join();

    // Fewer edits than kEdits means the 60 s fallback ended the loop.
    EXPECT_EQ(edits.edits, KeyTableEdits::kEdits) << "the edits did not finish in time";
    // More than 100 blocks shows that the audio thread really rendered while the edits ran.
    EXPECT_GT(audioBlocks.load(), 100);
    EXPECT_EQ(audioAllocations.load(), 0) << "allocations inside processBlock over " << audioBlocks.load() << " blocks";
}

// Long messages (SysEx of every length up to a long dump, a meta event) in
// the host's buffer, and bursts of on-screen notes merged into a host buffer
// that was never sized.
TEST(ProcessBlock, AllocatesNothingForLongMessagesOrOnScreenBursts)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<MarloAudioProcessor>();
    constexpr int blockSize = 256;
    processor->setRateAndBufferSizeDetails(48000.0, blockSize);
    processor->prepareToPlay(48000.0, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer sized;
    sized.ensureSize(65536);
    juce::Random random(4321);
    std::vector<juce::uint8> dump(3000);
    for (auto& byte : dump)
        byte = static_cast<juce::uint8>(random.nextInt(128));

    long total = 0;
    for (int b = 0; b < 400; ++b)
    {
        // A new, empty buffer with no reserved room is made on every pass. It is created outside
        // the counted scope.
        juce::MidiBuffer unsized; // as a host might hand over, with no room to spare
        juce::MidiBuffer& midi = b % 2 == 0 ? sized : unsized;
        midi.clear();
        if (b % 2 == 0)
        {
            const int length = 1 + b % 40; // 12 bytes (the case that used to allocate) among them
            midi.addEvent(juce::MidiMessage::createSysExMessage(dump.data(), length), random.nextInt(blockSize));
            // The full 3000-byte dump at sample 3, and on the next line a meta event that is not a
            // channel message at all.
            midi.addEvent(juce::MidiMessage::createSysExMessage(dump.data(), static_cast<int>(dump.size())), 3);
            midi.addEvent(juce::MidiMessage::textMetaEvent(1, "a meta event longer than eight bytes"), 7);
            midi.addEvent(juce::MidiMessage::noteOn(1, 40 + b % 40, static_cast<juce::uint8>(90)), 5);
        }
        else
        {
            // A burst from the on-screen keyboard: every key, on and off.
            for (int note = 0; note < 128; ++note)
                processor->keyboardState.noteOn(1 + note % 16, note, 0.6f);
            // Channel 0 releases the notes on every channel.
            processor->keyboardState.allNotesOff(0);
        }
        {
            CountAllocations scope;
            processor->processBlock(buffer, midi);
        }
        total += allocations;
        allocations = 0;
    }
    EXPECT_EQ(total, 0) << "allocations inside processBlock";
}

} // namespace
