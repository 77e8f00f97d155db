// "stock": a stock in the list of the phone's stocks app, which the stocks pane of the watch's settings offers.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/prefs/MarketQuotePrefs.h"
#include "platform/system/InstalledAppDirectory.h"

#include <filesystem>

namespace vyra::launcher {

namespace {

constexpr const char* kStocksApp = "com.quelm.stocks";
constexpr const char* kStocksGroup = "group.com.quelm.stocks";

// Works in three steps: makes sure the app is installed, finds its group container, then reads,
// extends and rewrites the preferences file there. It is registered without a separate check, so
// the handler tests the arguments itself; an empty name passes, an empty symbol does not.
LauncherCommands::Registration stockCommand("stock",
    "stock SYMBOL \"NAME\" - adds a stock to the phone's stocks app (installed with the first one)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.size() != 2 || line.arguments[0].empty())
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "\"stock\" takes a symbol and a name");
        namespace fs = std::filesystem;
        // Only the first stock gets here: once the app has a record, later lines leave its bundle
        // alone. An Info.plist with just the identifier is written, and this must come before the
        // container lookup, which asks for the app by that identifier.
        if (!InstalledAppDirectory::applicationRecordForBundleIdentifier(kStocksApp)) {
            auto app = ContainerPaths::resolve(std::string(InstalledAppDirectory::kApplicationsFolder) + "Stocks.app");
            std::error_code error;
            fs::create_directories(app, error);
            if (auto written
                = PropertyListCodec::writeFile(Value(Dictionary { { "BundleIdentifier", Value(kStocksApp) } }),
                    app / "Info.plist", PropertyListCodec::Format::Xml);
                !written.ok())
                return written;
        }
        auto container = InstalledAppDirectory::groupContainerPath(kStocksApp, kStocksGroup);
        if (!container)
            return Error::withDescription(
                kPlatformErrorDomain, kErrorNotFound, "the stocks app has no group container");
        // The container path is resolved like the bundle path above before the file system sees
        // it.
        auto file = ContainerPaths::resolve(*container + "/Library/Preferences/" + kStocksGroup + ".plist");
        std::error_code error;
        fs::create_directories(file.parent_path(), error);
        // Starts from an empty dictionary when the file is absent, cannot be read or holds
        // something else; otherwise its other keys survive the rewrite.
        Value list = Dictionary {};
        if (auto existing = PropertyListCodec::readFile(file); existing.ok() && existing->isDictionary())
            list = *existing;
        Array stocks;
        if (auto* dictionary = list.ifDictionary()) {
            if (auto it = dictionary->find("stocks"); it != dictionary->end() && it->second.isArray())
                stocks = it->second.array();
        }
        // Appends without looking for the symbol, so naming the same stock twice lists it twice,
        // in the order of the lines.
        stocks.push_back(Dictionary { { MarketQuotePrefs::kSymbolKey, Value(line.arguments[0]) },
            { MarketQuotePrefs::kListNameKey, Value(line.arguments[1]) } });
        (*list.ifDictionary())["stocks"] = Value(stocks);
        if (auto written = PropertyListCodec::writeFile(list, file, PropertyListCodec::Format::Xml); !written.ok())
            return written;
        // Printed only once the file is written, so the line in the output means the stock is
        // stored.
        context.print("stock " + line.arguments[0] + " \"" + line.arguments[1] + "\"");
        return Status::success();
    });

}

}
