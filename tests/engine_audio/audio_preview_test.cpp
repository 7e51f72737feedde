// The preview player with a test output that keeps what it is given and can
// hold the playback at a point the test chooses; the real Qt output on a
// machine without a sound device.

#include "engine/audio/audio_preview.h"
#include "engine/audio/cd_audio_decoder.h"
#include "engine/audio/qt_audio_output.h"
#include "tests/engine_audio/audio_sources.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace pyrovane::engine::audio;
using namespace pyrovane::test;
using namespace std::chrono_literals;

namespace {

// What one test output saw; outlives the output, which the player destroys.
struct OutputLog {
    // Guards bytes only, which the playback fills while the test watches it grow. The flags are
    // atomic and need no lock.
    std::mutex lock;
    std::string bytes;
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> destroyed{false};
    // True when the output was destroyed on the thread that made the player. The tests expect
    // false, meaning the playback's own thread cleans up.
    std::atomic<bool> destroyedOnCallerThread{false};
    std::atomic<bool> startedOnCallerThread{false};

    // Takes the lock, so it must not be called by code that already holds it: std::mutex is not
    // recursive. That is why write() asks bytes for its size directly.
    size_t size()
    {
        std::lock_guard<std::mutex> l(lock);
        return bytes.size();
    }
};

// Takes bytes up to `limit` (then reports itself full) and claims to be
// played only when `drainable` is set; `breakAfter` makes it fail once it has
// that many bytes.
class TestOutput : public AudioOutput {
public:
    TestOutput(std::shared_ptr<OutputLog> log, std::thread::id caller) : log_(std::move(log)), caller_(caller) {}
    ~TestOutput() override
    {
        // Set before destroyed, so a test that has seen destroyed can rely on this value too.
        log_->destroyedOnCallerThread = std::this_thread::get_id() == caller_;
        log_->destroyed = true;
    }

    // limit and drainable are atomic because a test may change them during playback. breakAfter
    // and startError are plain and have to be set in the configure callback, before the player
    // gets the output.
    std::atomic<size_t> limit{SIZE_MAX};
    std::atomic<bool> drainable{true};
    size_t breakAfter = SIZE_MAX;
    AudioError startError;

    bool start(AudioError& error) override
    {
        // Noted even when the start then fails, while started is set only on success.
        log_->startedOnCallerThread = std::this_thread::get_id() == caller_;
        if (startError.failed()) {
            error = startError;
            return false;
        }
        log_->started = true;
        return true;
    }
    size_t write(const uint8_t* data, size_t size) override
    {
        std::lock_guard<std::mutex> l(log_->lock);
        // Compared before subtracting, because the sizes are unsigned: a limit lowered below what
        // is already stored would otherwise give a huge room instead of 0.
        size_t room = limit > log_->bytes.size() ? limit - log_->bytes.size() : 0;
        size_t n = std::min(size, room);
        // Takes whole frames only, four bytes for two 16-bit channels: a room of 10 accepts 8. The
        // limits in the tests are multiples of 4, so they are reached exactly and can be compared
        // with ==.
        n -= n % 4;
        log_->bytes.append(reinterpret_cast<const char*>(data), n);
        return n;
    }
    // Sleeps for the full timeout, as nothing here can signal that room has become free.
    void wait(std::chrono::milliseconds timeout) override { std::this_thread::sleep_for(timeout); }
    bool drained() override { return drainable; }
    bool failed(AudioError& error) override
    {
        // With the default of SIZE_MAX this never becomes true, so an output breaks only when a
        // test asks for it.
        if (log_->size() < breakAfter)
            return false;
        error = {AudioFailure::outputFailed, "the test output broke"};
        return true;
    }
    void stop() override { log_->stopped = true; }

private:
    std::shared_ptr<OutputLog> log_;
    std::thread::id caller_;
};

// Polls until done() holds or the time is up. It runs the Qt event loop of the test thread in
// between, so anything queued to that thread is delivered while waiting.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class Preview : public ::testing::Test {
protected:
    void SetUp() override
    {
        source_ = dir_ / "tone.ogg";
        // The source is 48 kHz Opus, so it has to be converted before it is CD audio. It must
        // decode to more than the largest limit used below, 64 KiB, or those playbacks would end
        // instead of stalling.
        makeAudioFile(source_, sineTones(2, "stereo", 48000, 2.0), {"-c:a", "libopus"});
    }

