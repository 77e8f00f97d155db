// "alert-section", "addon-app" and "addon-fail-next": the phone's notification sections and the add-on apps of
// other developers, set up the way the system's services would have them, so a script can show the pages
// that read them.
#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/GlanceSettingsStore.h"
#include "platform/watch/WatchAddOnInstaller.h"

#include <cstdlib>

namespace vyra::launcher {

namespace {

// Registers script commands that write notification sections and add-on apps into the stores the
// phone's pages read, and one that makes a later add-on request fail. An add-on app is spread over
// several places: a folder with an info file on the phone, an entry in the installer's dictionary
// and, on request, two glance lists in the watch's preferences. The container identifier ties
// these together. Arguments are checked before the first write, but a write that fails later
// leaves the earlier ones in place.
Status commandError(const std::string& text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, text);
}

// A bundle identifier: letters, digits, dots and dashes only (it becomes a file name and a domain).
bool isIdentifier(const std::string& text)
{
    // An empty text has to be refused first, since front() needs at least one character.
    if (text.empty() || text.front() == '.')
        return false;
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    }
    // Single dots may separate parts, as in "com.example.run", but two in a row are refused; with
    // slashes excluded above, the text stays one path component.
    return text.find("..") == std::string::npos;
}

LauncherCommands::Registration alertSectionCommand("alert-section",
    "alert-section ID [\"NAME\"] [off] - adds the phone's notification section ID (shown on the watch unless off)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.empty() || line.arguments.size() > 3 || !isIdentifier(line.arguments[0]))
            return commandError("\"alert-section\" takes a section identifier, a name and optionally off");
        AlertSectionInfo section;
        section.sectionID = line.arguments[0];
        section.alertType = 1;
        if (line.arguments.size() > 1)
            section.displayName = line.arguments[1];
        if (line.arguments.size() > 2) {
            if (line.arguments[2] != "off")
                return commandError("\"" + line.arguments[2] + "\" is not off");
            // Set only for "off"; otherwise the section keeps the default of AlertSectionInfo.
            section.showsOnExternalDevices = false;
        }
        if (auto written = AlertSettingsGateway::shared().setSectionInfoForSectionID(section, section.sectionID);
            !written.ok())
            return written;
        context.print("alert section " + section.sectionID);
        return Status::success();
    });

LauncherCommands::Registration addOnAppCommand("addon-app",
    "addon-app CONTAINER-ID \"NAME\" STATE [glance] - installs an add-on app of another developer: its phone "
    "container app, its watch app in install state STATE, and with glance its glance on the paired watch",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.size() < 3 || line.arguments.size() > 4 || !isIdentifier(line.arguments[0]))
            return commandError(
                "\"addon-app\" takes a container app identifier, a name, a state and optionally glance");
        const std::string& container = line.arguments[0];
        char* end = nullptr;
        // strtol leaves end at the first character it can't use, so "2x" stops at the x and is
        // refused, as is a negative number.
        long state = std::strtol(line.arguments[2].c_str(), &end, 10);
        if (!end || *end != '\0' || state < 0)
            return commandError("\"" + line.arguments[2] + "\" is no install state");
        // Decided and checked before the first write, so a misspelt fourth argument installs
        // nothing.
        bool glance = line.arguments.size() == 4;
        if (glance && line.arguments[3] != "glance")
            return commandError("\"" + line.arguments[3] + "\" is not glance");

        // The identifier "com.example.run" becomes the folder "com.example.run.app". It has to
        // exist before the info file is written into it.
        auto app = ContainerPaths::resolve(InstalledAppDirectory::kApplicationsFolder) / (container + ".app");
        ContainerPaths::ensureDirectory(app);
        Dictionary info;
        info[ResourceBundle::kIdentifierKey] = Value(container);
        info[ResourceBundle::kDisplayNameKey] = Value(line.arguments[1]);
        if (auto written = PropertyListCodec::writeFile(
                Value(info), app / ResourceBundle::kInfoFileName, PropertyListCodec::Format::Xml);
            !written.ok())
            return written;

        // The installer takes the whole dictionary at once, so the present entries are fetched,
        // one is added and the result is written back. Writing only the new entry would lose the
        // others.
        auto installer = WatchAddOnInstaller::sharedDeviceConnection();
        Dictionary applications;
        installer->fetchInstalledApplications(
            [&applications](Dictionary apps, std::optional<Error>) { applications = std::move(apps); });
        // The fetch hands its result to a handler that fills the local dictionary by reference.
        // The empty block waits behind work already on the installer's queue, so the dictionary is
        // filled before the new entry goes in.
        installer->queue()->sync([] {});
        // For "com.example.run" the watch app is "com.example.run.watchapp" and its extension
        // "com.example.run.watchapp.extension". The first is also the dictionary key, so running
        // the command again with the same identifier replaces the entry.
        std::string appKey = container + ".watchapp";
        Dictionary watchApp;
        watchApp[WatchAddOnInstaller::kContainerAppBundleIDKey] = Value(container);
        watchApp[WatchAddOnInstaller::kWatchAppBundleIDKey] = Value(appKey + ".extension");
        watchApp[WatchAddOnInstaller::kAppNameKey] = Value(line.arguments[1]);
        watchApp[WatchAddOnInstaller::kInstallStateKey] = Value(int64_t(state));
        applications[appKey] = Value(std::move(watchApp));
        if (auto written = installer->setInstalledApplications(applications); !written.ok())
            return written;

        if (glance) {
            auto glances = WatchPrefsDomainAccessor::createForActiveWatch(GlanceSettingsStore::kDomain);
            // Both lists are read, extended at the end and written back, so glances already there
            // keep their order. A list not stored yet starts empty.
            Array available = glances->arrayForKey(GlanceSettingsStore::kAvailableGlancesKey).value_or(Array {});
            available.push_back(Value(container));
            Array shown = glances->arrayForKey(GlanceSettingsStore::kShownGlancesKey).value_or(Array {});
            shown.push_back(Value(container));
            // Each step runs only if the one before succeeded, and the first error is the one
            // returned; synchronize comes last, once both lists are set.
            Status written = glances->setObjectForKey(Value(available), GlanceSettingsStore::kAvailableGlancesKey);
            if (written.ok())
                written = glances->setObjectForKey(Value(shown), GlanceSettingsStore::kShownGlancesKey);
            if (written.ok())
                written = glances->synchronize();
            if (!written.ok())
                return written;
        }
        context.print("add-on app " + container + " in state " + std::to_string(state));
        return Status::success();
    });

LauncherCommands::Registration addOnFailNextCommand("addon-fail-next",
    "addon-fail-next - the watch refuses the next add-on app install or removal",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (!line.arguments.empty())
            return commandError("\"addon-fail-next\" takes nothing");
        // The error is left with the same shared connection that "addon-app" uses, so this line
        // has to come before the request that is meant to fail.
        WatchAddOnInstaller::sharedDeviceConnection()->failNextRequest(Error::withDescription(
            WatchAddOnInstaller::kErrorDomain, WatchAddOnInstaller::kErrorRequestFailed, "the watch refused"));
        context.print("the next add-on request fails");
        return Status::success();
    });

}

}
