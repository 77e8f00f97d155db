/*
 * Keeps a process-wide table of sounds by id, each with its file, duration and optional
 * completion, beside a log of plays. Creating a sound reads its header once; playing it adds to
 * the log and schedules a one-shot timer on the main queue, which finds the sound again by id when
 * it fires. One mutex guards all of this, and a completion is called with it released.
 */
#include "platform/media/SystemSounds.h"

#include "platform/media/SoundFileHeader.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <map>
#include <mutex>

namespace vyra {

namespace {

struct Sound {
    std::filesystem::path file;
    double duration = 0;
    std::string mode;
    SystemSounds::Completion completion;
};

struct Registry {
    std::mutex mutex;
    std::map<SystemSounds::SoundId, Sound> sounds;
    SystemSounds::SoundId nextId = 1;
    // Both logs gain one entry per play, so equal positions in them belong to the same play.
    std::vector<SystemSounds::SoundId> played;
    std::vector<std::filesystem::path> playedFiles;
};

// Never destroyed: an owner that goes at the end of the process still disposes of its sound.
Registry& registry()
{
    static auto* shared = new Registry;
    return *shared;
}

}

int32_t SystemSounds::createSystemSoundId(const std::filesystem::path& file, SoundId& soundId)
{
    // Set ahead of the checks, so the early returns need not clear it.
    soundId = 0;
    std::error_code error;
    // A directory is refused here as well as a missing file, and the error argument keeps the call
    // from throwing.
    if (!std::filesystem::is_regular_file(file, error)) {
        SystemConsoleLog::logf(LogLevel::Warning, "SystemSounds", "No sound file %s", file.c_str());
        return kFileUnreadable;
    }
    auto info = SoundFileHeader::readFile(file);
    if (!info.ok()) {
        SystemConsoleLog::logf(LogLevel::Warning, "SystemSounds", "Cannot make a sound of %s: %s", file.c_str(),
            info.error().description().c_str());
        return info.error().code == kErrorParse ? kUnsupportedFile : kFileUnreadable;
    }
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    soundId = shared.nextId++;
    shared.sounds[soundId] = Sound { file, info->duration, {}, {} };
    return kNoError;
}

int32_t SystemSounds::addSystemSoundCompletion(SoundId soundId, std::string runLoopMode, Completion completion)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto it = shared.sounds.find(soundId);
    if (it == shared.sounds.end())
        return kUnknownSound;
    it->second.mode = runLoopMode.empty() ? std::string("default") : std::move(runLoopMode);
    it->second.completion = std::move(completion);
    return kNoError;
}

int32_t SystemSounds::removeSystemSoundCompletion(SoundId soundId)
{
    // Stores an empty completion and resets the mode to "default". The sound itself stays and can
    // still be played.
    return addSystemSoundCompletion(soundId, {}, {});
}

void SystemSounds::playSystemSound(SoundId soundId)
{
    auto& shared = registry();
    double duration = 0;
    std::string mode;
    {
        std::lock_guard lock(shared.mutex);
        auto it = shared.sounds.find(soundId);
        if (it == shared.sounds.end())
            return;
        shared.played.push_back(soundId);
        shared.playedFiles.push_back(it->second.file);
        duration = it->second.duration;
        // The mode is empty until a completion has been added. It is fixed here for this play, so
        // a later change of mode affects only later plays.
        mode = it->second.mode.empty() ? std::string("default") : it->second.mode;
    }
    // The completion is looked up when the sound ends: one removed or disposed of meanwhile does not run.
    Timer::scheduled(duration, false,
        [soundId](Timer&) {
            // Copied out under the lock and called after it. The mutex is not recursive, so a
            // completion that disposes of its own sound would otherwise lock it a second time.
            Completion completion;
            {
                auto& shared = registry();
                std::lock_guard lock(shared.mutex);
                auto it = shared.sounds.find(soundId);
                if (it == shared.sounds.end())
                    return;
                completion = it->second.completion;
            }
            if (completion)
                completion(soundId);
        },
        TaskQueues::main(), { mode });
}

int32_t SystemSounds::disposeSystemSoundId(SoundId soundId)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // A second disposal of the same id erases nothing and answers kUnknownSound. The logs of
    // earlier plays are left as they are.
    return shared.sounds.erase(soundId) ? kNoError : kUnknownSound;
}

std::optional<double> SystemSounds::duration(SoundId soundId)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto it = shared.sounds.find(soundId);
    if (it == shared.sounds.end())
        return std::nullopt;
    return it->second.duration;
}

std::vector<SystemSounds::SoundId> SystemSounds::playedSounds()
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    return shared.played;
}

std::vector<std::filesystem::path> SystemSounds::playedFiles()
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    return shared.playedFiles;
}

void SystemSounds::resetPlayedSounds()
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // Only the logs are emptied: the sounds, their completions and the id counter stay, and plays
    // under way still complete.
    shared.played.clear();
    shared.playedFiles.clear();
}

}
