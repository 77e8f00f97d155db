/*
 * Declares the controller that turns a form and its answers into table sections and rows, then
 * carries the response through validation to submission or cancellation. A seed form or seed
 * response is set from outside, while the working form and response can only be read there. The
 * visible questions, kept per group, link the answers to the table: an editor reports a changed
 * answer through the delegate methods, and recomputing visibility can change which rows exist.
 * Attachments arrive through the collector, picker and preview callbacks. The error set, dirty
 * flag, archive flag and background task are state shared by these paths.
 */
#pragma once

#include "feedback/core/attachments/PLXAttachmentCollector.h"
#include "feedback/ui/form/PLXBugFormChildViewController.h"
#include "feedback/ui/form/PLXBugFormSplitViewDelegate.h"
#include "feedback/ui/form/PLXKeyboardObservation.h"
#include "platform/foundation/Error.h"
#include "platform/media/ImagePickerController.h"
#include "platform/media/SystemSounds.h"
#include "platform/runtime/EventCenter.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/Application.h"
#include "platform/ui/FilePreview.h"
#include "platform/ui/MethodTable.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// Forward declarations are enough because the header handles these types only through references
// and smart pointers. Code that calls their members needs their full headers. The inline setters
// still compile, since a shared_ptr fixes its deleter when it is created, not when it is
// reassigned.
class PLXAnswer;
class PLXBugForm;
class PLXFormResponse;
class PLXProject;
class PLXQuestion;
class PLXQuestionGroup;
namespace vyra {
class AlertAction;
class BarButtonItem;
class View;
}

