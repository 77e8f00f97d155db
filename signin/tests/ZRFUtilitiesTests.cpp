/*
 * Checks the helpers that turn loosely typed preference values, hexadecimal text, paths and
 * version files into definite results, mostly through tables of inputs and expected outputs. Much
 * of it concerns the edges: input that can't be read gives either no value or a fixed fallback,
 * depending on the helper. The path, preference and version tests work inside the container's
 * directory tree, so paths such as /var/user are container paths to be resolved before the disk is
 * touched.
 */
#include "SigninTestSupport.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/system/ProcessInspector.h"

#include <unistd.h>

// Three outcomes are possible, and no value means the text couldn't be judged. Text is trimmed and
// read without regard to case; "2" is true, but "0.0", the empty text and other words give no
// value. A null or a data value is plainly false. The number 0.5 is true, so numbers aren't cut to
// integers first.
TEST_F(SigninTest, BooleanReadings)
{
    struct Case {
        const char* name;
        vyra::Value value;
        std::optional<bool> expected;
    } cases[] = {
        { "yes among blanks", vyra::Value("  yes "), true },
        { "TRUE", vyra::Value("TRUE"), true },
        { "text 0", vyra::Value("0"), false },
        { "text no", vyra::Value("No"), false },
        { "text false", vyra::Value("false"), false },
        { "text 0.0", vyra::Value("0.0"), std::nullopt },
        { "text 2", vyra::Value("2"), true },
        { "empty text", vyra::Value(""), std::nullopt },
        { "word", vyra::Value("maybe"), std::nullopt },
        { "number 0", vyra::Value(0), false },
        { "number 0.5", vyra::Value(0.5), true },
        { "bool", vyra::Value(true), true },
        { "null", vyra::Value(), false },
        { "data", vyra::Value(vyra::Data { 1 }), false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZRFGetBooleanValue(c.value), c.expected);
    }
}

