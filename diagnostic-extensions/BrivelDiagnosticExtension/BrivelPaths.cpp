/*
 * Works out where the browser keeps its data, as device paths built on one another: container,
 * then library, then settings folder, then saved state. Most results are computed on first use and
 * kept in one shared Paths object, while the saved state's links are followed anew on each call.
 * Without a container the library falls back to the user's own, but there is no temporary folder.
 * Resetting swaps the whole object.
 */
#include "diagnostic-extensions/BrivelDiagnosticExtension/BrivelPaths.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/system/SandboxContainer.h"

#include <mutex>

const char* const BrivelStateDocumentsKey = "BrivelStateDocuments";
const char* const BrivelStatePrivateDocumentsKey = "BrivelStatePrivateDocuments";
const char* const BrivelStateActiveDocumentIndexKey = "BrivelStateActiveDocumentIndex";
const char* const BrivelStatePrivateActiveDocumentIndexKey = "BrivelStatePrivateActiveDocumentIndex";
const char* const BrivelStateDocumentURLKey = "BrivelStateDocumentURL";
const char* const kPrivateBrowsingDefaultsKey = "PrivateBrowsing";

namespace fs = std::filesystem;

namespace {

// What the process works out once; a test's reset makes a fresh set.
struct Paths {
    // A once_flag cannot be rearmed, which is why a reset replaces the whole struct instead of
    // clearing its fields.
    std::once_flag containerOnce;
    std::optional<std::string> container;
    // Written inside the containerOnce call, so it means something only after
    // BrivelContainerPath() has run on the same set.
    bool ownSandbox = false;
    std::once_flag libraryOnce;
    std::optional<std::string> library;
    std::once_flag nonContaineredOnce;
    std::string nonContainered;
    std::once_flag domainOnce;
    std::string domain;
    std::mutex settingsMutex;
    std::optional<std::string> settings;
};

// Guards the pointer alone; the contents are guarded by their own once flags and settingsMutex.
std::mutex pathsMutex;
std::shared_ptr<Paths> currentPaths = std::make_shared<Paths>();

std::shared_ptr<Paths> paths()
{
    // Returns an owning copy, so a caller in the middle of its work keeps its set alive when a
    // reset swaps the pointer.
    std::lock_guard lock(pathsMutex);
    return currentPaths;
}

std::string appending(const std::string& path, const char* component)
{
    // Avoids a doubled slash: both /var/user and /var/user/ with Library give /var/user/Library.
    return path.ends_with('/') ? path + component : path + "/" + component;
}

}

std::optional<std::string> BrivelContainerPath()
{
    auto p = paths();
    std::call_once(p->containerOnce, [&] {
        char buffer[1024];
        if (vyra::SandboxContainer::containerPathForCurrentProcess(buffer, sizeof buffer)) {
            p->container = buffer;
            p->ownSandbox = true;
            return;
        }
        // Reached only without a sandbox of the process's own; ownSandbox then stays false,
        // whether or not an installed browser is found.
        p->container = vyra::InstalledAppDirectory::dataContainerPath(kBrivelBundleIdentifier);
    });
    return p->container;
}

bool BrivelContainerIsOwnSandbox()
{
    // Called for its effect: it makes sure the flag has been settled before it is read.
    BrivelContainerPath();
    return paths()->ownSandbox;
}

std::optional<std::string> BrivelNonContaineredLibraryPath()
{
    auto p = paths();
    std::call_once(
        p->nonContaineredOnce, [&] { p->nonContainered = appending(vyra::ContainerPaths::kHomePath, "Library"); });
    return p->nonContainered;
}

std::optional<std::string> BrivelLibraryPath()
{
    auto p = paths();
    // Runs other once blocks inside this one. That works because each has its own flag and none
    // leads back here; a cycle would deadlock.
    std::call_once(p->libraryOnce, [&] {
        auto container = BrivelContainerPath();
        p->library = container ? appending(*container, "Library") : BrivelNonContaineredLibraryPath();
    });
    return p->library;
}

std::string BrivelPreferencesDomain()
{
    auto p = paths();
    std::call_once(p->domainOnce, [&] {
        auto container = BrivelContainerPath();
        // A container that is not the process's own has to be named by path, ending in
        // Library/Preferences/com.quelm.teshbrivel. In its own sandbox, or without a container,
        // the plain identifier is used.
        if (!BrivelContainerIsOwnSandbox() && container)
            p->domain = appending(*container, "Library/Preferences/") + kBrivelBundleIdentifier;
        else
            p->domain = kBrivelBundleIdentifier;
    });
    return p->domain;
}

std::optional<std::string> BrivelSettingsDirectoryPath()
{
    auto p = paths();
    std::lock_guard lock(p->settingsMutex);
    if (p->settings)
        return p->settings;
    auto library = BrivelLibraryPath();
    if (!library)
        return std::nullopt;
    std::string settings = appending(*library, "Brivel");
    std::error_code ignored;
    // The folder is made at the resolved location, while the device path is what is kept and
    // returned.
    fs::create_directories(vyra::ContainerPaths::resolve(settings), ignored);
    p->settings = settings;
    return p->settings;
}

std::optional<std::string> BrivelSavedStatePath()
{
    auto settings = BrivelSettingsDirectoryPath();
    if (!settings)
        return std::nullopt;
    std::error_code error;
    // The weak form accepts a file that does not exist yet, so a path comes back before any state
    // has been saved.
    fs::path resolved
        = fs::weakly_canonical(vyra::ContainerPaths::resolve(appending(*settings, "SuspendState.plist")), error);
    if (error)
        return std::nullopt;
    // An empty device path means that the links led out of the root.
    std::string device = vyra::ContainerPaths::devicePath(resolved);
    if (device.empty())
        return std::nullopt;
    return device;
}

std::optional<std::string> BrivelTemporaryDirectoryPath()
{
    auto container = BrivelContainerPath();
    if (!container)
        return std::nullopt;
    return appending(*container, "tmp");
}

namespace brivel::testing {

void resetPaths()
{
    std::lock_guard lock(pathsMutex);
    currentPaths = std::make_shared<Paths>();
}

}
