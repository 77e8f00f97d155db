#pragma once

#include "feedback/core/attachments/PLXAttachment.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class PLXFileRequirement;
namespace vyra {
class Image;
}

// Told when the attachment list or a row changed; called on the main queue.
class PLXAttachmentCollectorDelegate {
public:
    virtual ~PLXAttachmentCollectorDelegate() = default;
    virtual void reloadParent() = 0;
};

// The attachments of one report form: a row per file requirement, the screenshots and videos the user adds,
// and the "Add image or video" row. It owns the report's submission folder (<Library>/Plexa/<date>, unique
// per collector) and copies there what the diagnostic extensions hand over, then packs the folder for upload.
//
// Whatever an extension offers is copied without following a symbolic link: regular files and folders only,
// item names "", "." and ".." refused, nothing written outside the submission folder. Texts from the portal
// become file names only as one safe path component.
//
// The list, the rows and the delegate belong to the main queue; gathering, PNG writing and video copying run
// on the default-priority global queue and come back to the main queue to update rows and call completions.
class PLXAttachmentCollector : public std::enable_shared_from_this<PLXAttachmentCollector> {
public:
    static constexpr const char* kAddButtonDisplayName = "Add image or video";
    static constexpr const char* kAreaAnswerKey = ":area";
    static constexpr const char* kManifestFileName = "__viridarar.json";
    static constexpr const char* kArchiveExtension = "tar.gz";
    static constexpr const char* kPlexaFolderName = "Plexa";

    // `init`: loads the extensions and creates the submission folder; an empty list.
    static std::shared_ptr<PLXAttachmentCollector> create();
    // Then a row per requirement that makes one, in order, then the button row.
    static std::shared_ptr<PLXAttachmentCollector> createWithRequirements(
        const std::vector<std::shared_ptr<PLXFileRequirement>>& requirements);
    PLXAttachmentCollector();

    std::vector<PLXAttachmentPtr>& attachments() { return m_attachments; }
    std::shared_ptr<PLXAttachmentCollectorDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PLXAttachmentCollectorDelegate> delegate) { m_delegate = std::move(delegate); }
    // <Library>/Plexa, or the container's own temporary folder /Plexa when there is no Library folder.
    const std::filesystem::path& plexaDir() const { return m_plexaDir; }
    const std::optional<std::filesystem::path>& submissionDir() const { return m_submissionDir; }

    static PLXAttachmentPtr attachmentFromRequirement(const std::shared_ptr<PLXFileRequirement>& requirement);
    void createSubmissionFolder();

    // Gathers a type-1 row through its extension; `answers` are the response's values by question role.
    void gatherFilesForAttachmentAnswersWithCompletion(
        const PLXAttachmentPtr& attachment, const vyra::Dictionary& answers, std::function<void()> completion);
    void addImage(const std::shared_ptr<vyra::Image>& image);
    void addVideo(const std::filesystem::path& videoURL);
    // Rows for the requirements now wanted; ungathered requirement rows no longer wanted leave.
    void updateRequirements(const std::vector<std::shared_ptr<PLXFileRequirement>>& requirements);
    void removeAttachment(const PLXAttachmentPtr& attachment);
    bool hasUnmetRequirementAttachments() const;
    std::vector<std::filesystem::path> allFileURLs() const;
    // Packs the submission folder into <plexaDir>/<folder name>.tar.gz, with the token as the manifest entry.
    vyra::Result<std::filesystem::path> archivesubmissionDirectoryWithFilerToken(
        const std::optional<vyra::Dictionary>& filerToken);
    void deleteSubmissionDirectory();
    void sortAttachments();

    // "yyyy-MM-dd-HHmmssSS" of now, in the current time zone.
    static std::string uniqueDateString();
    static std::filesystem::path getUniqueDestinationURLforURLAlwaysIndex(
        const std::filesystem::path& url, bool alwaysIndex);
    static vyra::Result<std::filesystem::path> copyPathToDestinationDir(
        const std::filesystem::path& source, const std::filesystem::path& destinationDir);
    // Zipped: the archive of `source`'s contents in `destinationDir`; the partial file is removed on failure.
    static vyra::Result<std::filesystem::path> copyPathToDestinationDirZippedFilerToken(
        const std::filesystem::path& source, const std::filesystem::path& destinationDir, bool zipped,
        const std::optional<vyra::Dictionary>& filerToken);
    static vyra::Status removeFile(const std::filesystem::path& url);
    static vyra::Dictionary parametersFromAnswers(const vyra::Dictionary& answers);
    static std::vector<std::string> bundleIDsFromAreas(const vyra::Value& areas);
    // Digit runs compare as numbers ("Log 9" before "Log 10").
    static bool numericLess(const std::string& a, const std::string& b);

private:
    void reloadParent();
    void finishGathering(const PLXAttachmentPtr& attachment, std::optional<std::filesystem::path> result,
        std::function<void()> completion);
    void addPickedMedia(PLXAttachmentType type, const char* gatheringName,
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path& folder)> write);
    // The first indexed name beside `base` that neither exists nor was handed to a write still running.
    std::filesystem::path reserveName(const std::filesystem::path& base);

    std::vector<PLXAttachmentPtr> m_attachments;
    std::weak_ptr<PLXAttachmentCollectorDelegate> m_delegate;
    std::filesystem::path m_plexaDir;
    std::optional<std::filesystem::path> m_submissionDir;
    std::set<std::filesystem::path> m_reservedNames;
};
