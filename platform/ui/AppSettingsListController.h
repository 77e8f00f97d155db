#pragma once

#include "platform/ui/ListController.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vyra {

// A page of an app's own settings bundle (an add-on app's "Settings.bundle", say): rows from the list file
// its row names, inside the bundle its row names. Such a bundle is another developer's file, so it is built
// with the standard row kinds only: no class it names is created (no pages, panes, cells, bundles or methods
// of the host), its values are bound only in the app's own preference domain, and strings-table and child
// list-file names that would leave the bundle are refused.
class AppSettingsListController : public ListController {
public:
    // Row properties: the bundle's host path, the app's preference domain (the list file name is
    // SpecifierKey::kListFile).
    static constexpr const char* kAppSettingsBundleKey = "appSettingsBundle";
    static constexpr const char* kAppDomainKey = "appSettingsDomain";

    std::string className() const override { return "AppSettingsListController"; }

    // A plain file name inside the bundle: not empty, no folder separator, not "." or "..".
    static bool isPlainResourceName(const std::string& name);
    // The list file `name`.plist inside the bundle; none when the name is refused or there is no such file.
    static std::optional<std::filesystem::path> listFilePath(
        const std::filesystem::path& bundle, const std::string& name);
    // The safe rows of one row description of such a bundle (null when it is no standard row).
    static SpecifierPtr specifierFromRowDescription(const Dictionary& row, const std::filesystem::path& bundle,
        const std::string& domain, const std::string& stringsTable, const std::shared_ptr<MethodTarget>& target,
        const SpecifierPtr& parent);
    // The safe rows of a list file's dictionary; its strings table (when it names one that is allowed) is
    // stored on `parent`.
    static SpecifierList specifiersFromDictionary(const Dictionary& description, const std::filesystem::path& bundle,
        const std::string& domain, const std::shared_ptr<MethodTarget>& target, const SpecifierPtr& parent);

    // The rows of the bundle and list file the opening row names; none without them.
    SpecifierList specifiers() override;

protected:
    // The bundle, list file and domain this page builds from (the opening row's, unless a subclass knows
    // better).
    virtual std::optional<std::filesystem::path> appSettingsBundle() const;
    virtual std::string appSettingsDomain() const;
    virtual std::string appSettingsFileName() const;
};

}
