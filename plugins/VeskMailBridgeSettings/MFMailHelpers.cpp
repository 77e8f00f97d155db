/*
 * Reads preferences of the phone mail app and builds settings rows, indents and account icons for
 * the mail pages. The two flags and the two swipe strings go through small caches: a reading is
 * taken from the phone mail preferences, then repeated until a caller passes `force` or the caches
 * are reset. The row makers create a row, append it to the list when one is given and also return
 * it, so a caller can go on setting it up. Account icons are looked up and rendered once per icon
 * string, failures included.
 */
#include "MFMailHelpers.h"

#include "MFMailConstants.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/mail/MailboxDirectory.h"
#include "platform/ui/IconRenderer.h"
#include "platform/ui/Screen.h"

#include <atomic>
#include <map>
#include <mutex>

vyra::Value PhoneMailPreferenceValue(const std::string& key, const vyra::Value& fallback)
{
    vyra::Value stored = vyra::MailboxDirectory::phoneMailPreferences()->objectForKey(key);
    return stored.isNull() ? fallback : stored;
}

namespace {

// -1 stands for "not read yet"; cachedFlag takes only 0 and 1 as a reading, so any other value
// leads to a fresh read.
std::atomic<int> cachedShowToCC { -1 };
std::atomic<int> cachedFlagShape { -1 };

// Takes no lock around the read: two threads that both find -1 both read the preference, and the
// later store stays. Each caller still gets the value it read itself.
bool cachedFlag(std::atomic<int>& cache, bool force, bool (*read)())
{
    int value = cache.load();
    if ((value == 0 || value == 1) && !force)
        return value == 1;
    bool fresh = read();
    cache.store(fresh ? 1 : 0);
    return fresh;
}

struct SwipeCache {
    std::mutex lock;
    // Empty until the first reading, which keeps "not read yet" apart from a preference that is an
    // empty string.
    std::optional<std::string> text;
};

std::string cachedSwipe(SwipeCache& cache, bool force, const char* key, const char* fallback)
{
    // Held during the preference read too, so callers that arrive together wait for one reading.
    // The text is returned as a copy made under the lock, and a later forced read cannot change it
    // in the caller's hands.
    std::lock_guard guard(cache.lock);
    if (!cache.text || force) {
        std::string fresh = PhoneMailPreferenceValue(key, vyra::Value(fallback)).toString(fallback);
        if (cache.text != fresh)
            cache.text = fresh;
    }
    return *cache.text;
}

SwipeCache rightSwipe;
SwipeCache leftSwipe;

}

bool showToCCIndicators(bool force)
{
    return cachedFlag(cachedShowToCC, force,
        [] { return PhoneMailPreferenceValue(ShowToCCIndicatorsKey, vyra::Value(false)).toBool(); });
}

bool usesFlagShapeStyle(bool force)
{
    return cachedFlag(cachedFlagShape, force, [] {
        // Compared as text; with the key absent the fallback is the colour style, and the answer
        // is false.
        return PhoneMailPreferenceValue(FlagStyleKey, vyra::Value(FlagStyleColor)).toString() == FlagStyleShape;
    });
}

std::string rightSwipeSetting(bool force)
{
    return cachedSwipe(rightSwipe, force, RightSwipeActionKey, SwipeActionRead);
}

std::string leftSwipeSetting(bool force)
{
    return cachedSwipe(leftSwipe, force, LeftSwipeActionKey, SwipeActionFlag);
}

std::shared_ptr<vyra::ResourceBundle> preferencesBundle()
{
    static const auto bundle = std::make_shared<vyra::ResourceBundle>(
        vyra::ContainerPaths::resolve("/System/Library/PreferenceBundles/AccountSettings/TeshMailSettings.bundle"));
    return bundle;
}

void resetMailPreferenceCachesForTesting()
{
    cachedShowToCC = -1;
    cachedFlagShape = -1;
    for (SwipeCache* cache : { &rightSwipe, &leftSwipe }) {
        std::lock_guard guard(cache->lock);
        cache->text.reset();
    }
}

// Level 0 and below start at 59, level 1 at 90, level 2 at 120 and level 3 at 150: the first step
// is 31 points, the later ones 30.
float MailTableCellTextLeftForLevel(int64_t level)
{
    if (level <= 0)
        return 59;
    return 90 + 30 * static_cast<float>(level - 1);
}

