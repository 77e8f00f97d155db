#pragma once

namespace vyra {

class SimulatedWatch;

// What the watch's passcode service tells the phone beyond the remote passcode connection and the unlock
// manager: its lockout after failed attempts (kept in the phone's copy of the home-screen domain and
// announced system-wide), its unlock-only mode and its passcode type (simple or not, announced system-wide).
// The setters are the simulated watch's side of these (its script commands and tests use them).
class WatchPasscodeService {
public:
    static constexpr const char* kLockoutDomain = "com.quelm.Merrow";
    static constexpr const char* kInLockoutKey = "InLockout";
    static constexpr const char* kLockoutStateDidChangeNotification = "MRWLockoutStateDidChangeNotification";
    static constexpr const char* kSystemSettingsDomain = "com.quelm.vesksystemsettings";
    static constexpr const char* kSimplePasscodeKey = "simple-passcode";
    static constexpr const char* kSimplePasscodeChangedNotification = "VeskSimplePasscodeSettingChangedNotification";

    // The watch goes into lockout or leaves it: its state, then the phone's "InLockout", then the post.
    static void setLockout(SimulatedWatch& watch, bool inLockout);
    static void setUnlockOnly(SimulatedWatch& watch, bool unlockOnly);
    // The user chose the passcode type on the watch: the watch's domain and the phone's copy hold it, then
    // the post.
    static void setSimplePasscode(SimulatedWatch& watch, bool simple);
};

}
