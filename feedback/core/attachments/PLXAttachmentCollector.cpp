/*
 * Builds the attachment rows of a report and fills them with files copied into one private
 * submission folder. Rows come from file requirements or from picked images and videos. Slow work
 * runs on the global queue, and its results go back to the main queue, where the rows and the row
 * list change. Nearly all copies pass through copyPathToDestinationDirZippedFilerToken, which also
 * packs the whole folder into an archive beside it. Without a submission folder, gathering and
 * media rows end as failed, so createSubmissionFolder has to succeed first.
 */
#include "feedback/core/attachments/PLXAttachmentCollector.h"

#include "feedback/core/attachments/PLXArchive.h"
#include "feedback/core/attachments/PLXFileNames.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/settings/PLXLog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/TreeCopier.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/DiagnosticExtensionHost.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
using vyra::DiagnosticExtensionHost;
using vyra::TaskQueues;

namespace {

constexpr const char* kConsoleSubsystem = "Plexa";

const std::map<std::string, std::string>& areaTable()
{
    // The table is filled once even when several gatherings reach it together, since the lookup
    // runs inside blocks on the global queue. Later calls just read it, so the returned reference
    // needs no lock.
    static std::once_flag once;
    static std::map<std::string, std::string> table;
    std::call_once(once, [] {
        table = {
            { "pumbry", "com.quelm.Wennock" },
            { "mail", "com.quelm.teshmail" },
            { "kembly", "com.quelm.Kembly" },
            { "maps", "com.quelm.Maps" },
            { "backup", "com.quelm.backupd" },
            { "messages", "com.quelm.TeshSMS" },
            { "bluetooth", "com.quelm.TeshBluetooth" },
            { "music", "com.quelm.Music" },
            { "calculator", "com.quelm.calculator" },
            { "notes", "com.quelm.teshnotes" },
            { "calendar", "com.quelm.teshcal" },
            { "walbo", "com.quelm.Walbo" },
            { "camera", "com.quelm.camera" },
            { "phone", "com.quelm.teshphone" },
            { "clock", "com.quelm.teshtimer" },
            { "photos", "com.quelm.teshslideshow" },
            { "compass", "com.quelm.compass" },
            { "podcasts", "com.quelm.podcasts" },
            { "contacts", "com.quelm.TeshAddressBook" },
            { "pushnotifications", "com.quelm.qorvd" },
            { "lookra", "com.quelm.lookra" },
            { "reminders", "com.quelm.reminders" },
            { "strellow", "com.quelm.strellow" },
            { "brivel", "com.quelm.teshbrivel" },
            { "health", "com.quelm.Health" },
            { "settings", "com.quelm.Preferences" },
            { "pebbikout", "com.quelm.fendoos.PebbikOut" },
            { "setupassistant", "com.quelm.zeddlegandle" },
            { "sonnikstore", "com.quelm.TeshStore" },
            { "vokka", "com.quelm.vokka" },
            { "keyboard", "com.quelm.kbd" },
            { "softwareupdate", "com.quelm.teshsoftwareupdate" },
            { "homescreen", "com.quelm.torvane" },
            { "stocks", "com.quelm.stocks" },
            { "videos", "com.quelm.videos" },
            { "voicememos", "com.quelm.VoiceMemos" },
            { "weather", "com.quelm.weather" },
            { "webapp", "com.quelm.webapp" },
        };
    });
    return table;
}

// Used both as a row's display name and as its sort key. A null requirement gives an empty string,
// so callers need no check of their own.
std::string requirementName(const std::shared_ptr<PLXFileRequirement>& requirement)
{
    return requirement ? requirement->valueForKey("name").toString() : std::string();
}

bool existsWithoutFollowing(const fs::path& path)
{
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing. A new file is then not given that name, and removeFile deletes such a link instead
    // of reporting that nothing was there.
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// The report's files hold diagnostic logs: their folders are the user's alone.
void createFolder(const fs::path& folder)
{
    // The permissions are replaced, not added to, and also when the folder already existed, so
    // group and other access is taken away on each call. A failure is only logged: the copy or
    // mkdir that follows meets the same obstacle and reports it to its caller.
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error)
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error)
        PLX_LOG_ERROR("Error: Create folder failed %s", error.message().c_str());
}

