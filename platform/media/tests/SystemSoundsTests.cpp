/*
 * Checks two layers of sound handling: parsing a sound file's header into container, duration and
 * channels, and playing sounds by id with completions. The header tests build files in memory with
 * the parser class's own cafFile and waveFile writers and then damage chosen bytes, so the offsets
 * here depend on the exact layout those writers produce. The playback tests write such files under
 * a scoped root and move simulated time forward, because completions arrive on it. Plays are
 * recorded in state shared across tests, which the fixture resets.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/media/SoundFileHeader.h"
#include "platform/media/SystemSounds.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vyra;

namespace {

std::vector<int16_t> silence(size_t frames, uint32_t channels)
{
    // A frame holds one sample per channel, so 24000 stereo frames need 48000 samples and last 0.5
    // s at 48000 Hz.
    return std::vector<int16_t>(frames * channels, 0);
}

// A file's bytes with a patch at an offset.
Data patched(Data bytes, size_t offset, std::initializer_list<uint8_t> patch)
{
    // Overwrites in place and never grows the vector, so offset plus patch length must stay within
    // the bytes. Taking the bytes by value leaves the caller's file intact for its next patch.
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<long>(offset));
    return bytes;
}

// A .caf file of varying-size packets: a description without packet sizes, a packet table, data.
Data variablePacketCaf(uint64_t validFrames, bool withTable)
{
    // The 8-byte file header, a 12-byte chunk header and the 32-byte description come first, so
    // the description starts at 20 and the next chunk at 52. Bytes 36 to 43 hold the two
    // per-packet sizes.
    Data file = SoundFileHeader::cafFile(48000, 1, {});
    // No bytes or frames per packet.
    std::fill(file.begin() + 8 + 12 + 16, file.begin() + 8 + 12 + 24, 0);
    if (!withTable)
        return file;
    // Numbers in this container are big-endian. The table's body is 24 bytes: a packet count, the
    // valid frames and 8 closing bytes.
    Data table = { 'p', 'a', 'k', 't' };
    // Writes the 64-bit size as seven zero bytes and then 24, since the last pass has i == 0.
    for (int i = 7; i >= 0; --i)
        table.push_back(i == 0 ? 24 : 0);
    // The packet count stays zero, so the duration has to come from the valid frames: 96000 at
    // 48000 Hz give 2 s.
    for (int i = 0; i < 8; ++i)
        table.push_back(0);
    for (int i = 7; i >= 0; --i)
        table.push_back(static_cast<uint8_t>(validFrames >> (8 * i)));
    table.resize(table.size() + 8, 0);
    file.insert(file.begin() + 8 + 12 + 32, table.begin(), table.end());
    return file;
}

}

TEST(SoundFileHeader, ReadsTheDurationOfBothContainers)
{
    // In the open-size row, 8 + 12 + 32 + 4 = 56 skips the data chunk's type and lands on its
    // 64-bit size. In the last wave row, 40 is the little-endian data size, patched to 0x7FFFFFFF.
    // Expected durations are frames over rate, such as 250 / 1000 = 0.25 and 100 / 1000 = 0.1.
    struct Case {
        const char* name;
        Data file;
        SoundFileInfo::Container container;
        double duration;
        uint32_t channels;
    } cases[] = {
        { ".caf, one second mono", SoundFileHeader::cafFile(44100, 1, silence(44100, 1)), SoundFileInfo::Container::Caf,
            1.0, 1 },
        { ".caf, half a second stereo", SoundFileHeader::cafFile(48000, 2, silence(24000, 2)),
            SoundFileInfo::Container::Caf, 0.5, 2 },
        { ".caf, empty", SoundFileHeader::cafFile(8000, 1, {}), SoundFileInfo::Container::Caf, 0, 1 },
        { ".caf, packet table", variablePacketCaf(96000, true), SoundFileInfo::Container::Caf, 2.0, 1 },
        // The data chunk's size left open (-1) runs to the end of the file.
        { ".caf, open data size",
            patched(SoundFileHeader::cafFile(1000, 1, silence(250, 1)), 8 + 12 + 32 + 4,
                { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }),
            SoundFileInfo::Container::Caf, 0.25, 1 },
        { "wave, 0.7 s", SoundFileHeader::waveFile(10000, 1, silence(7000, 1)), SoundFileInfo::Container::Wave, 0.7,
            1 },
        // A data chunk that claims more than was written counts what is there.
        { "wave, data size too large",
            patched(SoundFileHeader::waveFile(1000, 1, silence(100, 1)), 40, { 0xFF, 0xFF, 0xFF, 0x7F }),
            SoundFileInfo::Container::Wave, 0.1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = SoundFileHeader::parse(c.file);
        // Stops the test before info is dereferenced without a value.
        ASSERT_TRUE(info.ok()) << info.error().description();
        EXPECT_EQ(info->container, c.container);
        // Durations such as 0.7 have no exact binary form, hence the tolerance.
        EXPECT_NEAR(info->duration, c.duration, 1e-9);
        EXPECT_EQ(info->channels, c.channels);
    }
}

TEST(SoundFileHeader, RefusesWhatItCannotTrust)
{
    Data caf = SoundFileHeader::cafFile(44100, 1, silence(10, 1));
    Data wave = SoundFileHeader::waveFile(44100, 1, silence(10, 1));
    double nan = std::nan("");
    uint64_t nanBits = 0;
    std::memcpy(&nanBits, &nan, sizeof nan);
    // Ordered comparisons with NaN are false, so a bare rate <= 0 check would let this file pass.
    Data nanRate = caf;
    // The rate is stored as a big-endian double: i == 0 takes the top byte with a shift of 56.
    for (int i = 0; i < 8; ++i)
        nanRate[8 + 12 + i] = static_cast<uint8_t>(nanBits >> (8 * (7 - i)));
    // The reason is a fragment looked for in the error's text. Cutting to 14 bytes leaves 6 of a
    // 12-byte chunk header, and cutting to 52 ends right after the description. In the wave file
    // the format chunk starts at 12 and its body at 20, so 24 is the rate and 32 the block size.
    struct Case {
        const char* name;
        Data file;
        const char* reason;
    } cases[] = {
        { "empty", {}, "no sound file form" },
        { "other form", Data { 'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0 }, "no sound file form" },
        { ".caf, other version", patched(caf, 4, { 0, 2 }), "version" },
        { ".caf, truncated", Data(caf.begin(), caf.end() - 3), "past the end" },
        { ".caf, chunk header cut", Data(caf.begin(), caf.begin() + 14), "past the end" },
        { ".caf, zero rate", patched(caf, 8 + 12, { 0, 0, 0, 0, 0, 0, 0, 0 }), "sample rate" },
        { ".caf, rate not a number", nanRate, "sample rate" },
        { ".caf, no channels", patched(caf, 8 + 12 + 24, { 0, 0, 0, 0 }), "channels" },
        { ".caf, varying packets without table", variablePacketCaf(0, false), "packet table" },
        { ".caf, no data", Data(caf.begin(), caf.begin() + 8 + 12 + 32), "no data chunk" },
        { "wave, no format", patched(wave, 12, { 'j', 'u', 'n', 'k' }), "no format chunk" },
        { "wave, no block size", patched(wave, 12 + 8 + 12, { 0, 0 }), "block size" },
        { "wave, zero rate", patched(wave, 12 + 8 + 4, { 0, 0, 0, 0 }), "sample rate" },
        { "wave, format chunk past the end", patched(wave, 16, { 0xFF, 0xFF, 0, 0 }), "past the end" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = SoundFileHeader::parse(c.file);
        ASSERT_FALSE(info.ok());
        // These refusals share one code, so the text checked next is what shows that the intended
        // check fired.
        EXPECT_EQ(info.error().code, kErrorParse);
        EXPECT_NE(info.error().description().find(c.reason), std::string::npos) << info.error().description();
    }
}

class SystemSoundsTest : public ::testing::Test {
protected:
    // The tests compare whole lists of plays, so leftovers from an earlier test would fail them.
    void SetUp() override { SystemSounds::resetPlayedSounds(); }
    std::filesystem::path write(const std::string& name, const Data& bytes)
    {
        auto path = root.path() / name;
        // EXPECT is used because ASSERT needs a function returning void; a failed write is
        // reported and the test goes on.
        EXPECT_TRUE(FileUtilities::writeFileAtomically(path, bytes).ok());
        return path;
    }

    // Members are destroyed in reverse order, so the environment goes before the root.
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
};

TEST_F(SystemSoundsTest, ACompletionRunsOnTheMainRunLoopAfterTheDuration)
{
    SystemSounds::SoundId sound = 0;
    // 6000 frames at 8000 Hz last 0.75 s, which binary floating point holds exactly, so the
    // duration is compared without tolerance.
    auto path = write("whoosh.caf", SoundFileHeader::cafFile(8000, 1, silence(6000, 1)));
    ASSERT_EQ(SystemSounds::createSystemSoundId(path, sound), SystemSounds::kNoError);
    ASSERT_NE(sound, 0u);
    EXPECT_EQ(SystemSounds::duration(sound), 0.75);

    std::vector<SystemSounds::SoundId> finished;
    bool onMain = false;
    ASSERT_EQ(SystemSounds::addSystemSoundCompletion(sound, "default",
                  [&](SystemSounds::SoundId id) {
                      // Captures locals by reference, which works because the completion runs
                      // inside advance, while they are alive.
                      finished.push_back(id);
                      onMain = TaskQueues::isMainThread();
                      // Disposal must succeed from within the sound's own completion, so playback
                      // must not hold a lock that disposal needs while calling back.
                      EXPECT_EQ(SystemSounds::disposeSystemSoundId(id), SystemSounds::kNoError);
                  }),
        SystemSounds::kNoError);
    SystemSounds::playSystemSound(sound);
    EXPECT_EQ(SystemSounds::playedSounds(), (std::vector { sound }));
    EXPECT_EQ(SystemSounds::playedFiles(), (std::vector { path }));
    // 0.7 s is still short of 0.75; the next 0.05 s reaches it.
    environment.advance(0.7);
    EXPECT_TRUE(finished.empty());
    environment.advance(0.05);
    EXPECT_EQ(finished, (std::vector { sound }));
    EXPECT_TRUE(onMain);
    // Disposed of in its completion: gone, and playing it again does nothing.
    EXPECT_FALSE(SystemSounds::duration(sound));
    SystemSounds::playSystemSound(sound);
    EXPECT_EQ(SystemSounds::playedSounds().size(), 1u);
    EXPECT_EQ(SystemSounds::disposeSystemSoundId(sound), SystemSounds::kUnknownSound);
}

TEST_F(SystemSoundsTest, ASoundDisposedOfOrWithoutCompletionCompletesNothing)
{
    SystemSounds::SoundId first = 0, second = 0;
    auto path = write("tick.wav", SoundFileHeader::waveFile(1000, 1, silence(100, 1)));
    ASSERT_EQ(SystemSounds::createSystemSoundId(path, first), SystemSounds::kNoError);
    ASSERT_EQ(SystemSounds::createSystemSoundId(path, second), SystemSounds::kNoError);
    // Ids belong to a creation, not to a file: one path loaded twice gives two.
    EXPECT_NE(first, second);
    int calls = 0;
    ASSERT_EQ(SystemSounds::addSystemSoundCompletion(first, "default", [&](SystemSounds::SoundId) { calls++; }),
        SystemSounds::kNoError);
    SystemSounds::playSystemSound(first);
    SystemSounds::playSystemSound(second);
    ASSERT_EQ(SystemSounds::disposeSystemSoundId(first), SystemSounds::kNoError);
    // Both sounds last 100 / 1000 = 0.1 s, so one second is well past their end. The first lost
    // its completion by disposal and the second never had one.
    environment.advance(1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(SystemSounds::addSystemSoundCompletion(first, "default", {}), SystemSounds::kUnknownSound);
}

TEST_F(SystemSoundsTest, UnreadableAndUnknownFilesFailWithAStatus)
{
    // Starts nonzero so that the zero checked below proves the failed call wrote it.
    SystemSounds::SoundId sound = 7;
    EXPECT_EQ(SystemSounds::createSystemSoundId(root.path() / "missing.caf", sound), SystemSounds::kFileUnreadable);
    EXPECT_EQ(sound, 0u);
    sound = 7;
    // 64 equal bytes match neither container's opening, so the file can be read but is not
    // supported.
    EXPECT_EQ(
        SystemSounds::createSystemSoundId(write("noise.caf", Data(64, 0x5A)), sound), SystemSounds::kUnsupportedFile);
    EXPECT_EQ(sound, 0u);
    // A directory exists but cannot be read as a file, so it gets the same status as the missing
    // one.
    EXPECT_EQ(SystemSounds::createSystemSoundId(root.path(), sound), SystemSounds::kFileUnreadable);
}
