#pragma once

#include "platform/store/HealthRecords.h"
#include "platform/ui/Image.h"

#include <optional>
#include <string>

namespace vyra {

// How the rings kit shows an achievement: its badge (size class 0 for grids, 1 for a detail screen; grey
// until earned), its badge movie where the kind has one, and its texts.
class ActivityAchievementBadge {
public:
    static constexpr double kSmallBadgeSide = 88;
    static constexpr double kLargeBadgeSide = 220;

    static ImagePtr badgeImageForAchievement(const AchievementRecord& achievement, int sizeClass);
    // The movie of an earned badge (made on first use under the caches folder), none for a kind without one or
    // a record not earned.
    static std::optional<std::string> badgeMovieURLForAchievement(const AchievementRecord& achievement);
    static constexpr double kMovieFramesPerSecond = 12;
    static constexpr double kMovieDuration = 2.5;
    static std::string localizedTitle(const AchievementRecord& achievement);
    static std::string localizedDescriptionForCount(const AchievementRecord& achievement, uint32_t timesEarned);
    // The short text on the badge ("365", "2x", ...).
    static std::string badgeGlyph(const AchievementRecord& achievement);
};

}