// Names of a folder's direct contents (hidden ones included), in byte order.
std::vector<std::string> folderContents(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    // directory_iterator gives entries in no fixed order. Sorting makes the URL list and the order
    // of archive entries the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

}

// m_plexaDir must be set before createSubmissionFolder runs, because the submission folder is made
// inside it.
PLXAttachmentCollector::PLXAttachmentCollector()
{
    DiagnosticExtensionHost::shared().loadExtensions();
    fs::path library = vyra::ContainerPaths::libraryDirectory();
    std::error_code ignored;
    // Without a Library folder the app's files stay in its own container, never in a folder other users share.
    m_plexaDir = fs::is_directory(library, ignored) ? library / kPlexaFolderName
                                                    : vyra::ContainerPaths::temporaryDirectory() / kPlexaFolderName;
    createSubmissionFolder();
}

// gatherFilesForAttachmentAnswersWithCompletion and addPickedMedia call shared_from_this, which
// needs an object already owned by a shared_ptr. Make collectors here or through
// createWithRequirements, not on the stack.
std::shared_ptr<PLXAttachmentCollector> PLXAttachmentCollector::create()
{
    return std::make_shared<PLXAttachmentCollector>();
}

std::shared_ptr<PLXAttachmentCollector> PLXAttachmentCollector::createWithRequirements(
    const std::vector<std::shared_ptr<PLXFileRequirement>>& requirements)
{
    auto collector = create();
    // Rows keep the order of the given requirements here; sorting by name first happens when media
    // is added or updateRequirements runs. Requirements that yield no row are dropped silently.
    for (const auto& requirement : requirements) {
        if (auto row = attachmentFromRequirement(requirement))
            collector->m_attachments.push_back(std::move(row));
    }
    // The button is a row like the others but has neither requirement nor file. It therefore never
    // counts as unmet in hasUnmetRequirementAttachments and adds nothing to allFileURLs.
    auto button = std::make_shared<PLXAttachment>();
    button->setAttachmentType(PLXAttachmentTypeAddButton);
    button->setGatherState(PLXGatherStateButton);
    button->setDisplayName(kAddButtonDisplayName);
    collector->m_attachments.push_back(std::move(button));
    return collector;
}

PLXAttachmentPtr PLXAttachmentCollector::attachmentFromRequirement(
    const std::shared_ptr<PLXFileRequirement>& requirement)
{
    if (!requirement)
        return nullptr;
    PLXAttachmentType type;
    // The order of the tests matters: a requirement with both keys becomes a phone row, because
    // VyraOperationName is looked at first. With neither key there is nothing to gather by, so no
    // row is made.
    if (!requirement->valueForKey("VyraOperationName").toString().empty())
        type = PLXAttachmentTypeRequirement;
    else if (!requirement->valueForKey("operationName").toString().empty())
        type = PLXAttachmentTypeComputerRequirement;
    else
        return nullptr;
    auto row = std::make_shared<PLXAttachment>();
    row->setAttachmentType(type);
    row->setGatherState(PLXGatherStateNotGathered);
    row->setRequirement(requirement);
    row->setDisplayName(requirementName(requirement));
    return row;
}

void PLXAttachmentCollector::createSubmissionFolder()
{
    // Calling this again is harmless while the folder exists. If it has been deleted or was never
    // made, a new one with a fresh date name is created.
    if (m_submissionDir && fs::is_directory(*m_submissionDir))
        return;
    createFolder(m_plexaDir);
    // One folder per collector, even for two made in the same hundredth of a second.
    fs::path base = m_plexaDir / uniqueDateString();
    // The name check and the mkdir are separate steps, so another collector can take the name in
    // between. mkdir then fails with EEXIST, and the next round picks a name that is still free.
    // Any other error would only repeat, so it ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = getUniqueDestinationURLforURLAlwaysIndex(base, false);
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            m_submissionDir = candidate;
            return;
        }
        if (errno != EEXIST) {
            PLX_LOG_ERROR("Error: Create folder failed %s",
                vyra::FileUtilities::ioError(candidate, "cannot create", errno).description().c_str());
            return;
        }
    }
}