    // A player whose outputs are TestOutputs set up by `configure`; each
    // output's log is appended to logs_.
    AudioPreview player(std::function<void(TestOutput&)> configure = {})
    {
        // Read here, on the test's thread, and not in the factory, which the player calls and
        // which may run elsewhere.
        std::thread::id caller = std::this_thread::get_id();
        // The factory holds this, so the player must not outlive the fixture. A player local to a
        // test body meets that.
        return AudioPreview([this, configure, caller]() -> std::unique_ptr<AudioOutput> {
            auto log = std::make_shared<OutputLog>();
            // Logs are added in the order the outputs are made, so logs_[1] belongs to the second
            // playback. The fixture shares ownership, which keeps a log readable after its output
            // is gone.
            logs_.push_back(log);
            auto out = std::make_unique<TestOutput>(log, caller);
            if (configure)
                configure(*out);
            return out;
        });
    }

    // The reference comes from the same decoder, so a comparison with it checks that the player
    // passes every byte on in order, not that the decoding is right.
    std::string decodedWhole()
    {
        std::string all;
        DecodeResult r = decodeToCdAudio(source_, [&](const uint8_t* d, size_t n) {
            all.append(reinterpret_cast<const char*>(d), n);
            return true;
        });
        EXPECT_TRUE(r.ok()) << r.error.text;
        return all;
    }

    TempDir dir_{"pyrovane-audio"};
    fs::path source_;
    std::vector<std::shared_ptr<OutputLog>> logs_;
};

TEST_F(Preview, PlaysTheWholeFileAndIsPlayingUntilTheOutputHasPlayedIt)
{
    // Points into an output the player owns. It may be used only while the playback is held by
    // drainable = false, and must not be touched once playing() has turned false.
    TestOutput* output = nullptr;
    AudioPreview preview = player([&](TestOutput& out) {
        out.drainable = false;
        output = &out;
    });
    ASSERT_TRUE(preview.play(source_)) << preview.lastError().text;
    EXPECT_TRUE(preview.playing());

    const std::string whole = decodedWhole();
    ASSERT_TRUE(eventually([&] { return logs_[0]->size() == whole.size(); }));
    // Everything is written, not yet played.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(preview.playing());
    output->drainable = true;
    ASSERT_TRUE(eventually([&] { return !preview.playing(); }));

    // bytes is read without the lock, which is fine here because the playback is over and its
    // output destroyed.
    EXPECT_EQ(firstDifference(logs_[0]->bytes, whole), "");
    EXPECT_TRUE(logs_[0]->stopped);
    EXPECT_TRUE(logs_[0]->destroyed);
    EXPECT_FALSE(logs_[0]->startedOnCallerThread);
    EXPECT_FALSE(logs_[0]->destroyedOnCallerThread);
    EXPECT_FALSE(preview.lastError().failed()) << preview.lastError().text;
}

