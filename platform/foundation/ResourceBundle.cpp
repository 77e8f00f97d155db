/*
 * Finds bundle folders on disk, reads their Info.plist once, and answers questions about their
 * properties, resources and localized strings. Lookups by path end in a process-wide registry
 * guarded by one mutex, so the same normalized path yields the same shared object; a lookup by
 * identifier tries the registry first and then scans the known folders. The mutex is not
 * recursive, so code here lets go of it before calling another function that takes it. Registered
 * bundles are not dropped, and later edits to an Info.plist go unnoticed.
 */
#include "platform/foundation/ResourceBundle.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace vyra {

namespace fs = std::filesystem;

namespace {

// The mutex guards the four fields below it. byPath decides which object stands for a path, and
// byText is a faster index onto the same objects.
struct BundleRegistry {
    std::mutex mutex;
    std::map<fs::path, std::shared_ptr<ResourceBundle>> byPath;
    // The same bundles by path text: a scan looks every entry up, and path comparison goes element by element.
    std::unordered_map<std::string, std::shared_ptr<ResourceBundle>> byText;
    std::vector<std::string> extraFolders;
    std::shared_ptr<ResourceBundle> main;
};

BundleRegistry& registry()
{
    static BundleRegistry r;
    return r;
}

// Where the system keeps bundles that are looked up by identifier.
const std::vector<std::string>& systemFolders()
{
    static const std::vector<std::string> folders { "/System/Library/Frameworks", "/System/Library/PrivateFrameworks",
        fs::path(ResourceBundle::kSettingsPlugInFolder).parent_path().string(), "/Applications" };
    return folders;
}

// Resolves links and dot segments so that different spellings of a folder share one registry key.
// The part of the path that does not exist is kept and normalized as text; if resolving fails, the
// whole path is handled as text.
fs::path normalizedPath(const fs::path& path)
{
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path, ec);
    return ec ? fs::absolute(path).lexically_normal() : canonical;
}

std::string stringOf(const Dictionary& info, const char* key)
{
    auto it = info.find(key);
    return it == info.end() ? std::string() : it->second.toString();
}

// One path component from outside: no separators, no climbing.
bool isSafeComponent(std::string_view part)
{
    return !part.empty() && part.find('/') == std::string_view::npos && part.find('\0') == std::string_view::npos
        && part != "." && part != "..";
}

// Unlike a single component, a subdirectory may be empty or have several parts: "a/b" passes,
// "a/../b" does not. A leading slash is refused because appending an absolute path with the /
// operator would discard the bundle's folder.
bool isSafeSubdirectory(std::string_view subdirectory)
{
    if (subdirectory.find('\0') != std::string_view::npos || subdirectory.starts_with('/'))
        return false;
    for (auto& part : fs::path(std::string(subdirectory))) {
        if (part == "..")
            return false;
    }
    return true;
}

}

std::shared_ptr<ResourceBundle> ResourceBundle::bundleWithHostPath(const fs::path& hostPath)
{
    return bundleWithResolvedHostPath(normalizedPath(hostPath));
}

namespace {

// Expects a normalized path. The bundle is built without the lock, since its constructor reads
// files. Two threads may therefore build the same one; emplace keeps the first, and both callers
// get that object while the other is discarded.
std::shared_ptr<ResourceBundle> registeredBundle(const std::string& path)
{
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.byText.find(path); it != r.byText.end())
            return it->second;
    }
    auto bundle = std::make_shared<ResourceBundle>(path);
    std::lock_guard lock(r.mutex);
    auto it = r.byPath.emplace(path, bundle).first;
    // Stores the object that byPath kept, not the one just built, so the two maps stay in
    // agreement.
    r.byText.emplace(path, it->second);
    return it->second;
}

}

std::shared_ptr<ResourceBundle> ResourceBundle::bundleWithResolvedHostPath(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_directory(path, ec))
        return nullptr;
    return registeredBundle(path.native());
}

// Skips both the normalizing and the directory check, which suits a scan that has done them
// already. The caller must pass an existing, resolved folder: another spelling would be registered
// as a separate bundle.
std::shared_ptr<ResourceBundle> ResourceBundle::bundleWithResolvedDirectory(const std::string& resolvedPath)
{
    return registeredBundle(resolvedPath);
}

