/*
 * Supplies the texts, help links, asset paths and web snippets that setup code asks for. Localized
 * formats go through a bundle lookup and then a placeholder fill, while help links take a
 * preference override or else get a locale query and escaping. The user agent and the colour
 * script are built on first use and kept for the life of the process.
 */
#include "companion/setup/flow/BRVSetupStrings.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/CompanionPalette.h"

#include <mutex>

using namespace vyra;

namespace {

// The help pages of the maker's web site; always over HTTPS.
constexpr const char* kHelpHost = "https://www.quelm.com";
// The help paths have no trailing slash because the locale query added to them begins with "/?".
constexpr const char* kLearnMorePath = "/help/watch-app/learn-more";
constexpr const char* kGuidedToursPath = "/help/watch-app/guided-tours";

// Escapes what may not stand in a URL as it is (spaces, non-ASCII bytes of UTF-8, quotes...); the URL's
// own delimiters stay.
std::string percentEscape(const std::string& text)
{
    // Since "%" is also kept, text that already holds "%20" stays as it is and does not become
    // "%2520".
    return percentEscaped(text, ":/?#[]@!$&'()*+,;=%");
}

std::string helpURL(const char* path, const char* overrideKey)
{
    // An override is returned exactly as stored, with neither the locale query nor escaping
    // applied.
    if (auto override = PrefsDomainStore::standard()->stringForKey(overrideKey))
        return *override;
    return BRVURLStringWithLocaleQuery(std::string(kHelpHost) + path);
}

std::string orDefault(const std::string& value, const char* fallback)
{
    return value.empty() ? std::string(fallback) : value;
}

}

std::string BRVLocalizedString(const std::string& key, const std::string& table)
{
    auto bundle = ResourceBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, {}, table) : std::string();
}

std::string BRVSetupUserAgent()
{
    static std::once_flag once;
    static std::string userAgent;
    // The text is built and logged once, even with concurrent callers. If both versions are empty
    // it starts "Vyra 1.0 1A001a", followed by the device class.
    std::call_once(once, [] {
        userAgent = "Vyra " + orDefault(DeviceInfo::productVersion(), "1.0") + " "
            + orDefault(DeviceInfo::buildVersion(), "1A001a") + " " + DeviceInfo::deviceClass() + " Setup Assistant";
        SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "Bridge User-Agent = %s", userAgent.c_str());
    });
    return userAgent;
}

std::string BRVURLStringWithLocaleQuery(const std::string& base)
{
    std::string url = base;
    std::string country = LocaleServices::regionCode();
    auto languages = LocaleServices::preferredLanguages();
    std::string language = languages.empty() ? std::string() : languages.front();
    // Both values are needed, or no query is added at all. Region US with first language en-US
    // appends "/?country=US&lang=en-US".
    if (!country.empty() && !language.empty())
        url += "/?country=" + country + "&lang=" + language;
    return percentEscape(url);
}

std::string BRVLearnMoreURL()
{
    return helpURL(kLearnMorePath, "BRVHorvikLinkURLOverride");
}

std::string BRVGuidedToursURL()
{
    return helpURL(kGuidedToursPath, "BRVLearnMoreLinkURLOverride");
}

std::string BRVDeviceAssetsDirectory()
{
    return "DeviceAssets/";
}

std::string BRVDeviceAssetName(const std::string& name)
{
    return BRVDeviceAssetsDirectory() + name;
}

std::string BRVWebTextColorScript()
{
    static std::once_flag once;
    static std::string script;
    // The colour is read only on the first call, so a later palette change does not reach the
    // script. It styles the spans and paragraphs present when it runs, so the page's content must
    // be loaded by then.
    std::call_once(once, [] {
        std::string color = CompanionPalette::cssString(CompanionPalette::textColor());
        script = "        var spans = document.getElementsByTagName('SPAN');        for (var i = 0; i < spans.length; "
                 "i += 1) {"
                 "        spans[i].style.color='"
            + color
            + "';        }        var paragraphs = document.getElementsByTagName('P');        for (var i = 0; i < "
              "paragraphs.length; i += 1) {        paragraphs[i].style.color='"
            + color + "';        }";
    });
    return script;
}

std::string BRVLocalizedStringWithProductName(const std::string& key)
{
    return BRVLocalizedFormat(key, { BRVLocalizedString("HORVIK_ALL_STRING") });
}

std::string BRVLocalizedFormat(const std::string& key, const std::vector<std::string>& arguments)
{
    // A missing key gives an empty format, so the result is empty and the arguments are dropped.
    return BRVFillFormat(BRVLocalizedString(key), arguments);
}

std::string BRVFillFormat(std::string text, const std::vector<std::string>& arguments)
{
    size_t from = 0;
    // Surplus arguments are ignored. Filling "%@ or %@" with "%@!" and "B" gives "%@! or %@"
    // first, then searches from index 3 and ends as "%@! or B".
    for (auto& argument : arguments) {
        auto at = text.find("%@", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, argument);
        // An argument's own "%@" is text, not a place to fill.
        from = at + argument.size();
    }
    return text;
}
