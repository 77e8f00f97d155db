#pragma once

#include <optional>
#include <string>

// The browser's data layout as its diagnostic extension sees it: device paths (resolved under the platform's
// root) and the keys of its saved state and preferences. The container, library, non-containered library,
// preference domain and settings folder are worked out once per process and kept.

extern const char* const BrivelStateDocumentsKey;
extern const char* const BrivelStatePrivateDocumentsKey;
extern const char* const BrivelStateActiveDocumentIndexKey;
extern const char* const BrivelStatePrivateActiveDocumentIndexKey;
extern const char* const BrivelStateDocumentURLKey;
extern const char* const kPrivateBrowsingDefaultsKey;

// The browser's identifier, whose data container the extension runs in.
inline constexpr const char* kBrivelBundleIdentifier = "com.quelm.teshbrivel";

// The process's own sandbox container, else the installed browser's data container; none without either.
std::optional<std::string> BrivelContainerPath();
// Whether BrivelContainerPath came from the process's own sandbox.
bool BrivelContainerIsOwnSandbox();
std::optional<std::string> BrivelLibraryPath();
std::optional<std::string> BrivelNonContaineredLibraryPath();
std::string BrivelPreferencesDomain();
// Created with its parents when first worked out.
std::optional<std::string> BrivelSettingsDirectoryPath();
// Links resolved on each call; none when they lead outside the root.
std::optional<std::string> BrivelSavedStatePath();
std::optional<std::string> BrivelTemporaryDirectoryPath();

namespace brivel::testing {

// Forgets what was worked out, for a test's fresh root.
void resetPaths();

}
