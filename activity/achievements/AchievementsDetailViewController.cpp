/*
 * Shows one achievement and tells the transition animators where its badge stands. The controller
 * fills the screen with a scroll view holding a single AchievementView, which places the badge and
 * the text. The picture is chosen when the achievement is set, but the text is written when the
 * screen is about to appear, so the achievement and its count should be set before that. Frames
 * handed to an animator are read only after a forced layout.
 */
#include "activity/achievements/AchievementsDetailViewController.h"

#include "platform/ui/ActivityRingsKit/ActivityAchievementBadge.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/Screen.h"

#include <cmath>

using namespace vyra;

namespace {

// Rounds to whole device pixels to keep edges sharp: at scale 2, 10.3 becomes 21 / 2 = 10.5. A
// scale of zero or less counts as 1.
double toPixels(double value)
{
    double scale = Screen::mainScreen().scale() > 0 ? Screen::mainScreen().scale() : 1;
    return std::round(value * scale) / scale;
}

}

AchievementView::AchievementView()
    : m_badgeView(std::make_shared<ImageView>())
    , m_descriptionLabel(std::make_shared<Label>())
{
    m_badgeView->setContentMode(ContentMode::ScaleAspectFit);
    m_badgeView->setHidden(true);
    m_descriptionLabel->setNumberOfLines(0);
    m_descriptionLabel->setTextAlignment(TextAlignment::Center);
    addSubview(m_badgeView);
    addSubview(m_descriptionLabel);
}

void AchievementView::setBadgeImage(ImagePtr image)
{
    // Must come before the next line, which moves the image away and leaves the pointer null.
    m_badgeView->setHidden(!image);
    m_badgeView->setImage(std::move(image));
}

void AchievementView::setTitleDescription(const std::string& title, const std::string& description)
{
    std::string oneLine = title;
    // Line breaks in the title become spaces, so the one added below is the only break between
    // title and description.
    for (auto& c : oneLine) {
        if (c == '\n')
            c = ' ';
    }
    TextAttributes titleAttributes;
    titleAttributes.font = ActivityFonts::displayFont(14);
    titleAttributes.foregroundColor = Color::whiteColor();
    TextAttributes descriptionAttributes = titleAttributes;
    descriptionAttributes.foregroundColor = Color::rgb(0.56, 0.56, 0.58, 1.0);
    AttributedString text(oneLine + "\n", titleAttributes);
    text.append(description, descriptionAttributes);
    m_descriptionLabel->setAttributedText(text);
    setNeedsLayout();
}

// The text is measured first because the badge is centred in the height left above it. In a 375 by
// 667 view with text 60 high, the text is 343 wide at y 549 and the badge is 327 wide at y (667 -
// 60 - 327) / 2 = 140.
void AchievementView::layoutSubviews()
{
    View::layoutSubviews();
    Size size = frame().size;
    double textWidth = size.width - 32;
    double textHeight = m_descriptionLabel->sizeThatFits({ textWidth, 1e6 }).height;
    double badgeSide = size.width - 48;
    m_badgeView->setFrame({ 24, toPixels((size.height - textHeight - badgeSide) / 2), badgeSide, badgeSide });
    m_descriptionLabel->setFrame({ 16, size.height - textHeight - 58, textWidth, textHeight });
}

std::shared_ptr<AchievementsDetailViewController> AchievementsDetailViewController::create()
{
    auto controller = std::make_shared<AchievementsDetailViewController>();
    // Laid out on the whole screen under the bars: the text sits just above the tab bar.
    controller->setAutomaticallyAdjustsScrollViewInsets(false);
    return controller;
}

void AchievementsDetailViewController::loadView()
{
    m_scrollView = std::make_shared<ScrollView>(Screen::mainScreen().bounds());
    m_scrollView->setBackgroundColor(Color::black());
    m_achievementView = std::make_shared<AchievementView>();
    m_scrollView->addSubview(m_achievementView);
    setView(m_scrollView);
}

void AchievementsDetailViewController::setAchievement(const AchievementPtr& achievement)
{
    // The achievement view exists only once the view is loaded, and it is used below.
    loadViewIfNeeded();
    // Compares pointers, so an achievement changed in place and set again doesn't refresh the
    // picture.
    if (achievement == m_achievement)
        return;
    m_achievement = achievement;
    // An earned badge's place is taken by its movie's still frame.
    bool earned = achievement && achievement->completionDate;
    m_achievementView->setBadgeImage(
        achievement && !earned ? ActivityAchievementBadge::badgeImageForAchievement(*achievement, 1) : nullptr);
}

void AchievementsDetailViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (!m_achievement)
        return;
    m_achievementView->setTitleDescription(ActivityAchievementBadge::localizedTitle(*m_achievement),
        ActivityAchievementBadge::localizedDescriptionForCount(*m_achievement, m_numberOfTimesEarned));
}

void AchievementsDetailViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    // Content as large as the frame leaves nothing to scroll.
    m_scrollView->setContentSize(m_scrollView->frame().size);
    m_achievementView->setFrame(m_scrollView->bounds());
    m_achievementView->layoutIfNeeded();
}

unsigned AchievementsDetailViewController::supportedInterfaceOrientations() const
{
    return InterfaceOrientationMask::kPortrait;
}

void AchievementsDetailViewController::setUpForZoomTransitionAnimator(ActivityCrossFadeZoomAnimator& animator)
{
    view()->layoutIfNeeded();
    // Called directly because layoutIfNeeded may find nothing pending and skip it, and the badge's
    // frame must be current.
    viewDidLayoutSubviews();
    animator.setLargeView(m_achievementView->badgeView());
}

// Works for an earned badge too, whose image view is hidden but still laid out. The result is in
// the superview's coordinates, so the view should already be in the transition's container.
Rect AchievementsDetailViewController::endingFrameForDetailMovieTransition()
{
    view()->layoutIfNeeded();
    viewDidLayoutSubviews();
    auto superview = view()->superview();
    return m_achievementView->convertRectToView(m_achievementView->badgeView()->frame(), superview.get());
}