// The return value tells whether the type could be converted, not whether the text held a number:
// "abc" counts as read and gives 0. Reals are cut towards zero, 3.9 to 3, and text is read up to
// its first character that doesn't fit, "12abc" to 12.
TEST_F(SigninTest, IntegerReadings)
{
    struct Case {
        const char* name;
        vyra::Value value;
        bool read;
        int64_t expected;
    } cases[] = {
        { "number", vyra::Value(42), true, 42 },
        { "real", vyra::Value(3.9), true, 3 },
        { "leading integer", vyra::Value("12abc"), true, 12 },
        { "no integer", vyra::Value("abc"), true, 0 },
        { "negative text", vyra::Value("-5"), true, -5 },
        { "null", vyra::Value(), false, 0 },
        { "array", vyra::Value(vyra::Array {}), false, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 0, the value also expected for null and array, where the conversion reports
        // failure.
        int64_t out = 0;
        EXPECT_EQ(ZRFConvertCFTypeToInteger(c.value, out), c.read);
        EXPECT_EQ(out, c.expected);
    }
}

// An odd number of digits gives no data at all. With an even number, each pair is read as far as
// its digits go: "1z" gives 0x01 and "zz" gives 0x00, without an error. Either case is accepted,
// but upper case is written.
TEST_F(SigninTest, HexadecimalByteStrings)
{
    EXPECT_EQ(ZRFDataCreateFromByteString("abc"), std::nullopt);
    EXPECT_EQ(ZRFDataCreateFromByteString("0aFF"), (vyra::Data { 0x0a, 0xff }));
    EXPECT_EQ(ZRFDataCreateFromByteString("1z"), (vyra::Data { 0x01 }));
    EXPECT_EQ(ZRFDataCreateFromByteString("zz"), (vyra::Data { 0x00 }));
    vyra::Data bytes { 0x0a, 0xff };
    EXPECT_EQ(ZRFDataCreateByteString(&bytes), std::optional<std::string>("0AFF"));
    EXPECT_EQ(ZRFDataCreateByteString(nullptr), std::nullopt);
}

// The user picks the folder and the host picks the place below it. For the current user, both the
// current host and a named one go to ByHost, and only a named host also appears in the file name,
// as in d.box.plist.
TEST_F(SigninTest, PreferencePaths)
{
    struct Case {
        const char* name;
        const char* user;
        const char* host;
        std::string expected;
    } cases[] = {
        { "any user, any host", kZRFPreferencesAnyUser, kZRFPreferencesAnyHost,
            "/Network/Library/Preferences/d.plist" },
        { "any user, current host", kZRFPreferencesAnyUser, kZRFPreferencesCurrentHost,
            "/Library/Preferences/d.plist" },
        { "current user, any host", kZRFPreferencesCurrentUser, kZRFPreferencesAnyHost,
            "/var/user/Library/Preferences/d.plist" },
        { "current user, current host", kZRFPreferencesCurrentUser, kZRFPreferencesCurrentHost,
            "/var/user/Library/Preferences/ByHost/d.plist" },
        { "current user, named host", kZRFPreferencesCurrentUser, "box",
            "/var/user/Library/Preferences/ByHost/d.box.plist" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZRFPreferencesCopyPreferencesFilePath("d", c.user, c.host), c.expected);
    }
    // The store's own file for the library's domain is the one the path names.
    EXPECT_EQ(vyra::ContainerPaths::resolve(ZRFPreferencesCopyPreferencesFilePath(
                  kZRFLogPreferencesAppID, kZRFPreferencesCurrentUser, kZRFPreferencesAnyHost)),
        libraryDomain()->filePath());
}

// The defaults step in when a key is missing, and also when home access is off, even though
// "Stored" still has a value on disk. With no defaults either, the result is a null value.
TEST_F(SigninTest, PreferenceValuesFallBackToDefaults)
{
    storeLibraryValue("Stored", vyra::Value("here"));
    vyra::Dictionary defaults { { "Stored", vyra::Value("default") }, { "Missing", vyra::Value("fallback") } };
    auto read = [&](const char* key) {
        return ZRFPreferencesCopyValue(
            key, kZRFLogPreferencesAppID, kZRFPreferencesCurrentUser, kZRFPreferencesAnyHost, &defaults);
    };
    EXPECT_EQ(read("Stored"), vyra::Value("here"));
    EXPECT_EQ(read("Missing"), vyra::Value("fallback"));
    ZRFSetHomedirAccess(false);
    EXPECT_EQ(read("Stored"), vyra::Value("default"));
    EXPECT_EQ(ZRFPreferencesCopyValue(
                  "Stored", kZRFLogPreferencesAppID, kZRFPreferencesCurrentUser, kZRFPreferencesAnyHost, nullptr),
        vyra::Value());
    EXPECT_FALSE(
        ZRFPreferencesSynchronize(kZRFLogPreferencesAppID, kZRFPreferencesCurrentUser, kZRFPreferencesAnyHost));
}

// Only the leading tilde character is replaced and no other user's home is looked up, so
// "~other/x" becomes "/var/userother/x".
TEST_F(SigninTest, TildeExpandsToTheHomeOnly)
{
    EXPECT_EQ(ZRFStringCreateCopyExpandingTildeInPath(std::string("~/Library/x")),
        std::optional<std::string>("/var/user/Library/x"));
    EXPECT_EQ(ZRFStringCreateCopyExpandingTildeInPath(std::string("~other/x")),
        std::optional<std::string>("/var/userother/x"));
    EXPECT_EQ(ZRFStringCreateCopyExpandingTildeInPath(std::string("/abs")), std::optional<std::string>("/abs"));
    EXPECT_EQ(ZRFStringCreateCopyExpandingTildeInPath(std::nullopt), std::nullopt);
}

// Major, minor and patch are packed as major << 16, minor << 8 and patch, so versions compare as
// plain numbers: 7.1 gives 458752 + 256 = 459008, and 8.0.2 gives 524288 + 2 = 524290. A missing
// minor or patch counts as 0, and text that is no version gives 0.
TEST_F(SigninTest, PackedSystemVersions)
{
    struct Case {
        const char* name;
        const char* version;
        uint32_t packed;
    } cases[] = {
        { "7.1", "7.1", (7u << 16) + (1u << 8) },
        { "8.0.2", "8.0.2", (8u << 16) + 2u },
        { "9", "9", 9u << 16 },
        { "not a version", "x.y", 0 },
    };
    auto path = vyra::ContainerPaths::resolve(kZRFSystemVersionPath);
    vyra::ContainerPaths::ensureDirectory(path.parent_path());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the version found for the case before, which might otherwise be answered again
        // although the file has changed.
        ZRFResetSystemVersionForTesting();
        auto plist = std::string("<plist version=\"1.0\"><dict><key>ProductVersion</key><string>") + c.version
            + "</string></dict></plist>";
        ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(path, plist).ok());
        EXPECT_EQ(ZRFSystemVersion(), c.packed);
    }
    // Without the file the result is the same 0 as for an unreadable version, but a log line says
    // that the read failed.
    ZRFResetSystemVersionForTesting();
    std::filesystem::remove(path);
    EXPECT_EQ(ZRFSystemVersion(), 0u);
    EXPECT_TRUE(logged("Failed to read SystemVersion.plist."));
}

TEST_F(SigninTest, ProcessNamesComeFromTheSystem)
{
    auto own = ZRFCopyProcessNameForPID(::getpid());
    ASSERT_TRUE(own.has_value());
    EXPECT_FALSE(own->empty());
    EXPECT_LE(own->size(), vyra::ProcessInspector::kMaxNameLength);
    // Neither -1 nor 0 names a process whose name can be asked for, so both give no value instead
    // of an empty name.
    EXPECT_EQ(ZRFCopyProcessNameForPID(-1), std::nullopt);
    EXPECT_EQ(ZRFCopyProcessNameForPID(0), std::nullopt);
}