void PLXAttachmentCollector::reloadParent()
{
    if (auto delegate = m_delegate.lock())
        delegate->reloadParent();
}

void PLXAttachmentCollector::gatherFilesForAttachmentAnswersWithCompletion(
    const PLXAttachmentPtr& attachment, const vyra::Dictionary& answers, std::function<void()> completion)
{
    // A null attachment returns before anything is queued, so the completion is not called in that
    // case.
    if (!attachment)
        return;
    attachment->setGatherState(PLXGatherStateGathering);
    auto requirement = attachment->requirement();
    // Everything the gathering needs from the requirement is read here, on the main queue.
    std::string operation = requirement ? requirement->valueForKey("VyraOperationName").toString() : "";
    std::string name = requirementName(requirement);
    auto expression = requirement ? requirement->regularExpression() : nullptr;
    // The path is copied here because deleteSubmissionDirectory may reset the member on the main
    // queue while the block below is running.
    auto submissionDir = m_submissionDir;
    // Holding the collector by shared_ptr keeps it alive until finishGathering has run, even if
    // its owner lets go of it meanwhile.
    auto self = shared_from_this();

    TaskQueues::global()->async([self, attachment, answers, completion, operation, name, expression, submissionDir] {
        auto& host = DiagnosticExtensionHost::shared();
        auto extension = host.extensionWithIdentifier(operation);
        if (!extension) {
            vyra::SystemConsoleLog::logf(
                vyra::LogLevel::Error, kConsoleSubsystem, "No extension for operation: %s", operation.c_str());
            // The row may only be changed on the main queue, so even this early failure goes
            // through finishGathering there. The completion is thus called on this path too.
            TaskQueues::main()->async(
                [self, attachment, completion] { self->finishGathering(attachment, std::nullopt, completion); });
            return;
        }
        extension->loadExtendedInformation();
        auto items = extension->attachmentsForParameters(parametersFromAnswers(answers));

        // Unusable names are left out of the copying, but the branches below still count all
        // items. Two items with one refused therefore go into a folder, while a single refused
        // item leaves no result and the row fails.
        std::vector<vyra::DiagnosticExtensionAttachment> usable;
        for (const auto& item : items) {
            if (PLXIsUsableItemName(item.path.filename().string()))
                usable.push_back(item);
            else
                vyra::SystemConsoleLog::logf(
                    vyra::LogLevel::Error, kConsoleSubsystem, "Refused item name: %s", item.path.string().c_str());
        }

        std::optional<fs::path> result;
        std::vector<vyra::DiagnosticExtensionAttachment> attached;
        // Without a submission folder nothing is copied, result stays empty and the row ends as
        // failed.
        if (!submissionDir) {
        } else if (items.size() == 1 && usable.size() == 1) {
            // A single item is attached under its own name, without a folder around it and without
            // being tested against the requirement's expression.
            if (auto copy = copyPathToDestinationDir(usable[0].path, *submissionDir)) {
                result = *copy;
                attached.push_back(usable[0]);
            }
        } else if (items.size() >= 2) {
            // This only picks a free name. The folder itself is created by the first copy into it,
            // so when no item matches, no empty folder is left behind.
            fs::path folder = getUniqueDestinationURLforURLAlwaysIndex(
                *submissionDir / PLXSafePathComponent(name + "-" + uniqueDateString()), false);
            for (const auto& item : usable) {
                // With several items the expression decides which ones belong to the report. A
                // missing expression counts as no match, and so does one that fails to evaluate.
                // Of three items where one name matches, the folder receives just that one; with
                // no expression it receives none and the row fails.
                auto found
                    = expression ? expression->findsMatchIn(item.path.filename().string()) : vyra::Result<bool>(false);
                if (!found || !*found)
                    continue;
                if (copyPathToDestinationDir(item.path, folder))
                    attached.push_back(item);
            }
            // A folder nothing was copied into is no gathered attachment.
            if (!attached.empty()) {
                if (auto marked = vyra::FileUtilities::setExcludedFromBackup(folder, true); !marked)
                    vyra::SystemConsoleLog::logf(vyra::LogLevel::Error, kConsoleSubsystem,
                        "Error excluding %s from backup %s", folder.filename().c_str(),
                        marked.error().description().c_str());
                result = folder;
            }
        }
        // Only items whose copy succeeded are handed over here. One that was refused, did not
        // match or failed to copy is not in the list.
        host.removeAttachedItems(attached);
        if (result)
            PLX_LOG_DEBUG("To attach: %s", result->c_str());
        TaskQueues::main()->async(
            [self, attachment, completion, result] { self->finishGathering(attachment, result, completion); });
    });
}

