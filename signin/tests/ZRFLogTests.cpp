/*
 * Runs the logging functions against settings written to the library's preferences domain and
 * checks what comes out. A test stores a level, destination or file path, logs a line, then looks
 * for its text in the recent system console lines, in captured standard error or in a file under
 * the container's logs folder. The settings are looked up again when a line is logged, so a stored
 * change works at once, until a synchronize call fills caches that take precedence. Console lines
 * pile up within a test, so loops over cases clear them first.
 */
#include "SigninTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

class ZRFLogTest : public SigninTest {
protected:
    // Bit k of the level mask stands for kind k, and the caller tests it before logging. The
    // number goes into the message so that writtenKinds() can tell from the output which kinds got
    // through.
    static void logEveryKind()
    {
        for (int kind : { kZRFLogError, kZRFLogWarning, kZRFLogNotice, kZRFLogInfo, kZRFLogDebug, kZRFLogProfile }) {
            if (ZRFLogSettingsGetLevelMask() & (1u << kind))
                ZRFLog(kind, "function", "/src/File.cpp", 7, nullptr, "kind %d", kind);
        }
    }
    // Tries every number from 0 up to the profile kind, so a kind that logEveryKind() doesn't use
    // would show up too. The result is in ascending order, which the expected lists must follow.
    static std::vector<int> writtenKinds()
    {
        std::vector<int> kinds;
        for (int kind = 0; kind <= kZRFLogProfile; ++kind) {
            // The colon before and the " <" after pin the whole message, so one kind's number
            // can't match as part of a longer text.
            if (logged(": kind " + std::to_string(kind) + " <"))
                kinds.push_back(kind);
        }
        return kinds;
    }
    // A file that doesn't exist reads as an empty string, since the stream yields no characters.
    // Destinations relies on this when no log file is expected.
    static std::string fileText(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static std::filesystem::path defaultLogFile() { return vyra::ContainerPaths::logsDirectory() / "Tavrin.log"; }
};

}

