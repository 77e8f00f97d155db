#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// The strings tables of one bundle folder: "<language>.lproj/<Table>.strings", each holding lines
// "KEY" = "text"; with /* */ and // comments. A lookup tries the preferred language, then "en", then "Base",
// then answers the default value (or the key when that is empty).
class StringTables {
public:
    using Table = std::map<std::string, std::string, std::less<>>;
    static constexpr const char* kDefaultTable = "Localizable";
    static constexpr const char* kDevelopmentLanguage = "en";
    static constexpr const char* kBaseLocalization = "Base";

    // Text in UTF-8 (with or without a byte-order mark) or UTF-16 with a byte-order mark; a property-list
    // dictionary of strings is accepted too. Malformed input is a parse error naming the byte offset.
    static Result<Table> parse(const Data& bytes);
    static Result<Table> parse(std::string_view text);
    static Result<Table> readFile(const std::filesystem::path& path);

    explicit StringTables(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return m_folder; }

    // Language folders present ("en", "fr", "Base"), sorted; listed once, like the tables, until invalidate().
    std::vector<std::string> localizations() const;
    // The order in which tables are searched for `languages` (LocaleServices' list when empty): the first
    // preferred language the folder has, then "en" and "Base" when present.
    std::vector<std::string> searchOrder(const std::vector<std::string>& languages = {}) const;

    // Empty table name means "Localizable".
    std::string localizedString(std::string_view key, std::string_view defaultValue = {}, std::string_view table = {},
        const std::vector<std::string>& languages = {}) const;
    std::optional<std::string> lookup(std::string_view key, std::string_view table, std::string_view language) const;

    // The parsed table of one language; NotFound when the file is missing, a parse error when it is malformed.
    Result<Table> table(std::string_view table, std::string_view language) const;

    // Forget parsed tables and the language folders (after files change).
    void invalidate();

    // The language folder of `folder` that serves `language` ("en-GB" is served by "en-GB", "en_GB", then "en").
    static std::optional<std::string> bestLocalization(
        const std::vector<std::string>& available, std::string_view language);

private:
    std::filesystem::path m_folder;
    mutable std::mutex m_mutex;
    // Keyed by "<language>/<table>"; a failed load is remembered as its error.
    // The cached table (loaded on first use), under m_mutex; null for a bad name.
    const Result<Table>* cachedTable(std::string_view table, std::string_view language) const;
    mutable std::map<std::string, Result<Table>, std::less<>> m_cache;
    mutable std::optional<std::vector<std::string>> m_localizations;
};

}