std::shared_ptr<ResourceBundle> ResourceBundle::bundleWithPath(std::string_view devicePath)
{
    if (devicePath.empty())
        return nullptr;
    return bundleWithHostPath(ContainerPaths::resolve(devicePath));
}

void ResourceBundle::addKnownFolder(std::string devicePath)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (std::find(r.extraFolders.begin(), r.extraFolders.end(), devicePath) == r.extraFolders.end())
        r.extraFolders.push_back(std::move(devicePath));
}

// Returns a copy, system folders first, so the caller can walk it without holding the lock.
std::vector<std::string> ResourceBundle::knownFolders()
{
    std::vector<std::string> folders = systemFolders();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    folders.insert(folders.end(), r.extraFolders.begin(), r.extraFolders.end());
    return folders;
}

// Registered bundles win over the scan, in path order when several share an identifier. In the
// scan, the order of knownFolders decides between folders.
std::shared_ptr<ResourceBundle> ResourceBundle::bundleWithIdentifier(std::string_view identifier)
{
    if (identifier.empty())
        return nullptr;
    fs::path root = ContainerPaths::root();
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        for (auto& [path, bundle] : r.byPath) {
            // Only bundles under the current root: an earlier root's bundles are not this device's.
            auto relative = path.lexically_relative(root);
            // With root "/r", the path "/r/Applications/X" gives "Applications/X" and is kept,
            // while "/s/X" gives "../s/X" and is skipped.
            if (relative.empty() || *relative.begin() == "..")
                continue;
            if (bundle->bundleIdentifier() == identifier)
                return bundle;
        }
    }
    // The lock has been released by now; knownFolders and bundleWithHostPath both take it again.
    for (auto& folder : knownFolders()) {
        std::error_code ec;
        // A folder that cannot be opened sets ec, which ends this loop and moves the search on to
        // the next folder.
        for (auto it = fs::directory_iterator(ContainerPaths::resolve(folder), ec);
             !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (!it->is_directory(ec) || !fs::is_regular_file(it->path() / kInfoFileName, ec))
                continue;
            // Reads the property list directly rather than creating a bundle, so entries that do
            // not match are not added to the registry.
            auto info = PropertyListCodec::readFile(it->path() / kInfoFileName);
            if (!info || !info->isDictionary() || stringOf(info->dictionary(), kIdentifierKey) != identifier)
                continue;
            return bundleWithHostPath(it->path());
        }
    }
    return nullptr;
}

std::shared_ptr<ResourceBundle> ResourceBundle::mainBundle()
{
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (r.main)
            return r.main;
    }
    // The folder that holds the running executable, as a program inside its bundle finds itself.
    std::error_code ec;
    fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    fs::path folder = ec ? fs::current_path(ec) : executable.parent_path();
    auto bundle = bundleWithHostPath(folder);
    // When the folder is not a directory there is nothing to register, yet callers still get an
    // object, one that stays outside the path maps.
    if (!bundle)
        bundle = std::make_shared<ResourceBundle>(folder);
    std::lock_guard lock(r.mutex);
    // Another thread may have set the main bundle while the lock was free; the one already in
    // place is kept.
    if (!r.main)
        r.main = bundle;
    return r.main;
}

// Replaces the main bundle for later calls. Passing null makes the next mainBundle call work it
// out again from the executable.
void ResourceBundle::setMainBundle(std::shared_ptr<ResourceBundle> bundle)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.main = std::move(bundle);
}

// Does not throw away a bundle whose Info.plist is missing or malformed: the reason goes into
// m_infoError and m_info stays empty, so the property getters return empty values. m_strings is
// built from m_path, which relies on m_path being declared before it in the class.
ResourceBundle::ResourceBundle(fs::path hostPath)
    : m_path(std::move(hostPath))
    , m_strings(m_path)
{
    std::error_code ec;
    fs::path infoPath = m_path / kInfoFileName;
    if (!fs::is_regular_file(infoPath, ec)) {
        m_infoError
            = Error(kPlatformErrorDomain, kErrorNotFound, Dictionary { { Error::kPathKey, infoPath.string() } });
        return;
    }
    auto info = PropertyListCodec::readFile(infoPath);
    if (!info) {
        m_infoError = info.error();
        return;
    }
    if (!info->isDictionary()) {
        m_infoError = Error(kPlatformErrorDomain, kErrorParse,
            Dictionary {
                { Error::kDescriptionKey, "Info.plist is not a dictionary" }, { Error::kPathKey, infoPath.string() } });
        return;
    }
    m_info = info->dictionary();
}

