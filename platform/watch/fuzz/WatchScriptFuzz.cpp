// The simulated watch's script lines: any line is a command's answer or an error naming the fault, never a crash,
// and its tokens never hold more than the line did. Each input starts from no watches and a fresh registry.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"

using namespace vyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vyra::testing::ScopedRoot root;
    static vyra::testing::TaskEnvironment environment;
    (void)SimulatedWatchScript::execute("watch reset");
    for (auto line : fuzz::parts(fuzz::textOf(data, size), "\n")) {
        auto tokens = SimulatedWatchScript::tokenize(line);
        if (tokens) {
            size_t characters = 0;
            for (auto& token : *tokens)
                characters += token.size();
            VYRA_FUZZ_CHECK(characters <= line.size());
        }
        if (!SimulatedWatchScript::handlesLine(line))
            continue;
        auto answer = SimulatedWatchScript::execute(line);
        if (!answer)
            VYRA_FUZZ_CHECK(!answer.error().description().empty());
        environment.runUntilIdle();
    }
    environment.advance(1);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // Lines as the tests and launcher scripts write them; each seed is one session.
    return {
        "watch nearby\nwatch code\nwatch screen\nwatch pair\nwatch sync-progress 0.5\nwatch sync-complete\n",
        "watch add \"Fuzz Watch\"\nwatch @\"Fuzz Watch\" nearby\nwatch reachable off\nwatch unreachable\nwatch away\n",
        "watch nearby\nwatch fail-pairing 25\nwatch passkey\nwatch pairing-version 7\nwatch compat-state auto\n",
        "watch nearby\nwatch offer-update 2.0 20A1 size=1000 name=\"Watch OS 2\"\nwatch fail-update download 3\n"
        "watch stall-download on\nwatch sync-duration 30\n",
        "watch add-backup Monday material=steel product=Watch2,1 software=2.0 invertUI=on\nwatch fail-restore 4\n"
        "watch registry-status 2\nwatch warranty-sentinel on\n",
        "watch nearby\nwatch pair\nwatch passcode-created\nwatch unlock-paired\nwatch lock\nwatch unlock\n"
        "watch fail-passcode 9\nwatch reset\n",
    };
}