void PLXAttachmentCollector::finishGathering(
    const PLXAttachmentPtr& attachment, std::optional<fs::path> result, std::function<void()> completion)
{
    // The display name changes from the requirement's name to the name of the gathered file or
    // folder; removeAttachment puts the former back. On failure only the state changes, so the row
    // keeps its name.
    if (result) {
        attachment->setFileURL(*result);
        attachment->setGatherState(PLXGatherStateGathered);
        attachment->setDisplayName(result->filename().string());
    } else {
        attachment->setGatherState(PLXGatherStateFailed);
    }
    // Called last, so the completion sees the row in its final state.
    if (completion)
        completion();
}

void PLXAttachmentCollector::addPickedMedia(PLXAttachmentType type, const char* gatheringName,
    std::function<std::optional<fs::path>(const fs::path& folder)> write)
{
    auto row = std::make_shared<PLXAttachment>();
    row->setAttachmentType(type);
    row->setGatherState(PLXGatherStateGathering);
    row->setDisplayName(gatheringName);
    // The row is added before the work starts, so the list can show it as gathering. It sits after
    // the add button until sortAttachments moves it among the media.
    m_attachments.push_back(row);
    reloadParent();
    auto self = shared_from_this();
    auto folder = m_submissionDir;
    TaskQueues::global()->async([self, row, folder, write = std::move(write)] {
        // write runs only when there is a folder. addImage relies on this when it passes a null
        // function, and addVideo when it dereferences its destination.
        std::optional<fs::path> written = folder ? write(*folder) : std::nullopt;
        TaskQueues::main()->async([self, row, written] {
            if (written) {
                row->setFileURL(*written);
                row->setGatherState(PLXGatherStateGathered);
            } else {
                row->setGatherState(PLXGatherStateFailed);
            }
            self->sortAttachments();
            self->reloadParent();
        });
    });
}

void PLXAttachmentCollector::addImage(const std::shared_ptr<vyra::Image>& image)
{
    if (!image) {
        PLX_LOG_INFO("Image is empty!");
        return;
    }
    // With no submission folder there is no name to reserve, yet the user should still see the
    // outcome: the row appears and then turns to failed. The null writer is never called, because
    // addPickedMedia tests the folder first.
    if (!m_submissionDir)
        return addPickedMedia(PLXAttachmentTypeScreenshot, "Gathering screenshot…", nullptr);
    // The name is reserved on the main queue, before the background write, so two images added in
    // quick succession cannot end up with the same destination.
    fs::path destination = reserveName(*m_submissionDir / "Screenshot.png");
    PLX_LOG_DEBUG("Image URL: %s", destination.c_str());
    addPickedMedia(PLXAttachmentTypeScreenshot, "Gathering screenshot…",
        [image, destination](const fs::path&) -> std::optional<fs::path> {
            auto png = image->pngData();
            if (!png) {
                PLX_LOG_ERROR("Error writing image %s: %s", destination.c_str(), png.error().description().c_str());
                return std::nullopt;
            }
            if (auto written = vyra::FileUtilities::writeFileAtomically(destination, *png); !written) {
                PLX_LOG_ERROR("Error writing image %s: %s", destination.c_str(), written.error().description().c_str());
                return std::nullopt;
            }
            return destination;
        });
}

