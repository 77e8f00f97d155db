/*
 * Turns the words of a wallet script line into calls on the shared companion agent, the pass
 * service and the watch's preferences. The command is registered while static objects are
 * initialised; execute then receives the words with the subcommand first and its arguments from
 * index 1. Branches that parse arguments do so before they change anything, and answer with a
 * short confirmation or an error. The settings go to shared objects, so later lines build on
 * earlier ones.
 */
#include "platform/wallet/WalletSimulation.h"

#include "platform/wallet/WalletCompanionAgent.h"
#include "platform/wallet/WalletPassService.h"
#include "platform/wallet/WalletWebService.h"
#include "platform/watch/SimulatedWatchPrefChanges.h"
#include "platform/watch/SimulatedWatchScript.h"

#include <charconv>

namespace vyra {

namespace {

Error simulationError(std::string text)
{
    return Error::withDescription("com.vyra.simulatedwatch.script", 1, std::move(text));
}

// A missing word or anything but the exact lower-case words is an error, so a typo never counts as
// off.
Result<bool> onOff(const std::vector<std::string>& args, size_t at)
{
    if (args.size() <= at)
        return simulationError("expected on or off");
    if (args[at] == "on")
        return true;
    if (args[at] == "off")
        return false;
    return simulationError("expected on or off, got \"" + args[at] + "\"");
}

// Reads the word at index 1 and ignores those after it, which is how setup-preflight can take an
// error code at index 2.
Result<WalletCompanionAgent::Outcome> outcome(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return simulationError("expected ok, fail or silent");
    if (args[1] == "ok")
        return WalletCompanionAgent::Outcome::Succeed;
    if (args[1] == "fail")
        return WalletCompanionAgent::Outcome::Fail;
    if (args[1] == "silent")
        return WalletCompanionAgent::Outcome::Silent;
    return simulationError("expected ok, fail or silent, got \"" + args[1] + "\"");
}

// Returns absent when the word is missing and also when it cannot be read: std::from_chars leaves
// code untouched on text without a leading number or on a number too large for int64_t. With
// absent 0, "fail 3" gives 3 and "fail abc" gives 0.
int64_t codeArgument(const std::vector<std::string>& args, size_t at, int64_t absent)
{
    if (args.size() <= at)
        return absent;
    int64_t code = absent;
    auto& text = args[at];
    std::from_chars(text.data(), text.data() + text.size(), code);
    return code;
}

// "watch wallet ...": registered with the watch's script when this code loads.
[[maybe_unused]] const bool s_registered = [] {
    // The initialiser runs for this side effect; the bool only gives the call a place in static
    // initialisation.
    SimulatedWatchScript::registerCommand("wallet", WalletSimulation::usage(), 1, 3, &WalletSimulation::execute);
    return true;
}();

}

const char* WalletSimulation::usage()
{
    return "wallet add-card <name> [default] | clear | region supported|unsupported|unknown | restricted on|off | "
           "silent on|off | invalidate | auth-random ok|fail|silent | setup-preflight ok|fail [<code>]|silent | "
           "provisioning card|error [<code>]|ineligible | download-failure on|off | max-cards <n>";
}

// Can be called without a script line too. A failure to set the preference comes back in the
// status, and execute passes it on as the line's error.
Status WalletSimulation::setRestrictedMode(bool restricted)
{
    // The watch holds the value; it reaches the phone's copy of the domain as any change made on the watch.
    return SimulatedWatchPrefChanges::setPref(kRestrictedModeDomain, kRestrictedModeKey, Value(restricted));
}

Result<std::string> WalletSimulation::execute(
    const std::shared_ptr<SimulatedWatch>&, const std::vector<std::string>& args)
{
    auto& agent = WalletCompanionAgent::shared();
    if (args.empty())
        return simulationError(std::string("usage: ") + usage());
    const std::string& command = args[0];
    if (command == "add-card") {
        // Two words add an ordinary card, and three, the last of them "default", add the default
        // card. After this check the size alone tells the two apart, which the addCard call relies
        // on.
        if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "default"))
            return simulationError("usage: wallet add-card <name> [default]");
        if (!agent.addCard(args[1], args.size() == 3))
            return simulationError("no paired watch");
        return "card added: " + args[1];
    }
    if (command == "invalidate") {
        agent.invalidateConnections();
        return std::string("agent connections invalidated");
    }
    if (command == "clear") {
        agent.setPasses({});
        return std::string("cards removed");
    }
    if (command == "region") {
        static const std::pair<const char*, WalletCompanionAgent::RegionSupport> regions[] = {
            { "supported", WalletCompanionAgent::kRegionSupported },
            { "unsupported", WalletCompanionAgent::kRegionUnsupported },
            { "unknown", WalletCompanionAgent::kRegionUnknown },
        };
        // A wrong argument count or an unlisted word matches no row and falls through to the usage
        // error.
        for (const auto& [name, region] : regions) {
            if (args.size() == 2 && args[1] == name) {
                agent.setRegionSupport(region);
                return "region " + args[1];
            }
        }
        return simulationError("usage: wallet region supported|unsupported|unknown");
    }
    if (command == "restricted") {
        auto on = onOff(args, 1);
        // Tests whether parsing worked, not which word was given: a valid "off" passes here, and
        // the parsed bool is read with *on.
        if (!on)
            return on.error();
        if (auto set = setRestrictedMode(*on); !set.ok())
            return set.error();
        return std::string(*on ? "restricted" : "not restricted");
    }
    if (command == "silent") {
        auto on = onOff(args, 1);
        if (!on)
            return on.error();
        agent.setSilent(*on);
        return std::string(*on ? "agent silent" : "agent answers");
    }
    if (command == "auth-random") {
        auto chosen = outcome(args);
        if (!chosen)
            return chosen.error();
        agent.setAuthRandomOutcome(*chosen);
        return "auth random " + args[1];
    }
    if (command == "setup-preflight") {
        auto chosen = outcome(args);
        if (!chosen)
            return chosen.error();
        // The code matters only for fail: "setup-preflight fail 3" stores code 3, a plain "fail"
        // stores kErrorUnknown, and ok or silent store no error.
        std::optional<Error> error;
        if (*chosen == WalletCompanionAgent::Outcome::Fail)
            error = Error(WalletWebService::kErrorDomain, codeArgument(args, 2, WalletWebService::kErrorUnknown));
        agent.setSetupPreflightOutcome(*chosen, error);
        return "setup preflight " + args[1];
    }
    if (command == "provisioning") {
        if (args.size() >= 2 && args[1] == "card") {
            agent.setProvisioningOutcome(WalletCompanionAgent::Provisioning::Card);
            return std::string("provisioning adds the card");
        }
        if (args.size() >= 2 && args[1] == "error") {
            agent.setProvisioningOutcome(WalletCompanionAgent::Provisioning::Error,
                Error(WalletWebService::kErrorDomain, codeArgument(args, 2, WalletWebService::kErrorUnknown)));
            return std::string("provisioning fails");
        }
        if (args.size() >= 2 && args[1] == "ineligible") {
            agent.setProvisioningOutcome(WalletCompanionAgent::Provisioning::Ineligible);
            return std::string("card not eligible");
        }
        return simulationError("usage: wallet provisioning card|error [<code>]|ineligible");
    }
    if (command == "download-failure") {
        auto on = onOff(args, 1);
        if (!on)
            return on.error();
        agent.failNextAssetDownload(*on ? std::optional<Error>(WalletPassService::communicationError()) : std::nullopt);
        return std::string(*on ? "next asset download fails" : "asset downloads succeed");
    }
    if (command == "max-cards") {
        // The -1 lets one test below catch the bad forms: a missing or extra word, "many" and "-1"
        // all end below 0. Zero passes and means no maximum.
        int64_t maximum = args.size() == 2 ? codeArgument(args, 1, -1) : -1;
        if (maximum < 0)
            return simulationError("usage: wallet max-cards <n>, n a whole number from 0 (no maximum)");
        WalletPassService::setMaximumPaymentCards(maximum);
        return "max cards " + args[1];
    }
    return simulationError("unknown wallet command \"" + command + "\"; usage: " + usage());
}

}
