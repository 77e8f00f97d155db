/*
 * Turns an achievement record into a round badge image, a short movie of that badge and its texts.
 * A table of kinds supplies titles and glyphs, and two types can take their glyph from the
 * record's value instead. The movie is made from the large still badge, written to the caches
 * folder and found again by file name on later calls. The completion date decides whether the
 * badge has colour and whether it can have a movie.
 */
#include "platform/ui/ActivityRingsKit/ActivityAchievementBadge.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/media/MovieFile.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace vyra {

namespace {

struct Kind {
    uint32_t type;
    const char* title;
    const char* glyph;
};

// A type missing here still gets a badge, with its number as the glyph and a generic title, but no
// movie.
constexpr Kind kKinds[] = {
    { 1, "Longest\nSession", "L" },
    { 2, "Best\nSession", "B" },
    { 3, "Perfect Week", "7" },
    { 6, "Move Streak", "S" },
    { 7, "Double Move Goal", "2x" },
    { 9, "Move Record", "R" },
    { 10, "Longest Move Streak", "LS" },
    { 11, "Perfect Month", "M" },
    { 12, "First Session", "1" },
    { 13, "Goal Multiplier", "x" },
    { 14, "Special Day", "D" },
    { 16, "Best Month", "BM" },
    { 17, "Move Goal Count", "#" },
};

const Kind* kindOf(uint32_t type)
{
    for (auto& kind : kKinds) {
        if (kind.type == type)
            return &kind;
    }
    return nullptr;
}

// Once earned, the remainder of the type divided by 3 picks the colour: type 7 leaves 1, so brisk.
Color badgeColor(const AchievementRecord& achievement)
{
    if (!achievement.completionDate)
        return Color::white(0.3);
    const ActivityColorSet sets[]
        = { ActivityColorSet::calorie(), ActivityColorSet::brisk(), ActivityColorSet::sedentary() };
    return sets[achievement.achievementType % 3].gradientDark;
}

}

// The value cases come before the table so that they override it: type 13 with value 2 gives "3x",
// type 17 with 500 gives "500". Fractions are cut off, and without a value the table's glyph is
// used.
std::string ActivityAchievementBadge::badgeGlyph(const AchievementRecord& achievement)
{
    if (achievement.achievementType == 13 && achievement.value)
        return std::to_string(static_cast<long>(*achievement.value) + 1) + "x";
    if (achievement.achievementType == 17 && achievement.value)
        return std::to_string(static_cast<long>(*achievement.value));
    auto kind = kindOf(achievement.achievementType);
    return kind ? kind->glyph : std::to_string(achievement.achievementType);
}

ImagePtr ActivityAchievementBadge::badgeImageForAchievement(const AchievementRecord& achievement, int sizeClass)
{
    double side = sizeClass == 0 ? kSmallBadgeSide : kLargeBadgeSide;
    double scale = Screen::mainScreen().scale() > 0 ? Screen::mainScreen().scale() : 1;
    auto context = GraphicsContext::createImageContext({ side, side }, false, scale);
    Color color = badgeColor(achievement);
    // The stroke spreads half its width to each side of the ellipse, so the inset of rim / 2 puts
    // its outer edge on the image border. A side of 88 gives a rim of 5.28.
    double rim = side * 0.06;
    context->setFillColor(color);
    context->fillEllipseInRect({ rim / 2, rim / 2, side - rim, side - rim });
    context->setStrokeColor(Color::white(achievement.completionDate ? 0.9 : 0.5));
    context->setLineWidth(rim);
    context->strokeEllipseInRect({ rim / 2, rim / 2, side - rim, side - rim });
    std::string glyph = badgeGlyph(achievement);
    // Longer glyphs get a smaller font to fit the disc: at side 88, "2x" is drawn at 31.68 and
    // "365" at 22.88.
    Font font = ActivityFonts::boldDisplayFont(side * (glyph.size() > 2 ? 0.26 : 0.36));
    Size size = font.measure(glyph);
    context->drawText(glyph, { (side - size.width) / 2, (side - size.height) / 2 }, font,
        Color::white(achievement.completionDate ? 1 : 0.6));
    return context->makeImage();
}

std::optional<std::string> ActivityAchievementBadge::badgeMovieURLForAchievement(const AchievementRecord& achievement)
{
    // Dated one-off kinds have a still badge only.
    if (!achievement.completionDate || !kindOf(achievement.achievementType) || achievement.achievementType == 14)
        return std::nullopt;
    // Type and glyph are the whole cache key, so records that share both share one movie. A change
    // to the drawing below does not replace a file already cached.
    std::string name = std::to_string(achievement.achievementType) + "-" + badgeGlyph(achievement) + ".vmovie";
    auto folder
        = ContainerPaths::ensureDirectory(ContainerPaths::cachesDirectory() / "ActivityRingsKit" / "BadgeMovies");
    auto path = folder / name;
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored))
        return path.string();
    // The badge grows in, turning, and settles: the still frame is its full size.
    auto badge = badgeImageForAchievement(achievement, 1);
    MovieFile movie;
    movie.framesPerSecond = kMovieFramesPerSecond;
    double side = kLargeBadgeSide;
    auto count = static_cast<int>(kMovieDuration * kMovieFramesPerSecond);
    for (int i = 0; i < count; ++i) {
        // Growth takes 1.5 seconds, 18 of the 30 frames, and then t stays at 1. At i = 9, t is
        // 0.5, grow 0.875, scale 0.925 and the turn 0.15 radians.
        double t = std::min(1.0, static_cast<double>(i) / (kMovieFramesPerSecond * 1.5));
        double grow = 1 - std::pow(1 - t, 3);
        double scale = 0.4 + 0.6 * grow;
        auto context = GraphicsContext::createImageContext({ side, side }, false, 2);
        // The origin moves to the centre first, so that the turn and the scaling act about the
        // middle of the badge.
        context->translate(side / 2, side / 2);
        context->rotate((1 - grow) * 1.2);
        context->scaleBy(scale, scale);
        context->drawImage(*badge, Rect { -side / 2, -side / 2, side, side });
        movie.frames.push_back(context->makeImage());
    }
    if (!movie.write(path).ok())
        return std::nullopt;
    return path.string();
}

std::string ActivityAchievementBadge::localizedTitle(const AchievementRecord& achievement)
{
    auto kind = kindOf(achievement.achievementType);
    std::string title = kind ? kind->title : "Achievement";
    // Puts the number in front of the title: type 17 with value 500 reads "500 Move Goal Count".
    if ((achievement.achievementType == 13 || achievement.achievementType == 17) && achievement.value)
        title = badgeGlyph(achievement) + " " + title;
    return title;
}

std::string ActivityAchievementBadge::localizedDescriptionForCount(const AchievementRecord&, uint32_t timesEarned)
{
    if (timesEarned == 0)
        return "Not earned yet.";
    if (timesEarned == 1)
        return "Earned once.";
    return "Earned " + std::to_string(timesEarned) + " times.";
}

}