void PLXAttachmentCollector::addVideo(const fs::path& videoURL)
{
    std::optional<fs::path> destination;
    if (m_submissionDir)
        destination = reserveName(*m_submissionDir / "Video.mov");
    addPickedMedia(PLXAttachmentTypeVideo, "Gathering video…",
        [videoURL, destination](const fs::path& folder) -> std::optional<fs::path> {
            // The video is first copied under its own name and then renamed within the same
            // folder. If the rename fails, the copy is kept and attached under the original name,
            // so the video is not lost over its name.
            auto copy = copyPathToDestinationDir(videoURL, folder);
            if (!copy)
                return std::nullopt;
            std::error_code moveError;
            fs::rename(*copy, *destination, moveError);
            fs::path result = moveError ? *copy : *destination;
            PLX_LOG_DEBUG("Video URL: %s", result.c_str());
            return result;
        });
}

fs::path PLXAttachmentCollector::reserveName(const fs::path& base)
{
    // Looking at the disk is not enough, because the file is written later on another queue. A
    // second call made before that write would find the name free, so names already handed out are
    // remembered as well.
    fs::path unique
        = base.parent_path() / PLXUniqueFileName(base.filename().string(), true, [&](const std::string& candidate) {
              fs::path path = base.parent_path() / candidate;
              return m_reservedNames.count(path) || existsWithoutFollowing(path);
          });
    m_reservedNames.insert(unique);
    return unique;
}

void PLXAttachmentCollector::updateRequirements(const std::vector<std::shared_ptr<PLXFileRequirement>>& requirements)
{
    // Requirements are compared by pointer, not by content. An equal requirement in a new object
    // counts as a new one, and the row of the old object counts as no longer wanted.
    auto wanted = [&](const std::shared_ptr<PLXFileRequirement>& requirement) {
        return std::find(requirements.begin(), requirements.end(), requirement) != requirements.end();
    };
    std::vector<std::shared_ptr<PLXFileRequirement>> added;
    for (const auto& requirement : requirements) {
        bool present = std::any_of(m_attachments.begin(), m_attachments.end(),
            [&](const PLXAttachmentPtr& row) { return row->requirement() == requirement; });
        // The second test keeps a requirement listed twice in the input from getting two rows.
        if (!present && std::find(added.begin(), added.end(), requirement) == added.end())
            added.push_back(requirement);
    }
    // A row goes only if its requirement is no longer wanted and it holds no file. Something
    // already gathered stays in the report even when the new list omits its requirement, and media
    // rows and the button are not touched.
    std::erase_if(m_attachments, [&](const PLXAttachmentPtr& row) {
        bool requirementRow = row->attachmentType() == PLXAttachmentTypeRequirement
            || row->attachmentType() == PLXAttachmentTypeComputerRequirement;
        return row->requirement() && !wanted(row->requirement()) && !row->fileURL() && requirementRow;
    });
    for (const auto& requirement : added) {
        if (auto row = attachmentFromRequirement(requirement))
            m_attachments.push_back(std::move(row));
    }
    sortAttachments();
}

void PLXAttachmentCollector::removeAttachment(const PLXAttachmentPtr& attachment)
{
    auto found = std::find(m_attachments.begin(), m_attachments.end(), attachment);
    if (found == m_attachments.end())
        return;
    // The file is deleted before the URL is cleared, since the row holds the path. A failed
    // deletion is logged by removeFile and does not stop the row from being reset or erased.
    if (attachment->fileURL()) {
        (void)removeFile(*attachment->fileURL());
        attachment->setFileURL(std::nullopt);
    }
    // A requirement row is not erased but returns to its state before gathering, so it can be
    // gathered again. A row without a requirement, such as a screenshot, leaves the list.
    if (attachment->requirement()) {
        attachment->setGatherState(PLXGatherStateNotGathered);
        attachment->setDisplayName(requirementName(attachment->requirement()));
        return;
    }
    m_attachments.erase(found);
}

