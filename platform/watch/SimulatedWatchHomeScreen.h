#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/prefs/WatchPrefsSync.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vyra {

// The simulated watch's home screen: the arrangement of its app icons, kept as "IconPositions" of the watch
// domain "com.quelm.Merrow" in the keyed archive format the layout editor writes. It reads and writes that
// archive at the property-list level, by the format's class names and keys, so a test of it proves the format
// itself and not one reader of it.
class SimulatedWatchHomeScreen {
public:
    static constexpr const char* kDomain = "com.quelm.Merrow";
    static constexpr const char* kIconPositionsKey = "IconPositions";
    static constexpr const char* kChangedNotification = "MRWIconPositionsChangedNotification";

    using Cells = std::map<std::string, std::pair<int64_t, int64_t>>;

    // The archive of an arrangement: root "MRWHexAppGraph" with "Version" 1 and "Nodes", a "MutableObjectSet" of
    // "MRWHexAppNode" entries ("Bundle", "Position": an "MRWObjCHex" with "q" and "r").
    static Result<Data> archive(const Cells& cells);
    // The cells an archive holds; an error when it is not in the format.
    static Result<Cells> cellsOfArchive(const Data& archive);

    // The watch's arrangement (none when it holds none).
    static Result<std::optional<Cells>> iconPositions(const std::string& pairingID);
    // Arranges the watch's icons (none removes the arrangement), copies the value to the phone as a change made
    // on the watch, and announces it.
    static Status setIconPositions(const WatchPairing& pairing, const std::optional<Cells>& cells);
    // A default-arrangement property list (bundle identifier -> [q, r]) as cells.
    static Result<Cells> cellsOfPropertyList(const Value& propertyList);
};

}
