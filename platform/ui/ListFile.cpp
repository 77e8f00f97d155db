/*
 * Builds Specifier rows from a property list. load reads and checks the file,
 * specifiersFromDictionary settles the strings table and walks the items, and
 * specifierFromRowDescription turns one item into a row with localized texts, a target and default
 * preference methods. A bad file or items value makes load return an Error, while a bad single row
 * is logged and skipped so that the others survive.
 */
#include "platform/ui/ListFile.h"

#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/SystemConsoleLog.h"

namespace vyra {

namespace {

constexpr const char* kLogSubsystem = "SettingsListKit";

// A key's value read in place: a list file's description is not copied into a Value to be read.
const Value& entry(const Dictionary& dictionary, std::string_view key)
{
    // One shared null Value stands for a missing key, so the function can return a reference in
    // both cases. A reference to a found entry lasts only as long as that entry stays in the
    // dictionary.
    static const Value none;
    auto found = dictionary.find(key);
    return found == dictionary.end() ? none : found->second;
}

}

std::string ListFile::localized(const Options& options, const std::string& table, const std::string& key)
{
    if (key.empty() || !options.localize)
        return key;
    return options.localize(key, table);
}

Result<ListFile::Contents> ListFile::load(const std::filesystem::path& path, const Options& options)
{
    auto value = PropertyListCodec::readFile(path);
    if (!value.ok()) {
        SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "Cannot read list file %s: %s", path.c_str(),
            value.error().description().c_str());
        return value.error();
    }
    auto wrongType = [&](const char* reason) -> Error {
        SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "List file %s: %s", path.c_str(), reason);
        Error error = Error::withDescription(kPlatformErrorDomain, kErrorParse, reason);
        error.details.insert_or_assign(Error::kPathKey, Value(path.string()));
        return error;
    };
    if (!value->isDictionary())
        return wrongType("list file is no dictionary");
    // A well-formed file whose rows are of the wrong type describes no page at all, as a broken one does.
    const Value& items = (*value)[kItemsKey];
    // A missing items key passes; just a present value of another type is an error. The builder
    // repeats this test because it can be called without load, and there it returns the title and
    // identifier with no rows.
    if (!items.isNull() && !items.isArray())
        return wrongType("its items are no array");
    return specifiersFromDictionary(value->dictionary(), options);
}

ListFile::Contents ListFile::specifiersFromDictionary(const Dictionary& description, const Options& options)
{
    auto file = [&description](std::string_view key) -> const Value& { return entry(description, key); };
    Contents contents;
    contents.stringsTable = file(kStringsTableKey).toString();
    // The file's own table comes first, then the one in the options, then the parent row's. If the
    // first two are empty and the parent has "General", the rows get "General" unless they name
    // their own.
    if (contents.stringsTable.empty())
        contents.stringsTable = options.stringsTable;
    if (contents.stringsTable.empty() && options.parent)
        contents.stringsTable = options.parent->stringsTable();

    Options rowOptions = options;
    rowOptions.stringsTable = contents.stringsTable;
    contents.title = localized(options, contents.stringsTable, file(kTitleKey).toString());
    contents.identifier = file(kIdentifierKey).toString();

    const Value& items = file(kItemsKey);
    if (!items.isNull() && !items.isArray()) {
        SystemConsoleLog::log(LogLevel::Warning, kLogSubsystem, "List file items are no array");
        return contents;
    }
    for (const Value& item : items.array()) {
        if (!item.isDictionary()) {
            SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "Skipping list file item %s: no dictionary",
                item.description().c_str());
            continue;
        }
        if (auto specifier = specifierFromRowDescription(item.dictionary(), rowOptions))
            contents.specifiers.push_back(std::move(specifier));
    }
    return contents;
}

SpecifierPtr ListFile::specifierFromRowDescription(const Dictionary& row, const Options& options)
{
    // The temporary copy selects the overload that takes an rvalue, so the caller's dictionary
    // stays intact and both forms share one implementation.
    return specifierFromRowDescription(Dictionary(row), options);
}