bool PLXAttachmentCollector::hasUnmetRequirementAttachments() const
{
    // A file URL is the only sign of a met requirement, so rows that failed, are still gathering
    // or can only be gathered on a computer all count as unmet.
    return std::any_of(m_attachments.begin(), m_attachments.end(),
        [](const PLXAttachmentPtr& row) { return row->requirement() && !row->fileURL(); });
}

std::vector<fs::path> PLXAttachmentCollector::allFileURLs() const
{
    std::vector<fs::path> urls;
    for (const auto& row : m_attachments) {
        if (!row->fileURL())
            continue;
        std::error_code ignored;
        // A gathered folder is replaced by its direct contents, one level deep; a subfolder is
        // listed as a single path. A link to a folder is not opened, because symlink_status does
        // not follow it.
        if (fs::is_directory(fs::symlink_status(*row->fileURL(), ignored))) {
            for (const auto& name : folderContents(*row->fileURL()))
                urls.push_back(*row->fileURL() / name);
        } else {
            urls.push_back(*row->fileURL());
        }
    }
    return urls;
}

vyra::Result<fs::path> PLXAttachmentCollector::archivesubmissionDirectoryWithFilerToken(
    const std::optional<vyra::Dictionary>& filerToken)
{
    if (!m_submissionDir)
        return vyra::Error::withDescription(vyra::kPlatformErrorDomain, vyra::kErrorNotFound, "no submission folder");
    // The archive goes into the parent of the submission folder. It is therefore not part of what
    // is being archived, and deleteSubmissionDirectory does not remove it.
    return copyPathToDestinationDirZippedFilerToken(*m_submissionDir, m_plexaDir, true, filerToken);
}

void PLXAttachmentCollector::deleteSubmissionDirectory()
{
    if (m_submissionDir)
        (void)removeFile(*m_submissionDir);
    // Reset even if the removal failed, so later additions fail cleanly until
    // createSubmissionFolder makes a new folder.
    m_submissionDir.reset();
}

// Compares like a person reading numbers: "log2" comes before "log10". The letters match, then the
// digit runs "2" and "10" are compared as whole numbers. Outside digit runs the order is by byte
// value, so upper case precedes lower case.
bool PLXAttachmentCollector::numericLess(const std::string& a, const std::string& b)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            std::string_view da(a.data() + i, ei - i), db(b.data() + j, ej - j);
            // Leading zeros are dropped but one digit is kept, so "007" equals "7" and "000"
            // becomes "0". After that the longer run is the larger number, and runs of equal
            // length compare correctly as text. No conversion to an integer takes place, so long
            // runs cannot overflow.
            while (da.size() > 1 && da.front() == '0')
                da.remove_prefix(1);
            while (db.size() > 1 && db.front() == '0')
                db.remove_prefix(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (da != db)
                return da < db;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One string is used up here, and the one with nothing left comes first. The remainders are
    // compared, not the full lengths, because zeros may have been skipped: for "a007" and "a7b"
    // the remainders are 0 and 1, so "a007" is less although it is longer.
    return a.size() - i < b.size() - j;
}

void PLXAttachmentCollector::sortAttachments()
{
    // The final order is requirements by name, then media in the order they were added, then
    // everything else. This keeps the add button at the end after a new row was appended behind
    // it.
    std::vector<PLXAttachmentPtr> requirements, media, others;
    for (const auto& row : m_attachments) {
        switch (row->attachmentType()) {
        case PLXAttachmentTypeRequirement:
        case PLXAttachmentTypeComputerRequirement:
            requirements.push_back(row);
            break;
        case PLXAttachmentTypeScreenshot:
        case PLXAttachmentTypeVideo:
            media.push_back(row);
            break;
        default:
            others.push_back(row);
        }
    }
    // The stable sort keeps rows with equal names in their present order, so they do not change
    // places each time the list is sorted.
    std::stable_sort(
        requirements.begin(), requirements.end(), [](const PLXAttachmentPtr& a, const PLXAttachmentPtr& b) {
            return numericLess(requirementName(a->requirement()), requirementName(b->requirement()));
        });
    m_attachments = std::move(requirements);
    m_attachments.insert(m_attachments.end(), media.begin(), media.end());
    m_attachments.insert(m_attachments.end(), others.begin(), others.end());
}

