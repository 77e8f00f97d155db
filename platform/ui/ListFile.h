#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/Specifier.h"

#include <filesystem>
#include <functional>
#include <string>

namespace vyra {

// A list file: a property list that describes the rows of a page and names the methods of the page that
// read, write and act on them.
//
//   { "title" = "General"; "id" = "GENERAL"; "strings" = "General";
//     "items" = ( { "cell" = "Group"; "label" = "WRIST_GROUP"; "footerText" = "WRIST_FOOTER"; },
//                 { "cell" = "Switch"; "label" = "WRIST"; "id" = "WRIST_ID";
//                   "get" = "wristValue:"; "set" = "setWristValue:specifier:"; } ); }
//
// A row takes the keys of SpecifierKey; every other key stays on the row as a custom property. Rows with a
// "key" and "defaults" but no getter or setter read and write that preference through the list controller
// ("readPreferenceValue:", "setPreferenceValue:specifier:"). Names the target's class does not have are
// logged once when the file is bound; such rows read null and ignore writes.
class ListFile {
public:
    static constexpr const char* kTitleKey = "title";
    static constexpr const char* kIdentifierKey = "id";
    static constexpr const char* kStringsTableKey = "strings";
    static constexpr const char* kItemsKey = "items";
    static constexpr const char* kReadPreferenceGetter = "readPreferenceValue:";
    static constexpr const char* kWritePreferenceSetter = "setPreferenceValue:specifier:";

    // Looks up a user-visible text: the key's text in the named strings table, or the key itself.
    using Localizer = std::function<std::string(const std::string& key, const std::string& table)>;

    struct Options {
        std::shared_ptr<MethodTarget> target;
        // The row that opened the page; its strings table is the default for the file.
        SpecifierPtr parent;
        std::string stringsTable;
        Localizer localize;
    };

    struct Contents {
        SpecifierList specifiers;
        std::string title;
        std::string identifier;
        std::string stringsTable;
    };

    // Reads and builds a list file. A file that is missing, unreadable, no dictionary or whose items are no
    // array is an Error (logged with the file and the reason).
    static Result<Contents> load(const std::filesystem::path& path, const Options& options);
    // The builder: rows of a list description (a dictionary with "items").
    static Contents specifiersFromDictionary(const Dictionary& description, const Options& options);
    // One row description (the format of an item); null when it is no usable row (logged).
    static SpecifierPtr specifierFromRowDescription(const Dictionary& row, const Options& options);
    // The same for a row made to be taken: its description becomes the row's properties without a copy.
    static SpecifierPtr specifierFromRowDescription(Dictionary&& row, const Options& options);
    // Checks the row's named methods against its target's table; names it lacks are logged once.
    // Answers whether every name was found.
    static bool bind(Specifier& specifier);

private:
    static std::string localized(const Options& options, const std::string& table, const std::string& key);
};

}