TEST_F(Preview, StopEndsThePlaybackAndWaitsForIt)
{
    // Once 64 KiB are stored, write() returns 0 and the playback stalls in the middle of the file,
    // still counted as playing.
    AudioPreview preview = player([](TestOutput& out) { out.limit = 64 * 1024; });
    ASSERT_TRUE(preview.play(source_)) << preview.lastError().text;
    ASSERT_TRUE(eventually([&] { return logs_[0]->size() == 64 * 1024; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(preview.playing());

    // The checks that follow do not poll, so stop() has to return only after the output is stopped
    // and destroyed.
    preview.stop();
    EXPECT_FALSE(preview.playing());
    EXPECT_TRUE(logs_[0]->stopped);
    EXPECT_TRUE(logs_[0]->destroyed);
    EXPECT_EQ(logs_[0]->size(), 64u * 1024);
    // Being stopped on request is not an error.
    EXPECT_FALSE(preview.lastError().failed()) << preview.lastError().text;
}

TEST_F(Preview, SecondPlayStopsTheFirst)
{
    AudioPreview preview = player([](TestOutput& out) { out.limit = 32 * 1024; });
    ASSERT_TRUE(preview.play(source_));
    ASSERT_TRUE(eventually([&] { return logs_[0]->size() == 32 * 1024; }));

    ASSERT_TRUE(preview.play(source_)) << preview.lastError().text;
    // play() came back with the first playback over and its output gone.
    EXPECT_TRUE(logs_[0]->stopped);
    EXPECT_TRUE(logs_[0]->destroyed);
    // Has to hold before logs_[1] is used below.
    ASSERT_EQ(logs_.size(), 2u);
    EXPECT_TRUE(logs_[1]->started);
    EXPECT_TRUE(preview.playing());
    // Waits until the second output is full too, so that both logs hold the same length and the
    // second no longer grows when they are compared.
    ASSERT_TRUE(eventually([&] { return logs_[1]->size() == 32 * 1024; }));
    // The second one starts from the beginning of the file.
    EXPECT_EQ(logs_[1]->bytes, logs_[0]->bytes);
}

TEST_F(Preview, UndecodableFilesFailWithTheReasonAndStartNoOutput)
{
    writeFile(dir_ / "notes.mp3", "just some text, not audio\n");
    ::mkfifo((dir_ / "x.wav").c_str(), 0600);
    AudioPreview preview = player();
    // Text under an audio name, a FIFO and a file that does not exist. The FIFO has no writer, so
    // a plain blocking open for reading would hang and play() would never return.
    for (const fs::path& bad : {dir_ / "notes.mp3", dir_ / "x.wav", dir_ / "gone.flac"}) {
        EXPECT_FALSE(preview.play(bad)) << bad;
        EXPECT_FALSE(preview.playing());
        AudioError error = preview.lastError();
        EXPECT_TRUE(error.failed());
        EXPECT_NE(error.text.find(bad.string()), std::string::npos) << error.text;
    }
    // The player may make no output at all for a bad file. If it made one, that output must not
    // have been started and must be gone again.
    for (const auto& log : logs_) {
        EXPECT_FALSE(log->started);
        EXPECT_TRUE(log->destroyed);
    }
}

TEST_F(Preview, OutputThatDoesNotStartOrBreaksFailsWithItsReason)
{
    AudioPreview noDevice = player(
        [](TestOutput& out) { out.startError = {AudioFailure::noOutputDevice, "No audio output device"}; });
    // The start fails inside the output, yet play() itself returns false, so it has to wait for
    // the outcome of the start before it answers.
    EXPECT_FALSE(noDevice.play(source_));
    EXPECT_FALSE(noDevice.playing());
    EXPECT_EQ(noDevice.lastError().failure, AudioFailure::noOutputDevice);
    EXPECT_EQ(noDevice.lastError().text, "No audio output device");

    // A factory that returns no output is treated like an absent device, not dereferenced.
    AudioPreview none([] { return std::unique_ptr<AudioOutput>(); });
    EXPECT_FALSE(none.play(source_));
    EXPECT_EQ(none.lastError().failure, AudioFailure::noOutputDevice);

    AudioPreview breaking = player([](TestOutput& out) {
        out.limit = 16 * 1024;
        // Equal to the limit, so the output accepts 16 KiB and then reports failure. Here play()
        // has already succeeded, so the error can be learned only from lastError() after the
        // playback ends.
        out.breakAfter = 16 * 1024;
    });
    ASSERT_TRUE(breaking.play(source_));
    ASSERT_TRUE(eventually([&] { return !breaking.playing(); }));
    EXPECT_EQ(breaking.lastError().failure, AudioFailure::outputFailed);
}

// Without a sound server there is no default output: the real output says
// so, and the player fails with that text instead of playing into nothing.
TEST_F(Preview, RealOutputWithoutADeviceFailsCleanly)
{
    QtAudioOutput output;
    AudioError error;
    EXPECT_FALSE(output.start(error));
    EXPECT_EQ(error.failure, AudioFailure::noOutputDevice);
    EXPECT_EQ(error.text, "No audio output device");

    // A player built without a factory uses the real output, so the same failure and text as above
    // have to come through unchanged.
    AudioPreview preview;
    EXPECT_FALSE(preview.play(source_));
    EXPECT_FALSE(preview.playing());
    EXPECT_EQ(preview.lastError().failure, AudioFailure::noOutputDevice);
    EXPECT_EQ(preview.lastError().text, "No audio output device");
}

} // namespace
