// "install-bundle": puts a bundle the build made (a settings plug-in, a test bundle) on the device, so a script
// run from a shell sets up the same world as its test.
#include "platform/foundation/ContainerPaths.h"
#include "platform/launcher/BuildDescription.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/ExtensionRuntime.h"
#include "platform/ui/SettingsBundleLoader.h"

namespace vyra::launcher {

namespace {

constexpr const char* kBundleExtension = ".bundle";
// A built app extension's name ends so (its folder's name).
constexpr const char* kAppExtensionExtension = ".extension";

Status commandError(const std::string& text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, text);
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The size test must come first: with a text shorter than the ending, the unsigned subtraction
    // would wrap around to a huge position.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

LauncherCommands::Registration installBundleCommand("install-bundle",
    "install-bundle NAME [DEVICE PATH] - installs the bundle NAME the build made, in the settings plug-in folder "
    "or at DEVICE PATH (a folder, or a path ending in .bundle); an app extension (NAME.extension) in the extensions' "
    "folder or at DEVICE PATH",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.empty() || line.arguments.size() > 2)
            return commandError("\"install-bundle\" takes a bundle name and optionally a device path");
        const std::string& name = line.arguments[0];
        // A name, never a path: it picks one description file of the build.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            return commandError("\"" + name + "\" is no bundle name");
        if (context.builtBundles.empty())
            return commandError("the build's bundles are not known to this run");
        // For "Foo" this reads "Foo.bundle-build" in the build's folder, whose "bundle" value is
        // the path of the built folder. A file without that value counts as no bundle.
        auto description = BuildDescription::read(context.builtBundles / (name + ".bundle-build"));
        if (!description || description->value("bundle").empty())
            return Error::withDescription(
                kPlatformErrorDomain, kErrorNotFound, "the build made no bundle named \"" + name + "\"");

        // The ending of NAME decides both the default folder and the ending a full target path
        // must have.
        bool appExtension = endsWith(name, kAppExtensionExtension);
        std::string devicePath = line.arguments.size() == 2 ? line.arguments[1]
            : appExtension                                  ? std::string(ExtensionRuntime::kExtensionsFolder)
                           : std::string(SettingsBundleLoader::kWatchApplicationsBundlePath);
        if (devicePath.empty() || devicePath.front() != '/')
            return commandError("\"" + devicePath + "\" is no device path");
        // A path with the right ending is the target itself; another path is a folder to install
        // into. "/A" with "Foo" gives "/A/Foo.bundle", and with "Foo.extension" it gives
        // "/A/Foo.extension", as that name already carries its ending.
        if (!endsWith(devicePath, appExtension ? kAppExtensionExtension : kBundleExtension)) {
            if (devicePath.back() != '/')
                devicePath += '/';
            devicePath += appExtension ? name : name + kBundleExtension;
        }
        auto target = ContainerPaths::resolve(devicePath);
        // installBundleCopy replaces what stands at the target, so the root must be refused.
        // Resolved paths are compared because the root can be spelt in several ways.
        if (target == ContainerPaths::resolve("/"))
            return commandError("\"" + devicePath + "\" names the root itself");
        // The copy goes to the resolved host path; the message below names the device path, which
        // is what the script knows.
        if (auto installed = installBundleCopy(description->value("bundle"), target); !installed.ok())
            return installed;
        context.print("installed " + name + " at " + devicePath);
        return Status::success();
    });

}

}
