/*
 * Builds a settings page from a list file inside an app's bundle, filtering what the file may say
 * before any row is made. specifiers() finds the bundle, domain and file name through the opening
 * row, reads the file and hands its dictionary to specifiersFromDictionary(), which filters and
 * builds row by row. Each finished row is stamped with the bundle and domain again, so a page
 * opened from a Link row can find them in the same way. Refused rows are logged and left out,
 * while the rest of the page is still built.
 */
#include "platform/ui/AppSettingsListController.h"

#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ListFile.h"

#include <set>

namespace vyra {

VYRA_REGISTER_CLASS(AppSettingsListController);

namespace {

namespace fs = std::filesystem;

// The row kinds a foreign settings file may use, and the keys of a row it may set.
const std::set<std::string, std::less<>>& standardCells()
{
    static const std::set<std::string, std::less<>> cells { "Group", "Switch", "Slider", "LinkList", "TitleValue",
        "StaticText", "EditText", "SecureEditText", "Segment", "Link" };
    return cells;
}

// Keys outside this set are dropped from a row. The detail class and the defaults domain are
// absent on purpose: specifierFromRowDescription() sets both itself, so the file cannot choose
// them.
const std::set<std::string, std::less<>>& allowedKeys()
{
    static const std::set<std::string, std::less<>> keys { SpecifierKey::kCell, SpecifierKey::kLabel,
        SpecifierKey::kIdentifier, SpecifierKey::kKey, SpecifierKey::kDefault, SpecifierKey::kValues,
        SpecifierKey::kTitles, SpecifierKey::kShortTitles, SpecifierKey::kFooterText, SpecifierKey::kMinimum,
        SpecifierKey::kMaximum, SpecifierKey::kListFile };
    return keys;
}

// Cuts the last extension only: "Root.strings" becomes "Root" and "a.b.strings" becomes "a.b". A
// name whose only dot comes first is kept whole.
std::string withoutExtension(const std::string& name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}

bool AppSettingsListController::isPlainResourceName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Both kinds of slash are refused on every host. A NUL is refused because system calls would
    // end the path there and open a different name from the one checked.
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos
        && name.find('\0') == std::string::npos;
}

std::optional<fs::path> AppSettingsListController::listFilePath(const fs::path& bundle, const std::string& name)
{
    if (!isPlainResourceName(name))
        return std::nullopt;
    std::error_code ec;
    // The root is resolved as well, since the parent comparison below would fail for a bundle that
    // is itself reached through a link.
    fs::path root = fs::weakly_canonical(bundle, ec);
    if (ec)
        return std::nullopt;
    // The extension is added here, so list files are named without it: "Child" opens
    // "Child.plist".
    fs::path file = fs::weakly_canonical(root / (name + ".plist"), ec);
    // A symbolic link inside the bundle may still point out of it.
    if (ec || file.parent_path() != root || !fs::is_regular_file(file, ec))
        return std::nullopt;
    return file;
}

// Works in a fixed order: check the row kind, copy the allowed keys, then add the values the host
// decides. ListFile is given only the filtered copy, never `row` itself.
SpecifierPtr AppSettingsListController::specifierFromRowDescription(const Dictionary& row, const fs::path& bundle,
    const std::string& domain, const std::string& stringsTable, const std::shared_ptr<MethodTarget>& target,
    const SpecifierPtr& parent)
{
    auto cell = row.find(SpecifierKey::kCell);
    std::string cellName = cell == row.end() ? std::string() : cell->second.toString();
    if (!standardCells().contains(cellName)) {
        PAIRING_LOG_WARNING("Settings row of kind \"%s\" in %s skipped", cellName.c_str(), bundle.c_str());
        return nullptr;
    }
    Dictionary safe;
    for (const auto& [key, value] : row) {
        if (allowedKeys().contains(key))
            safe[key] = value;
    }
    if (cellName == "Link") {
        // A link opens a child list file of the same bundle, on a page of this kind.
        std::string file = safe[SpecifierKey::kListFile].toString();
        // Checked while the parent page is built, so a Link whose file is refused or absent gets
        // no row at all. The child page checks the name again when it opens.
        if (!listFilePath(bundle, file)) {
            PAIRING_LOG_WARNING("Settings child file \"%s\" of %s refused", file.c_str(), bundle.c_str());
            return nullptr;
        }
        safe[SpecifierKey::kDetail] = Value("AppSettingsListController");
    }
    // A row that stores a value is bound to the app's own domain; rows without a key get no
    // domain.
    if (safe.contains(SpecifierKey::kKey))
        safe[SpecifierKey::kDefaults] = Value(domain);
    ListFile::Options options;
    options.target = target;
    options.parent = parent;
    options.stringsTable = stringsTable;
    auto strings = ResourceBundle::bundleWithHostPath(bundle);
    // The lambda keeps its own copy of `strings`, so it does not depend on this call's locals. If
    // no bundle was opened, the key itself serves as the text.
    options.localize = [strings](const std::string& key, const std::string& table) {
        return strings ? strings->localizedStringForKey(key, key, table) : key;
    };
    auto specifier = ListFile::specifierFromRowDescription(safe, options);
    if (!specifier)
        return nullptr;
    specifier->setProperty(kAppSettingsBundleKey, bundle.string());
    specifier->setProperty(kAppDomainKey, domain);
    return specifier;
}

SpecifierList AppSettingsListController::specifiersFromDictionary(const Dictionary& description, const fs::path& bundle,
    const std::string& domain, const std::shared_ptr<MethodTarget>& target, const SpecifierPtr& parent)
{
    // Settled before the rows, because each row is built with this table. A refused name leaves it
    // empty and the parent's table untouched, and the rows are still built.
    std::string table;
    if (auto named = description.find(ListFile::kStringsTableKey); named != description.end()) {
        std::string name = withoutExtension(named->second.toString());
        if (isPlainResourceName(name))
            table = name;
        else
            PAIRING_LOG_WARNING("Strings table \"%s\" of %s refused", name.c_str(), bundle.c_str());
    }
    if (parent && !table.empty())
        parent->setStringsTable(table);
    SpecifierList rows;
    auto items = description.find(ListFile::kItemsKey);
    if (items == description.end() || !items->second.isArray())
        return rows;
    for (const auto& item : items->second.array()) {
        // Entries that are no dictionaries are skipped without ending the loop, so one bad entry
        // does not cost the page its other rows.
        if (!item.isDictionary())
            continue;
        if (auto row = specifierFromRowDescription(item.dictionary(), bundle, domain, table, target, parent))
            rows.push_back(row);
    }
    return rows;
}

// An empty path counts as none, which leaves the page without rows. A subclass may override this
// and the two getters below to supply the source in another way.
std::optional<fs::path> AppSettingsListController::appSettingsBundle() const
{
    auto row = specifier();
    std::string path = row ? row->stringProperty(kAppSettingsBundleKey) : std::string();
    if (path.empty())
        return std::nullopt;
    return fs::path(path);
}

std::string AppSettingsListController::appSettingsDomain() const
{
    auto row = specifier();
    return row ? row->stringProperty(kAppDomainKey) : std::string();
}

std::string AppSettingsListController::appSettingsFileName() const
{
    auto row = specifier();
    return row ? row->stringProperty(SpecifierKey::kListFile) : std::string();
}

SpecifierList AppSettingsListController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows;
    auto bundle = appSettingsBundle();
    std::string domain = appSettingsDomain();
    auto path = bundle ? listFilePath(*bundle, appSettingsFileName()) : std::nullopt;
    // Without a domain there would be nowhere to bind the values, so the file is not even read.
    if (path && !domain.empty()) {
        auto contents = PropertyListCodec::readFile(*path);
        if (contents.ok() && contents.value().isDictionary())
            rows = specifiersFromDictionary(contents.value().dictionary(), *bundle, domain,
                std::static_pointer_cast<ListController>(shared_from_this()), specifier());
        else
            PAIRING_LOG_WARNING("ERROR: Couldn't load plist from %s", path->c_str());
    }
    // The result is stored after a failed read too, with an empty list.
    setCachedSpecifiers(rows);
    return rows;
}

}