// Gives 38 below level 0, 33.5 at level 0, 69 at level 1 and 99 at level 2. From level 1 on the
// centre stays 21 points left of the text of the same level, so a change to one formula needs the
// same change in the other.
float MailTableCellImageCenterForLevel(int64_t level)
{
    if (level < 0)
        return 38;
    if (level == 0)
        return 33.5f;
    return 69 + 30 * static_cast<float>(level - 1);
}

vyra::SpecifierPtr ConfigureRowSpecifier(vyra::SpecifierList* list, std::string title,
    const std::shared_ptr<vyra::MethodTarget>& target, std::string setter, std::string getter, std::string detailClass,
    vyra::CellType cell, vyra::Dictionary userInfo, std::string keyName, const vyra::Array& values)
{
    auto row = vyra::Specifier::create(
        std::move(title), target, std::move(setter), std::move(getter), std::move(detailClass), cell);
    // `userInfo` is this function's own copy, so erasing "titles" leaves the caller's dictionary
    // alone. When the counts differ, say three values and two titles, "titles" stays in the user
    // info and each value's own text becomes its title.
    auto titles = userInfo.find("titles");
    if (titles != userInfo.end() && titles->second.isArray() && titles->second.array().size() == values.size()) {
        std::vector<std::string> texts;
        for (const auto& text : titles->second.array())
            texts.push_back(text.toString());
        row->setValuesAndTitles(values, std::move(texts));
        userInfo.erase(titles);
    } else if (!values.empty()) {
        std::vector<std::string> texts;
        for (const auto& value : values)
            texts.push_back(value.toString());
        row->setValuesAndTitles(values, std::move(texts));
    }
    if (!keyName.empty())
        row->setKey(std::move(keyName));
    row->setUserInfo(std::move(userInfo));
    if (list)
        list->push_back(row);
    return row;
}

vyra::SpecifierPtr ConfigureBooleanRowSpecifier(vyra::SpecifierList* list, std::string title,
    const std::shared_ptr<vyra::MethodTarget>& target, std::string setter, std::string getter,
    vyra::Dictionary userInfo, std::string keyName)
{
    return ConfigureRowSpecifier(list, std::move(title), target, std::move(setter), std::move(getter), {},
        vyra::CellType::Switch, std::move(userInfo), std::move(keyName), {});
}

vyra::SpecifierPtr ConfigureButtonRowSpecifier(vyra::SpecifierList* list, std::string title,
    const std::shared_ptr<vyra::MethodTarget>& target, std::string action, const vyra::Dictionary* confirmation)
{
    auto row = vyra::Specifier::buttonSpecifier(std::move(title), target, std::move(action));
    if (confirmation)
        row->setConfirmation(vyra::Confirmation::fromDictionary(*confirmation));
    if (list)
        list->push_back(row);
    return row;
}

vyra::ImagePtr accountImageForAccounts(
    const std::vector<vyra::MailAccountPtr>& accounts, const std::shared_ptr<vyra::ResourceBundle>& bundle)
{
    if (accounts.size() != 1 || !accounts.front() || !bundle)
        return nullptr;
    // A null entry remembers that the bundle has no image of that name.
    static std::map<std::string, vyra::ImagePtr> images;
    const std::string& icon = accounts.front()->iconString();
    auto found = images.find(icon);
    if (found == images.end()) {
        // Tries the name with ".png" first and then the bare string, for an icon string that
        // already carries its extension.
        auto picture = vyra::Image::named(icon + ".png", bundle->bundlePath());
        if (!picture)
            picture = vyra::Image::named(icon, bundle->bundlePath());
        double scale = vyra::Screen::mainScreen().scale();
        vyra::ImagePtr rendered = picture ? vyra::IconRenderer::homeScreenIcon(
                                      *picture, vyra::IconRenderer::settingsIconVariantForScale(scale), scale)
                                          : nullptr;
        found = images.emplace(icon, rendered).first;
    }
    return found->second;
}

vyra::ImagePtr accountImageForAccounts(const std::vector<vyra::MailAccountPtr>& accounts)
{
    return accountImageForAccounts(accounts, vyra::ResourceBundle::mainBundle());
}

void updateSpecifiersWithTarget(const vyra::SpecifierList& rows, const std::shared_ptr<vyra::MethodTarget>& target)
{
    for (const auto& row : rows)
        row->setTarget(target);
}