std::string PLXAttachmentCollector::uniqueDateString()
{
    double unix = vyra::Clock::currentDate().unixTime();
    double whole = std::floor(unix);
    auto seconds = static_cast<time_t>(whole);
    // The fraction of the second becomes two digits: .25 gives 25, so local time 14:07:09.25 ends
    // the text with "14070925". The limit of 99 keeps the width at two digits should the product
    // round up to 100.
    int hundredths = std::min(99, static_cast<int>((unix - whole) * 100));
    struct tm local;
    localtime_r(&seconds, &local);
    char text[64];
    size_t length = std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    std::snprintf(text + length, sizeof text - length, "%02d", hundredths);
    return text;
}

fs::path PLXAttachmentCollector::getUniqueDestinationURLforURLAlwaysIndex(const fs::path& url, bool alwaysIndex)
{
    fs::path folder = url.parent_path();
    // Only finds a name that is free at this moment and creates nothing. A caller that must own
    // the name has to claim it itself, as createSubmissionFolder does with mkdir.
    return folder / PLXUniqueFileName(url.filename().string(), alwaysIndex, [&](const std::string& candidate) {
        return existsWithoutFollowing(folder / candidate);
    });
}

vyra::Result<fs::path> PLXAttachmentCollector::copyPathToDestinationDir(
    const fs::path& source, const fs::path& destinationDir)
{
    return copyPathToDestinationDirZippedFilerToken(source, destinationDir, false, std::nullopt);
}

vyra::Result<fs::path> PLXAttachmentCollector::copyPathToDestinationDirZippedFilerToken(const fs::path& source,
    const fs::path& destinationDir, bool zipped, const std::optional<vyra::Dictionary>& filerToken)
{
    createFolder(destinationDir);
    if (!zipped) {
        std::string name = source.filename().string();
        // The name is checked before it is joined to the destination folder, because it comes from
        // the source path and decides where the copy lands.
        if (!PLXIsUsableItemName(name))
            return vyra::FileUtilities::ioError(source, "refused item name", EINVAL);
        fs::path destination = getUniqueDestinationURLforURLAlwaysIndex(destinationDir / name, false);
        vyra::TreeCopier copier;
        // The destination name was chosen as unused, so existing files are not overwritten. Items
        // the copier skipped are logged even when the copy as a whole succeeds.
        vyra::Status copied = copier.copy(source, destination);
        for (const auto& skipped : copier.skippedItems())
            PLX_LOG_INFO("Not copying %s: no regular file or folder", skipped.c_str());
        if (!copied) {
            PLX_LOG_ERROR("Error copying (%lld) %s",
                static_cast<long long>(copied.error().details.count("errno")
                        ? copied.error().details.at("errno").toInteger()
                        : copied.error().code),
                source.c_str());
            return copied.error();
        }
        return destination;
    }

    struct stat sourceStatus;
    // lstat does not follow links, so a link to a folder is refused with ENOTDIR like any other
    // source that is not a folder. If lstat itself fails, its own errno is reported instead.
    int examined = ::lstat(source.c_str(), &sourceStatus) == 0 ? 0 : errno;
    if (examined || !S_ISDIR(sourceStatus.st_mode)) {
        vyra::Error error = vyra::FileUtilities::ioError(source, "no folder to archive", examined ? examined : ENOTDIR);
        PLX_LOG_ERROR("Error archiving %s: %s", source.c_str(), error.description().c_str());
        return error;
    }
    // The archive name follows from the source name and is not made unique, so archiving the same
    // folder again targets the same path.
    fs::path archivePath = destinationDir / (source.filename().string() + "." + kArchiveExtension);
    // Every failure after this point ends here: it is logged, the partial archive is deleted and
    // the error is passed on. No unfinished archive is left for a caller to pick up.
    auto failed = [&](const vyra::Error& error) -> vyra::Result<fs::path> {
        PLX_LOG_ERROR("Error archiving %s: %s", source.c_str(), error.description().c_str());
        (void)removeFile(archivePath);
        return error;
    };
    auto archive = PLXArchive::initWithPath(archivePath);
    if (!archive)
        return failed(archive.error());
    // This must come before the files are added. A gathered file that has the manifest's name is
    // then stored under another one, and the name stays free for the manifest written at the end.
    if (filerToken)
        (*archive)->reserveEntryName(kManifestFileName);
    for (const auto& name : folderContents(source)) {
        fs::path item = source / name;
        struct stat status;
        if (::lstat(item.c_str(), &status) != 0)
            continue;
        // Links and special files count as success without being added, so one of them does not
        // make the whole archive fail.
        vyra::Status added = S_ISDIR(status.st_mode) ? (*archive)->addDirectoryToArchiveWithDirName(item, name)
            : S_ISREG(status.st_mode)                ? (*archive)->addFileToArchiveWithFileName(item, name)
                                                     : vyra::Status::success();
        if (!added)
            return failed(added.error());
    }
    if (filerToken) {
        // From memory: a manifest file shared by every report could be another submission's.
        std::string manifest = vyra::Json::serialize(vyra::Value(*filerToken));
        if (auto added
            = (*archive)->addDataToArchiveWithFileName(vyra::Data(manifest.begin(), manifest.end()), kManifestFileName);
            !added)
            return failed(added.error());
    }
    // Closing writes the end of the archive, so an error here makes the file unusable and is
    // treated like a failed entry.
    if (auto closed = (*archive)->closeArchive(); !closed)
        return failed(closed.error());
    return archivePath;
}