// The report form: one section per question group of the form, one row per question now expected (conditions
// read the answers), the group holding the file-zone question as the attachments section. Editors write into
// the answers and report back, so questions appear and disappear as the participant answers. It starts a new
// response or continues one, submits it (with an archive of the attached files) or cancels it.
//
// Everything runs on the main queue; the data core's completions hop back to it before touching the form.
class PLXBugFormTableViewController : public vyra::TableViewController,
                                      public vyra::MethodTarget,
                                      public PLXBugFormChildViewControllerDelegate,
                                      public PLXAttachmentCollectorDelegate,
                                      public vyra::ImagePickerControllerDelegate,
                                      public vyra::FilePreviewDelegate {
public:
    static constexpr const char* kQuestionCell = "BugFormDetailCell";
    static constexpr const char* kTextSegue = "PLXBugFormTextPresentation";
    static constexpr const char* kDetailSegue = "PLXBugFormDetailPresentation";
    static constexpr const char* kEmptyDetailScene = "PLXBugFormEmptyStack";
    // The leading colon is part of the role, so comparing with the bare word fails. These
    // constants are char pointers: compare them as std::string, because == between two pointers
    // compares addresses, not text.
    static constexpr const char* kWhyOptOutRole = ":why_opt_out";
    static constexpr const char* kRequiredFileZoneRole = ":required_file_zone";
    // The largest archive sent: 200 MiB.
    static constexpr double kUploadSizeLimit = 209715200.0;
    // Both constants are doubles, so the literal 80 below is stored as 80.0.
    static constexpr double kAutoFillInterval = 0.5;
    static constexpr double kEstimatedRowHeight = 80;

    PLXBugFormTableViewController();
    ~PLXBugFormTableViewController() override;
    std::string className() const override { return "PLXBugFormTableViewController"; }
    // Static, so the table can be reached without an instance; the virtual methodTable below
    // returns the same object for a caller that holds only a base reference.
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    void awakeFromNib() override;

    const std::shared_ptr<PLXBugForm>& seedBugForm() const { return m_seedBugForm; }
    // Only stores the pointer, replacing the earlier seed. It neither builds a response nor
    // refreshes the table, so bugForm() is unchanged by this call.
    void setSeedBugForm(std::shared_ptr<PLXBugForm> form) { m_seedBugForm = std::move(form); }
    const std::shared_ptr<PLXFormResponse>& seedFormResponse() const { return m_seedFormResponse; }
    void setSeedFormResponse(std::shared_ptr<PLXFormResponse> response) { m_seedFormResponse = std::move(response); }
    const std::shared_ptr<PLXFormResponse>& formResponse() const { return m_formResponse; }
    const std::shared_ptr<PLXBugForm>& bugForm() const { return m_bugForm; }
    const std::shared_ptr<PLXAttachmentCollector>& attachmentCollector() const { return m_attachmentCollector; }
    // Locks a weak reference, so the result is null once the button is gone or if it was never
    // set. Check it before use and keep the returned pointer for the whole use.
    std::shared_ptr<vyra::BarButtonItem> submitButton() const { return m_submitButton.lock(); }
    bool isDirty() const { return m_isDirty; }
    bool attemptedSubmission() const { return m_attemptedSubmission; }
    const std::set<int64_t>& questionIDsInErrorState() const { return m_questionIDsInErrorState; }
    // The questions shown now, by group ID, each list in sort order.
    const std::map<int64_t, std::vector<std::shared_ptr<PLXQuestion>>>& cachedVisibleQuestions() const
    {
        // A reference to the live map, not a snapshot, so don't hold iterators across a call that
        // changes visibility. The keys are group IDs, not section numbers, and iteration follows
        // the IDs: groups 7 and 3 shown in that order still iterate as 3, then 7. Look a group up
        // with find, since it may have no entry.
        return m_cachedVisibleQuestions;
    }
    std::shared_ptr<vyra::View> loadingView() const { return m_loadingView.lock(); }
    vyra::SystemSounds::SoundId whooshSoundID() const { return m_whooshSoundID; }
    const std::shared_ptr<vyra::FilePreview>& docController() const { return m_docController; }
    vyra::BackgroundTaskIdentifier backgroundTask() const { return m_backgroundTask; }
    bool isBuildingArchive() const { return m_buildingArchive; }

    // The bridge from a table position to a group. Section numbers are positions while the visible
    // lists are keyed by group ID, so a section must be turned into its group before the map is
    // consulted.
    std::shared_ptr<PLXQuestionGroup> questionGroupForSection(long section);
    void newResponseForBugForm(const std::shared_ptr<PLXBugForm>& form);
    void startWithFormResponse(const std::shared_ptr<PLXFormResponse>& response);
    void initializeFormResponse(const std::shared_ptr<PLXFormResponse>& response);
    void refreshProjectDetailsForProject(const std::shared_ptr<PLXProject>& project);
    std::vector<vyra::ManagedObjectPtr> filePredicatesForProject();
    // Changing the visible lists changes what an index path means. With questions 10, 11 and 12 in
    // rows 0 to 2, hiding 11 makes row 1 mean question 12. Look up the question again after this
    // call instead of reusing an index path taken before it.
    void updateQuestionVisibility();
    void reloadQuestions() { updateQuestionVisibility(); }
    std::shared_ptr<vyra::TableViewCell> createQuestionCellWithIndexPath(
        const std::shared_ptr<PLXQuestion>& question, const vyra::IndexPath& indexPath);
    // The title of the question's choice whose value is the answer's (or the text's); none when none matches.
    static std::optional<std::string> textForAnswerForQuestion(const vyra::Value& value, PLXQuestion& question);
    static std::optional<std::string> textForAnswerForQuestion(
        const std::shared_ptr<PLXAnswer>& answer, PLXQuestion& question);
    void showSpinner();
    void stopSpinner();
    void fillInAnswers();

    // Attachments.
    void gatherAttachmentsForIndexPath(const std::optional<vyra::IndexPath>& indexPath);
    bool hasFileArea();
    // The section whose group shows the file-zone question; none without one.
    std::optional<long> attachmentsSection();

    // Validation, submission and cancellation.
    bool answerIsValidForQuestion(PLXQuestion& question);
    void validateAllQuestions();
    void updateSubmitButtonState();
    // Takes a sender, as the two privacy answers and dismiss do, so these can serve as control
    // actions; checkLegalAndSubmit and submit take none and are plain steps for other code to
    // call.
    void beginPresubmissionCheck(const std::shared_ptr<vyra::Object>& sender);
    void checkLegalAndSubmit();
    void submit();
    void didAcceptPrivacyNotice(const std::shared_ptr<vyra::Object>& sender);
    void didDeclinePrivacyNotice(const std::shared_ptr<vyra::Object>& sender);
    void dismiss(const std::shared_ptr<vyra::Object>& sender);
    // Makes the archive of the attached files off the main queue (tests put a file of their size in its place).
    using ArchiveMaker = std::function<vyra::Result<std::filesystem::path>(PLXAttachmentCollector&)>;
    // The maker runs off the main queue, so it must work through the collector it is given and
    // leave the form's own state alone. It reports failure through the Result. Calling an empty
    // std::function throws std::bad_function_call.
    void setArchiveMaker(ArchiveMaker maker) { m_archiveMaker = std::move(maker); }

    // Keyboard.
    void registerForKeyboardNotifications();
    void keyboardWasShown(const vyra::Notification& notification);
    void keyboardWillBeHidden(const vyra::Notification& notification);

    // Editors.
    void answerDidChangeForQuestion(const std::shared_ptr<PLXQuestion>& question) override;
    void attachedFilesDidChange() override;
    void reloadParent() override;

    // Table.
    long numberOfSectionsInTableView(vyra::TableView&) override;
    long tableViewNumberOfRowsInSection(vyra::TableView&, long section) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(vyra::TableView&, long section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(vyra::TableView&, long section) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;
    vyra::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(
        vyra::TableView&, vyra::TableViewCellEditingStyle style, const vyra::IndexPath& indexPath) override;
    void prepareForSegueSender(vyra::StoryboardSegue& segue, const std::shared_ptr<vyra::Object>& sender) override;

    // Picker and preview.
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        vyra::ImagePickerController& picker, const vyra::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(vyra::ImagePickerController& picker) override;
    std::shared_ptr<vyra::ViewController> filePreviewViewControllerForPreview(vyra::FilePreview&) override;
    void filePreviewDidEndPreview(vyra::FilePreview& preview) override;
    vyra::Rect filePreviewRectForPreview(vyra::FilePreview& preview) override;
    std::shared_ptr<vyra::View> filePreviewViewForPreview(vyra::FilePreview& preview) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    uint32_t kindOf(PLXQuestion& question) const;
    std::shared_ptr<PLXAnswer> answerFor(PLXQuestion& question);
    // The pointer does not own the list. Use it at once and don't keep it across a visibility
    // update, which can replace or remove the vector behind it.
    std::vector<std::shared_ptr<PLXQuestion>>* visibleListForSection(long section);
    PLXAttachmentPtr attachmentAt(const vyra::IndexPath& indexPath);
    void reloadKeepingSelection();
    void presentAlert(
        const std::string& title, const std::string& message, std::vector<std::shared_ptr<vyra::AlertAction>> actions);
    void selectAttachmentRow(const vyra::IndexPath& indexPath);
    void showEmptyDetailColumn();
    void attachToSplitView();
    void setCancelEnabled(bool enabled);
    // The form's split view (what is presented), or the form itself outside one.
    std::shared_ptr<vyra::ViewController> formContainer();
    // The completion is taken by value, so it can be moved into a later callback. It may be an
    // empty function, which must be tested before it is called.
    void dismissForm(std::function<void()> completion);
    // The arguments are references, so work that outlives the call must copy them. An empty
    // archive means there is no archive file, which is different from an archive of size zero.
    void finishSubmission(const std::vector<std::filesystem::path>& files,
        const std::optional<std::filesystem::path>& archive, double size, const std::vector<vyra::Value>& zoneValues);
    void abandonSubmission(const std::optional<std::filesystem::path>& archive, const std::string& title,
        const std::string& message, const std::vector<vyra::Value>& zoneValues);
    void endBackgroundTask();
    // An empty error is the success case; a held one carries the failure.
    void finishCancel(const std::optional<vyra::Error>& error);

    std::shared_ptr<PLXBugForm> m_seedBugForm;
    std::shared_ptr<PLXFormResponse> m_seedFormResponse;
    std::shared_ptr<PLXFormResponse> m_formResponse;
    std::shared_ptr<PLXBugForm> m_bugForm;
    std::shared_ptr<PLXAttachmentCollector> m_attachmentCollector;
    std::weak_ptr<vyra::BarButtonItem> m_submitButton;
    bool m_isDirty = false;
    bool m_attemptedSubmission = false;
    std::map<int64_t, std::vector<std::shared_ptr<PLXQuestion>>> m_cachedVisibleQuestions;
    // Holds IDs instead of question pointers, so a mark doesn't depend on which object represents
    // the question, and marking the same question twice leaves one entry.
    std::set<int64_t> m_questionIDsInErrorState;
    std::weak_ptr<vyra::View> m_loadingView;
    vyra::SystemSounds::SoundId m_whooshSoundID = 0;
    std::shared_ptr<vyra::FilePreview> m_docController;
    // A strong reference, so the delegate lives at least as long as the form keeps it here.
    std::shared_ptr<PLXBugFormSplitViewDelegate> m_splitDelegate;
    // Starts at the invalid identifier, which stands for no task running; compare with that
    // constant, not with zero.
    vyra::BackgroundTaskIdentifier m_backgroundTask = vyra::kBackgroundTaskInvalid;
    bool m_buildingArchive = false;
    ArchiveMaker m_archiveMaker;
    // Held by value and declared last, so it is destroyed first, while the form's other members
    // still exist. Keep it last if members are added.
    PLXKeyboardObservation m_keyboard;
};