std::string ResourceBundle::devicePath() const
{
    return ContainerPaths::devicePath(m_path);
}

// The key must exist in Info.plist, even if a strings table has a translation for it. String
// values are then looked up language by language, and the first translation found replaces the raw
// value; other types are returned as they are.
Value ResourceBundle::objectForInfoDictionaryKey(std::string_view key) const
{
    auto it = m_info.find(key);
    if (it == m_info.end())
        return {};
    if (!it->second.isString())
        return it->second;
    for (auto& language : m_strings.searchOrder()) {
        if (auto text = m_strings.lookup(key, kInfoStringsTable, language))
            return Value(*text);
    }
    return it->second;
}

// Reads the raw value, without the translation step, so an identifier does not vary with the
// language.
std::string ResourceBundle::bundleIdentifier() const
{
    return stringOf(m_info, kIdentifierKey);
}

std::string ResourceBundle::displayName() const
{
    std::string display = objectForInfoDictionaryKey(kDisplayNameKey).toString();
    return display.empty() ? name() : display;
}

std::string ResourceBundle::name() const
{
    return objectForInfoDictionaryKey(kNameKey).toString();
}

std::string ResourceBundle::version() const
{
    return stringOf(m_info, kVersionKey);
}

std::string ResourceBundle::principalClassName() const
{
    return stringOf(m_info, kPrincipalClassKey);
}

std::optional<fs::path> ResourceBundle::executablePath() const
{
    std::string executable = stringOf(m_info, kExecutableKey);
    // A missing key gives an empty string, which this check also turns away.
    if (!isSafeComponent(executable))
        return std::nullopt;
    fs::path path = m_path / executable;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

// A given localization is searched alone, with no fallback. Without one, the bundle's top folder
// comes first and the language folders follow in search order.
std::optional<fs::path> ResourceBundle::pathForResource(std::string_view name, std::string_view extension,
    std::string_view subdirectory, std::string_view localization) const
{
    if (extension.starts_with('.'))
        extension.remove_prefix(1);
    std::string fileName(name);
    // Name "icon" with extension "png" or ".png" gives "icon.png"; with an empty extension the
    // name is taken as complete.
    if (!extension.empty()) {
        fileName += '.';
        fileName += extension;
    }
    if (!isSafeComponent(fileName) || !isSafeSubdirectory(subdirectory))
        return std::nullopt;
    if (!localization.empty() && !isSafeComponent(localization))
        return std::nullopt;
    auto candidate = [&](const fs::path& folder) -> std::optional<fs::path> {
        // The subdirectory lies inside the language folder, as in "en.lproj/sub/icon.png".
        fs::path path = subdirectory.empty() ? folder / fileName : folder / std::string(subdirectory) / fileName;
        std::error_code ec;
        if (fs::is_regular_file(path, ec))
            return path;
        return std::nullopt;
    };
    if (!localization.empty())
        return candidate(m_path / (std::string(localization) + ".lproj"));
    if (auto path = candidate(m_path))
        return path;
    for (auto& language : m_strings.searchOrder()) {
        if (auto path = candidate(m_path / (language + ".lproj")))
            return path;
    }
    return std::nullopt;
}

// Lists one folder, without descending into it or trying the language folders. A folder that
// cannot be read gives an empty list.
std::vector<fs::path> ResourceBundle::pathsForResourcesOfType(
    std::string_view extension, std::string_view subdirectory) const
{
    std::vector<fs::path> result;
    if (extension.starts_with('.'))
        extension.remove_prefix(1);
    if (!isSafeSubdirectory(subdirectory))
        return result;
    fs::path folder = subdirectory.empty() ? m_path : m_path / std::string(subdirectory);
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        // Compares just the last extension: "gz" finds "a.tar.gz", but "tar.gz" finds nothing. An
        // empty extension accepts every regular file.
        if (extension.empty() || it->path().extension() == "." + std::string(extension))
            result.push_back(it->path());
    }
    // Directory iteration has no defined order, so sorting makes the result repeatable.
    std::sort(result.begin(), result.end());
    return result;
}

std::string ResourceBundle::localizedStringForKey(
    std::string_view key, std::string_view defaultValue, std::string_view table) const
{
    return m_strings.localizedString(key, defaultValue, table);
}

}