SpecifierPtr ListFile::specifierFromRowDescription(Dictionary&& row, const Options& options)
{
    std::string cellName = entry(row, SpecifierKey::kCell).toString();
    // A row without a cell name counts as a group. A name that matches no type gives null, which
    // specifiersFromDictionary leaves out of the list.
    auto type = cellName.empty() ? std::optional<CellType>(CellType::Group) : cellTypeFromName(cellName);
    if (!type) {
        SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "Skipping row \"%s\": unknown cell \"%s\"",
            entry(row, SpecifierKey::kLabel).toString().c_str(), cellName.c_str());
        return nullptr;
    }
    // Must be read before the row is moved into the specifier below, since its contents cannot be
    // relied on afterwards.
    std::string table = entry(row, SpecifierKey::kStringsTable).toString();

    auto specifier = std::make_shared<Specifier>();
    specifier->setProperties(std::move(row));
    specifier->setCellType(*type);
    specifier->setTarget(options.target);

    if (table.empty())
        table = options.stringsTable;
    if (!table.empty())
        specifier->setStringsTable(table);

    // User-visible texts are keys of the strings table.
    for (const char* key : { SpecifierKey::kLabel, SpecifierKey::kFooterText, SpecifierKey::kFooterLinkText,
             SpecifierKey::kPlaceholder }) {
        auto found = specifier->properties().find(std::string_view(key));
        if (found == specifier->properties().end())
            continue;
        // Without a localizer a text is what it says already.
        if (!options.localize && found->second.isString())
            continue;
        specifier->setStringProperty(key, localized(options, table, specifier->stringProperty(key)));
    }
    for (const char* key : { SpecifierKey::kTitles, SpecifierKey::kShortTitles }) {
        if (!specifier->hasProperty(key))
            continue;
        Value titles = specifier->property(key);
        if (!titles.isArray())
            continue;
        // The new array keeps the number and order of the titles, so each text stays at its old
        // index.
        Array localizedTitles;
        for (const Value& title : titles.array())
            localizedTitles.emplace_back(localized(options, table, title.toString()));
        specifier->setProperty(key, std::move(localizedTitles));
    }
    if (auto confirmation = specifier->confirmation()) {
        // Only the four texts are looked up; confirmAction and cancelAction are method names and
        // must stay as written.
        confirmation->title = localized(options, table, confirmation->title);
        confirmation->prompt = localized(options, table, confirmation->prompt);
        confirmation->okTitle = localized(options, table, confirmation->okTitle);
        confirmation->cancelTitle = localized(options, table, confirmation->cancelTitle);
        specifier->setConfirmation(confirmation);
    }

    // A stored preference without methods of its own goes through the list controller's preference access.
    if (!specifier->key().empty() && !specifier->defaultsDomain().empty()) {
        if (!specifier->hasGetter())
            specifier->setGetter(kReadPreferenceGetter);
        // A Switch with a key and a domain gets both default methods, while a TitleValue gets just
        // the getter. A Group is left out here too, and the next test gives it a setter only if it
        // is a radio group, whose choice is stored through the group.
        if (!specifier->hasSetter() && *type != CellType::Group && *type != CellType::TitleValue)
            specifier->setSetter(kWritePreferenceSetter);
        if (*type == CellType::Group && specifier->isRadioGroup() && !specifier->hasSetter())
            specifier->setSetter(kWritePreferenceSetter);
    }

    // Runs after the default methods are set, so their names are checked as well. The answer does
    // not decide whether the row is kept.
    bind(*specifier);
    return specifier;
}

bool ListFile::bind(Specifier& specifier)
{
    auto target = specifier.target();
    // Without a target there is no table to check against, so the row counts as complete.
    if (!target)
        return true;
    const MethodTable& table = target->methodTable();
    bool complete = true;
    // An empty name means the row has no such method and passes. Other names are looked up under
    // their own kind.
    auto check = [&](const std::string& name, MethodTable::Kind kind) {
        if (!name.empty() && !table.find(name, kind))
            complete = false;
    };
    check(specifier.getter(), MethodTable::Kind::Getter);
    check(specifier.setter(), MethodTable::Kind::Setter);
    check(specifier.action(), MethodTable::Kind::Action);
    if (auto confirmation = specifier.confirmation()) {
        check(confirmation->confirmAction, MethodTable::Kind::Action);
        check(confirmation->cancelAction, MethodTable::Kind::Action);
    }
    if (auto footer = specifier.hyperlinkFooter())
        check(footer->action, MethodTable::Kind::Action);
    return complete;
}

}
