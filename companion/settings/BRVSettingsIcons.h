#pragma once

#include "platform/runtime/OperationQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/Specifier.h"

#include <optional>
#include <string>

// The icons of the settings host's app rows: which app a row's icon belongs to, whether the watch's icon of
// that app is used or an image of the companion app, and the set-up passes the lists run over their rows.

// Row property: the companion app image that replaces the watch's icon.
inline constexpr const char* kBRVSquareIconNameKey = "squareIconName";

// The app identifier of a row identifier (the row identifier itself when the table has none).
std::string SettingsAppIDForRowID(const std::string& rowIdentifier);
// Whether the watch's icon of the app is used; none for an app the table does not name.
std::optional<bool> SettingsAppHasOwnIcon(const std::string& appIdentifier);
// The companion app image shown for the app instead; none for most apps.
std::optional<std::string> SettingsSquareIconName(const std::string& appIdentifier);

// An image as a settings icon: the home-screen icon shape at the main screen's scale.
std::shared_ptr<vyra::Image> MaskedSettingsIcon(const std::shared_ptr<vyra::Image>& image);

// One queue for the process, at most eight loads at a time.
vyra::OperationQueuePtr BRVSharedTopLevelIconsLazyLoadingQueue();

// First pass (root list): rows of the list file that name a square icon load it on the shared queue.
void BRVSetUpSquareIconSpecifiers(const vyra::SpecifierList& rows);
// Second pass: every link row gets a lazy icon of its app; with `skipRowsWithAppIdentifier` (the root list)
// rows that have a lazy icon app identifier already keep theirs.
void BRVSetUpAppIconSpecifiers(const vyra::SpecifierList& rows, bool skipRowsWithAppIdentifier);