// An out-of-range number falls back to level 2, while text holding a number is read as that
// number. Levels aren't cumulative: 3 lets through fewer kinds than 2. Its kinds 3 and 8 mean a
// mask of (1 << 3) + (1 << 8) = 264.
TEST_F(ZRFLogTest, StoredLevelsGiveTheirMasks)
{
    struct Case {
        const char* name;
        vyra::Value stored;
        uint32_t level;
        std::vector<int> kinds;
    } cases[] = {
        { "nothing stored", vyra::Value(), 2, { 3, 4, 5 } },
        { "9 is out of range", vyra::Value(9), 2, { 3, 4, 5 } },
        { "-1 is out of range", vyra::Value(-1), 2, { 3, 4, 5 } },
        { "the text 3", vyra::Value("3"), 3, { 3, 8 } },
        { "level 4", vyra::Value(4), 4, { 3, 4, 5, 6, 8 } },
        { "level 5", vyra::Value(5), 5, { 3, 4, 5, 6, 7, 8 } },
        { "level 0", vyra::Value(0), 0, {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyra::SystemConsoleLog::clearRecentLines();
        storeLibraryValue(kZRFLogPreferencesKeyLogLevel, c.stored);
        EXPECT_EQ(ZRFLogSettingsGetLevel(), c.level);
        logEveryKind();
        EXPECT_EQ(writtenKinds(), c.kinds);
    }
}

// A refused level leaves the earlier one in force and in the store: after 4 and then 6, both still
// read 4. A refused destination writes no value at all.
TEST_F(ZRFLogTest, SetterRefusesLevelsAboveFive)
{
    ZRFLogSettingsSetLevel(4);
    EXPECT_EQ(ZRFLogSettingsGetLevel(), 4u);
    ZRFLogSettingsSetLevel(6);
    EXPECT_EQ(ZRFLogSettingsGetLevel(), 4u);
    EXPECT_EQ(libraryDomain()->objectForKey(kZRFLogPreferencesKeyLogLevel), vyra::Value(4));
    ZRFLogSettingsSetDestination(3);
    EXPECT_FALSE(libraryDomain()->hasValueForKey(kZRFLogPreferencesKeyLogDestination));
}

// A null facility is printed as ZRUnknown, and the source path is cut to its last component. "%@"
// takes a plain C string here.
TEST_F(ZRFLogTest, LineReadsKindMessageFacilityFunctionFileLineAndThread)
{
    ZRFLogNS(kZRFLogWarning, "-[ZRMSettings logLevel]", "/a/b/ZRMSettings.cpp", 42, nullptr, "value %@ of %d", "x", 2);
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    char thread[32];
    // The line must be logged on this same thread, because the expected text is built from this
    // thread's own handle.
    std::snprintf(thread, sizeof thread, "%p", reinterpret_cast<void*>(pthread_self()));
    EXPECT_EQ(lines[0],
        std::string("Warning ZRUnknown: WARNING: value x of 2 <ZRUnknown:-[ZRMSettings logLevel], ZRMSettings.cpp:42, "
                    "Thread:")
            + thread + ">");
}

// Covers both entry points: a null format for the one taking arguments, and an absent message for
// the one taking finished text.
TEST_F(ZRFLogTest, NullFormatOrMessageWritesNothing)
{
    ZRFLogWithArgs(kZRFLogError, "f", "f.cpp", 1, nullptr, nullptr, nullptr);
    ZRFLogImpl(kZRFLogError, "f", "f.cpp", 1, nullptr, std::nullopt);
    EXPECT_TRUE(logLines().empty());
}

// An unknown destination such as 5 silences the log; it doesn't fall back to a default as an
// unknown level does.
TEST_F(ZRFLogTest, Destinations)
{
    struct Case {
        const char* name;
        int64_t destination;
        bool systemLog;
        bool standardError;
        bool file;
    } cases[] = {
        { "system log", 0, true, false, false },
        { "standard error", 1, false, true, false },
        { "system log and file", 2, true, false, true },
        { "5 writes nowhere", 5, false, false, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(defaultLogFile());
        // "to system log" is also the start of "to system log and file", so lines left from
        // another case could satisfy the wrong expectation if the cases were reordered.
        vyra::SystemConsoleLog::clearRecentLines();
        storeLibraryValue(kZRFLogPreferencesKeyLogDestination, vyra::Value(c.destination));
        ::testing::internal::CaptureStderr();
        ZRFLog(kZRFLogError, "f", "f.cpp", 1, nullptr, "to %s", c.name);
        // This also ends the capture, which must happen before the next case starts its own, as
        // the test library allows one at a time.
        auto standardError = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged(std::string("to ") + c.name), c.systemLog);
        EXPECT_EQ(standardError.find(std::string("ERROR: to ") + c.name) != std::string::npos, c.standardError);
        EXPECT_EQ(fileText(defaultLogFile()).find(std::string("ERROR: to ") + c.name) != std::string::npos, c.file);
    }
}

// The file must be readable and writable by its owner alone, and no stored path may lead the log
// out of its folder, whether by link, by absolute path or by parent steps.
TEST_F(ZRFLogTest, LogFileIsPrivateAndOnlyInsideTheLogsFolder)
{
    storeLibraryValue(kZRFLogPreferencesKeyLogDestination, vyra::Value(2));
    ZRFLog(kZRFLogError, "f", "f.cpp", 1, nullptr, "first");
    struct stat status { };
    ASSERT_EQ(::stat(defaultLogFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_NE(fileText(defaultLogFile()).find("ERROR: first <"), std::string::npos);

    struct Case {
        const char* name;
        std::string path;
    };
    // All three paths lead to this one file. The last has four parent steps, which undo var, user,
    // Library and Logs and so arrive at the container's root.
    auto outside = m_root.path() / "outside.log";
    auto link = vyra::ContainerPaths::logsDirectory() / "link.log";
    // The link dangles on purpose: opening it for writing would create its target, which the
    // existence check below would notice.
    std::filesystem::create_symlink(outside, link);
    Case cases[] = {
        { "a link in the logs folder", "/var/user/Library/Logs/link.log" },
        { "a path outside the logs folder", "/outside.log" },
        { "a path climbing out of the logs folder", "/var/user/Library/Logs/../../../../outside.log" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyra::SystemConsoleLog::clearRecentLines();
        storeLibraryValue(kZRFLogPreferencesKeyLogFilePath, vyra::Value(c.path));
        ZRFLog(kZRFLogError, "f", "f.cpp", 1, nullptr, "line for %s", c.name);
        // Destination 2 also covers the system log, so refusing the file must not lose the line
        // there.
        EXPECT_TRUE(logged(std::string("line for ") + c.name));
        EXPECT_FALSE(std::filesystem::exists(outside));
    }
}

// The same stored path is tried with home access off and then on, which shows that the switch, not
// the path, kept the file from being made.
TEST_F(ZRFLogTest, TildePathWithHomeAccessOffGivesNoFile)
{
    storeLibraryValue(kZRFLogPreferencesKeyLogDestination, vyra::Value(2));
    storeLibraryValue(kZRFLogPreferencesKeyLogFilePath, vyra::Value("~/Library/Logs/Other.log"));
    ZRFSetHomedirAccess(false);
    ZRFLog(kZRFLogError, "f", "f.cpp", 1, nullptr, "no file");
    EXPECT_TRUE(logged("no file"));
    EXPECT_FALSE(std::filesystem::exists(vyra::ContainerPaths::logsDirectory() / "Other.log"));
    ZRFSetHomedirAccess(true);
    ZRFLog(kZRFLogError, "f", "f.cpp", 1, nullptr, "a file");
    EXPECT_NE(fileText(vyra::ContainerPaths::logsDirectory() / "Other.log").find("a file"), std::string::npos);
}

TEST_F(ZRFLogTest, ProfilingMarksFrameTheirDuration)
{
    // Profile marks need a level whose mask has the profile bit; the default level 2 would drop
    // them.
    storeLibraryValue(kZRFLogPreferencesKeyLogLevel, vyra::Value(3));
    double start = ZRF_PROFILE_START("SEARCH");
    EXPECT_GT(start, 0.0);
    // The end mark gets its duration from the value the start mark returned, so the two calls are
    // tied by that number and not by the label. A null label leaves out the angle brackets.
    ZRF_PROFILE_END("SEARCH", start);
    double unlabelled = ZRFProfileStart("f", "f.cpp", 1, nullptr, nullptr);
    ZRFProfileEnd("f", "f.cpp", 1, nullptr, nullptr, unlabelled);
    EXPECT_TRUE(logged("PROFILE: <SEARCH> {  <"));
    EXPECT_TRUE(logged("PROFILE: } <SEARCH> duration: "));
    EXPECT_TRUE(logged("PROFILE: { <"));
    EXPECT_TRUE(logged("PROFILE: } duration: "));
}

TEST_F(ZRFLogTest, SynchronizedCachesWinOverTheStore)
{
    storeLibraryValue(kZRFLogPreferencesKeyLogLevel, vyra::Value(5));
    storeLibraryValue(kZRFLogPreferencesKeyLogDestination, vyra::Value(1));
    ASSERT_TRUE(ZRFLogSettingsSynchronizeWithPreferences());
    // Once synchronized, the cached 5 is answered although the store now says 1.
    storeLibraryValue(kZRFLogPreferencesKeyLogLevel, vyra::Value(1));
    EXPECT_EQ(ZRFLogSettingsGetLevel(), 5u);
    EXPECT_EQ(ZRFLogSettingsGetDestination(), 1u);
    // Entries are judged one by one: level 7 is refused and the cached 5 stays, while the path in
    // the same dictionary is taken over.
    vyra::Dictionary outOfRange { { kZRFLogPreferencesKeyLogLevel, vyra::Value(7) },
        { kZRFLogPreferencesKeyLogFilePath, vyra::Value("/x.log") } };
    ZRFLogSettingsSynchronizeFromDictionary(&outOfRange);
    EXPECT_EQ(ZRFLogSettingsGetLevel(), 5u);
    EXPECT_EQ(ZRFLogSettingsGetFilePath(), std::optional<std::string>("/x.log"));
    ZRFSetHomedirAccess(false);
    EXPECT_FALSE(ZRFLogSettingsSynchronizeWithPreferences());
}
