#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// Short sounds an app plays for its events (a sent report's whoosh). A sound is made from a file whose header
// gives its duration (SoundFileHeader); playing it is recorded (there is no speaker here), and a registered
// completion runs on the main run loop, in its mode, once the duration has passed on the platform clock.
//
//   SystemSounds::SoundId sound = 0;
//   if (SystemSounds::createSystemSoundId(path, sound) == SystemSounds::kNoError) {
//       SystemSounds::addSystemSoundCompletion(sound, "default", [](SystemSounds::SoundId id) {
//           SystemSounds::disposeSystemSoundId(id);
//       });
//       SystemSounds::playSystemSound(sound);
//   }
//
// Every call is made on the main thread. Ids are never 0 and never reused while the process runs.
class SystemSounds {
public:
    using SoundId = uint32_t;
    using Completion = std::function<void(SoundId soundId)>;

    static constexpr int32_t kNoError = 0;
    // The file is missing or cannot be read.
    static constexpr int32_t kFileUnreadable = 1;
    // The file's header is of no form the system reads, or is damaged.
    static constexpr int32_t kUnsupportedFile = 2;
    // No sound of that id (never made, or disposed of).
    static constexpr int32_t kUnknownSound = 3;

    // On failure `soundId` is 0.
    static int32_t createSystemSoundId(const std::filesystem::path& file, SoundId& soundId);
    // Replaces the sound's completion; it runs after each play that is still due when its time comes.
    static int32_t addSystemSoundCompletion(SoundId soundId, std::string runLoopMode, Completion completion);
    static int32_t removeSystemSoundCompletion(SoundId soundId);
    // Plays the sound (recorded); an unknown id does nothing.
    static void playSystemSound(SoundId soundId);
    // The sound and its completion go; a play still running completes no more.
    static int32_t disposeSystemSoundId(SoundId soundId);

    static std::optional<double> duration(SoundId soundId);
    // The sounds played so far, in order (tests), and the files they came from.
    static std::vector<SoundId> playedSounds();
    static std::vector<std::filesystem::path> playedFiles();
    static void resetPlayedSounds();
};

}