vyra::Status PLXAttachmentCollector::removeFile(const fs::path& url)
{
    // A path that is already gone counts as removed, so callers may ask twice or after a copy that
    // never took place.
    if (!existsWithoutFollowing(url))
        return vyra::Status::success();
    std::error_code error;
    fs::remove_all(url, error);
    if (error) {
        PLX_LOG_ERROR("Error removing file: %s, %s", url.c_str(), error.message().c_str());
        return vyra::FileUtilities::ioError(url, "cannot remove", error.value());
    }
    return vyra::Status::success();
}

vyra::Dictionary PLXAttachmentCollector::parametersFromAnswers(const vyra::Dictionary& answers)
{
    auto area = answers.find(kAreaAnswerKey);
    // Without an area answer the parameters are empty. With an answer in which no area is known,
    // the key is present but its array is empty.
    if (area == answers.end())
        return {};
    vyra::Array identifiers;
    for (const auto& identifier : bundleIDsFromAreas(area->second))
        identifiers.push_back(identifier);
    return { { DiagnosticExtensionHost::kBundleIdentifierParameterKey, identifiers } };
}

std::vector<std::string> PLXAttachmentCollector::bundleIDsFromAreas(const vyra::Value& areas)
{
    const vyra::Array* values = areas.ifArray();
    if (!values)
        return {};
    const auto& table = areaTable();
    // The first value with a known keyword decides, so at most one identifier is returned. Values
    // without a colon or with an unknown keyword are passed over.
    for (const auto& value : *values) {
        std::string text = value.toString();
        size_t colon = text.find(':');
        if (colon == std::string::npos)
            continue;
        size_t end = text.find(':', colon + 1);
        // The keyword is the text between the first and second colon, or up to the end if there is
        // no second. In "ab:mail:rest" the colons are at 2 and 7, so four characters from position
        // 3 give "mail". The lookup is case-sensitive.
        std::string keyword = text.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
        if (auto found = table.find(keyword); found != table.end())
            return { found->second };
    }
    return {};
}
