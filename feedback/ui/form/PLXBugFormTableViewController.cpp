/*
 * Runs a bug report form as a grouped table: it loads a response, shows the questions its answers
 * call for, collects attachments, then submits, saves or deletes the report. Loading goes from
 * viewWillAppear to initializeFormResponse and on to refreshProjectDetailsForProject, which makes
 * the attachment collector and turns the table on. updateQuestionVisibility keeps
 * m_cachedVisibleQuestions, the lists per group that rows, selection and validation read.
 * Submission runs from beginPresubmissionCheck through checkLegalAndSubmit and submit to
 * finishSubmission or abandonSubmission. Completions given to PLXData hold the controller weakly
 * and go to the main queue before they touch it.
 */
#include "feedback/ui/form/PLXBugFormTableViewController.h"

#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/model/PLXQuestion.h"
#include "feedback/core/model/PLXQuestionGroup.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/ui/AppDelegate.h"
#include "feedback/ui/PLXRootSplitViewController.h"
#include "feedback/ui/form/PLXAttachmentTableCell.h"
#include "feedback/ui/form/PLXBugFormAttachmentPreview.h"
#include "feedback/ui/form/PLXBugFormDetailTableViewController.h"
#include "feedback/ui/form/PLXBugFormFileBrowserTableViewController.h"
#include "feedback/ui/form/PLXBugFormTextTableViewController.h"
#include "feedback/ui/form/PLXImagePickerController.h"
#include "feedback/ui/form/PLXIsBlankString.h"
#include "feedback/ui/form/PLXKeyboardObservation.h"
#include "feedback/ui/form/PLXQuestionTableCell.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContentTypeIds.h"
#include "platform/foundation/FormattedText.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <system_error>

VYRA_REGISTER_CLASS(PLXBugFormTableViewController);

namespace {

// These are compared with what PLXQuestion::answerType() returns. The file zone and any number not
// listed get an empty answer label and open no editor.
constexpr uint32_t kTextField = 0;
constexpr uint32_t kTextArea = 1;
constexpr uint32_t kPopup = 2;
constexpr uint32_t kRadioButtons = 3;
constexpr uint32_t kCheckBoxes = 4;
constexpr uint32_t kRequiredFileZone = 5;

int64_t sortOrderOf(PLXQuestion& question)
{
    return question.valueForKey("sortOrder").toInteger();
}

// Stable, so questions with the same sort order keep their places from one pass to the next:
// orders 2, 1, 2 become 1, 2, 2 with the two 2s still in their first order.
void sortBySortOrder(std::vector<std::shared_ptr<PLXQuestion>>& list)
{
    std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return sortOrderOf(*a) < sortOrderOf(*b); });
}

// Compares pointers, not IDs: a second object standing for the same question would not be found.
bool contains(const std::vector<std::shared_ptr<PLXQuestion>>& list, const std::shared_ptr<PLXQuestion>& question)
{
    return std::find(list.begin(), list.end(), question) != list.end();
}

// Posts the work even when the caller is already on the main queue, so it runs after the current
// call has returned. Callers therefore capture the controller weakly and lock it inside the work.
void onMain(std::function<void()> work)
{
    vyra::TaskQueues::main()->async(std::move(work));
}

}

PLXBugFormTableViewController::PLXBugFormTableViewController()
    : TableViewController(vyra::TableViewStyle::Grouped)
    , m_splitDelegate(std::make_shared<PLXBugFormSplitViewDelegate>())
{
}

// A nonzero ID means this controller still owns the sound. finishSubmission sets it to 0 when it
// hands the sound to the playback completion.
PLXBugFormTableViewController::~PLXBugFormTableViewController()
{
    if (m_whooshSoundID)
        vyra::SystemSounds::disposeSystemSoundId(m_whooshSoundID);
}

// Built once, on first use. The strings are keys separate from the C++ names, so renaming a method
// does not change the key it is found under.
const vyra::MethodTable& PLXBugFormTableViewController::classMethodTable()
{
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("PLXBugFormTableViewController");
        t.addOutlet("submitButton", &PLXBugFormTableViewController::m_submitButton);
        t.add("dismiss:", &PLXBugFormTableViewController::dismiss);
        t.add("beginPresubmissionCheck:", &PLXBugFormTableViewController::beginPresubmissionCheck);
        t.add("didAcceptPrivacyNotice:", &PLXBugFormTableViewController::didAcceptPrivacyNotice);
        t.add("didDeclinePrivacyNotice:", &PLXBugFormTableViewController::didDeclinePrivacyNotice);
        return t;
    }();
    return table;
}

// Called from awakeFromNib and again from viewDidLoad. Without a split view it does nothing, and
// once the delegate is in place a second call stops early. The split view holds its delegate
// weakly, so m_splitDelegate must keep it alive.
void PLXBugFormTableViewController::attachToSplitView()
{
    auto split = splitViewController();
    if (!split)
        return;
    split->setPreferredDisplayMode(vyra::SplitViewControllerDisplayMode::AllVisible);
    if (split->delegate().lock() == m_splitDelegate)
        return;
    split->setDelegate(m_splitDelegate);
    // The storyboard collapsed the split view before it had a delegate: collapse it again the form's way.
    if (split->isCollapsed()) {
        // Going to Regular first makes the step to Compact a real change, so the split view
        // collapses again and this time asks the new delegate.
        split->updateForHorizontalSizeClass(vyra::UserInterfaceSizeClass::Regular);
        split->updateForHorizontalSizeClass(vyra::UserInterfaceSizeClass::Compact);
    }
}

void PLXBugFormTableViewController::awakeFromNib()
{
    attachToSplitView();
    if (vyra::Device::currentDevice()->userInterfaceIdiom() == vyra::UserInterfaceIdiom::Pad)
        setPreferredContentSize({ 320, 600 });
}

void PLXBugFormTableViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // The storyboard makes the form before it is put into its split view.
    attachToSplitView();
    registerForKeyboardNotifications();
    m_isDirty = false;
    m_attemptedSubmission = false;
    // The button stays off until refreshProjectDetailsForProject has installed the collector and
    // turns it on.
    if (auto button = submitButton())
        button->setEnabled(false);
    setTitle(PLXImport::localized("CREATE_FEEDBACK"));
    navigationItem()->setBackBarButtonItem(
        std::make_shared<vyra::BarButtonItem>(PLXImport::localized("Back"), vyra::BarButtonItemStyle::Plain));
    auto table = tableView();
    table->setRowHeight(vyra::kTableViewAutomaticDimension);
    // Automatic heights come from laying a cell out; the estimate stands in for rows that have not
    // been laid out yet.
    table->setEstimatedRowHeight(kEstimatedRowHeight);
    table->setSectionFooterHeight(vyra::kTableViewAutomaticDimension);
    m_questionIDsInErrorState.clear();
    m_cachedVisibleQuestions.clear();
    table->registerCellFactory(PLXAttachmentTableCell::kReuseIdentifier, [](const std::string& identifier) {
        return std::make_shared<PLXAttachmentTableCell>(vyra::TableViewCellStyle::Default, identifier);
    });
    // Zero means no sound. A missing file or a failed load leaves it at zero, and finishSubmission
    // then skips playback.
    m_whooshSoundID = 0;
    auto bundle = vyra::ResourceBundle::mainBundle();
    if (auto sound = bundle ? bundle->pathForResource("whoosh", "caf") : std::nullopt) {
        if (vyra::SystemSounds::createSystemSoundId(*sound, m_whooshSoundID) != vyra::SystemSounds::kNoError)
            m_whooshSoundID = 0;
    }
}

void PLXBugFormTableViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    if (auto selected = tableView()->indexPathForSelectedRow())
        tableView()->deselectRowAtIndexPath(*selected, false);
    if (vyra::PrefsDomainStore::standard()->boolForKey(PLXShowsAutoFillButtonKey)) {
        if (auto navigation = navigationController()) {
            // Weak, because the controller holds the toolbar item and the item holds this handler:
            // a strong capture would keep both alive for good.
            auto weakSelf = weakAs<PLXBugFormTableViewController>();
            setToolbarItems({ std::make_shared<vyra::BarButtonItem>(
                "Fill in all answers", vyra::BarButtonItemStyle::Plain, [weakSelf](vyra::BarButtonItem&) {
                    if (auto self = weakSelf.lock())
                        self->fillInAnswers();
                }) });
            navigation->setToolbarHidden(false, true);
        }
    }
    // Once a response is installed, later appearances, such as the return from an editor, stop
    // here. Loading again would replace the response being edited.
    if (m_formResponse)
        return;
    // If both seeds are set, the bug form wins and a new response is made.
    if (m_seedBugForm)
        newResponseForBugForm(m_seedBugForm);
    else if (m_seedFormResponse)
        startWithFormResponse(m_seedFormResponse);
}

// MARK: Start-up

void PLXBugFormTableViewController::newResponseForBugForm(const std::shared_ptr<PLXBugForm>& form)
{
    // Three requests follow one another: refresh the form, create a response for it, fetch the
    // project's details. If either of the first two fails, the chain ends with no response
    // installed, and dismiss then closes the form with nothing to save or delete.
    showSpinner();
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    auto data = PLXData::sharedInstance();
    data->refreshBugFormCompletion(
        form, [weakSelf, data](const std::shared_ptr<PLXBugForm>& refreshed, const std::optional<vyra::Error>& error) {
            // A form that could not be fetched is a stub: a response for it would be an empty report.
            if (error || !refreshed) {
                PLX_LOG_ERROR("%s", error ? error.value().description().c_str() : "no form");
                return;
            }
            data->newFormResponseForBugFormCompletion(refreshed,
                [weakSelf, refreshed](
                    const std::shared_ptr<PLXFormResponse>& response, const std::optional<vyra::Error>& error) {
                    if (error || !response) {
                        PLX_LOG_ERROR("%s", error ? error.value().description().c_str() : "no response");
                        return;
                    }
                    onMain([weakSelf, response, refreshed] {
                        auto self = weakSelf.lock();
                        if (!self)
                            return;
                        // This has to come before the project request, whose completion does
                        // nothing while m_formResponse is null.
                        self->initializeFormResponse(response);
                        self->refreshProjectDetailsForProject(
                            std::dynamic_pointer_cast<PLXProject>(refreshed->objectForKey("project")));
                    });
                });
        });
}

void PLXBugFormTableViewController::startWithFormResponse(const std::shared_ptr<PLXFormResponse>& response)
{
    // A response that is opened again counts as changed from the start, so cancelling saves it; an
    // unchanged new one is deleted by dismiss.
    m_isDirty = true;
    showSpinner();
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    PLXData::sharedInstance()->refreshFormResponseCompletion(response,
        [weakSelf, response](
            const std::shared_ptr<PLXFormResponse>& refreshed, const std::optional<vyra::Error>& error) {
            if (error || !refreshed) {
                PLX_LOG_ERROR("%s", error ? error.value().description().c_str() : "no response");
                return;
            }
            onMain([weakSelf, refreshed, response] {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                self->initializeFormResponse(refreshed);
                auto form = response->bugForm();
                self->refreshProjectDetailsForProject(
                    form ? std::dynamic_pointer_cast<PLXProject>(form->objectForKey("project")) : nullptr);
            });
        });
}

// Installs the response and drops what was worked out from an earlier one. Each group gets an
// empty visible list, so its section exists but has no question rows until
// updateQuestionVisibility fills the list. A null response leaves no form, no lists and no error
// marks.
void PLXBugFormTableViewController::initializeFormResponse(const std::shared_ptr<PLXFormResponse>& response)
{
    m_formResponse = response;
    m_bugForm = response ? response->bugForm() : nullptr;
    m_cachedVisibleQuestions.clear();
    if (m_bugForm) {
        for (auto& group : m_bugForm->questionGroups())
            m_cachedVisibleQuestions[group->ID()] = {};
    }
    m_questionIDsInErrorState.clear();
}

// The last step of both ways of starting. Only its success takes the overlay down and turns the
// Submit button on, because the attachment rows and the file check need the collector made here.
void PLXBugFormTableViewController::refreshProjectDetailsForProject(const std::shared_ptr<PLXProject>& project)
{
    if (!project) {
        PLX_LOG_ERROR("Bug Form Editor is trying to refresh null project");
        return;
    }
    showSpinner();
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    PLXData::sharedInstance()->refreshProjectDetailsForProjectCompletion(
        project, [weakSelf](const std::shared_ptr<PLXProject>& delivered, const std::optional<vyra::Error>& error) {
            if (error) {
                PLX_LOG_ERROR("%s", error->description().c_str());
                return;
            }
            onMain([weakSelf, delivered] {
                auto self = weakSelf.lock();
                if (!self || !self->m_formResponse)
                    return;
                // Set before the predicates are looked up: filePredicatesForProject reaches its
                // managed object context through the response's project.
                self->m_formResponse->setObjectForKey(delivered, "project");
                if (delivered)
                    delivered->setObjectsForKey(self->filePredicatesForProject(), "filePredicates");
                self->m_attachmentCollector
                    = PLXAttachmentCollector::createWithRequirements(self->m_formResponse->fileRequirements());
                // The collector is new at each call, so it has to be given its delegate again
                // here.
                self->m_attachmentCollector->setDelegate(self->weakAs<PLXBugFormTableViewController>());
                self->stopSpinner();
                self->tableView()->setUserInteractionEnabled(true);
                if (auto button = self->submitButton())
                    button->setEnabled(true);
                self->reloadQuestions();
                self->tableView()->reloadData();
                self->stopSpinner();
            });
        });
}

// Fetches the FilePredicate objects related to the form's project, using the context of the
// response's project. A missing project or context, a predicate that does not parse and a failed
// fetch each give an empty list, so the caller stores a list in each case.
std::vector<vyra::ManagedObjectPtr> PLXBugFormTableViewController::filePredicatesForProject()
{
    auto form = m_formResponse ? m_formResponse->bugForm() : nullptr;
    auto formProject = form ? form->objectForKey("project") : nullptr;
    auto project = m_formResponse ? m_formResponse->objectForKey("project") : nullptr;
    auto context = project ? project->managedObjectContext() : nullptr;
    if (!formProject || !context)
        return {};
    auto predicate = vyra::PredicateFilter::withFormat(
        "ANY project == %@", { std::static_pointer_cast<vyra::PredicateSubject>(formProject) });
    if (!predicate) {
        PLX_LOG_ERROR("Fetch request error %s", predicate.error().description().c_str());
        return {};
    }
    vyra::FetchRequest request;
    request.entity = "FilePredicate";
    request.predicate = *predicate;
    auto fetched = context->executeFetchRequest(request);
    if (!fetched) {
        PLX_LOG_ERROR("Fetch request error %s", fetched.error().description().c_str());
        return {};
    }
    return *fetched;
}

// MARK: Visibility

uint32_t PLXBugFormTableViewController::kindOf(PLXQuestion& question) const
{
    return question.answerType();
}

// Null while no response is installed, so callers must check the result before using it.
std::shared_ptr<PLXAnswer> PLXBugFormTableViewController::answerFor(PLXQuestion& question)
{
    return m_formResponse ? m_formResponse->answerForQuestionID(vyra::Value(question.ID())) : nullptr;
}

// Brings the visible lists in line with the answers. Say question A shows B, B shows C, and C
// stands before B in its group. When A changes so that B is not expected, the first pass clears
// and removes B, the second removes C, and the third changes nothing and ends the loop.
void PLXBugFormTableViewController::updateQuestionVisibility()
{
    if (!m_formResponse || !m_bugForm)
        return;
    // The question with this role is kept out of the lists, so it does not show as a row.
    // gatherAttachmentsForIndexPath writes to its answer when a gather fails.
    auto optOut = m_bugForm->questionWithRole(kWhyOptOutRole);
    // Clearing a hidden answer can change other conditions: passes repeat until one changes nothing.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& group : m_bugForm->questionGroups()) {
            auto& list = m_cachedVisibleQuestions[group->ID()];
            for (auto& question : group->questions()) {
                if (optOut && question->ID() == optOut->ID())
                    continue;
                bool shown = contains(list, question);
                // A question without a condition is expected in any case; the response is asked
                // only about conditional ones.
                bool expected = !question->conditional() || m_formResponse->isAnswerExpectedForQuestion(*question);
                if (expected && !shown) {
                    list.push_back(question);
                    changed = true;
                } else if (!expected && shown) {
                    // The answer is emptied along with the row, so a question that is hidden and
                    // later shown again starts blank, and nothing the user can't see stays in the
                    // report.
                    if (auto answer = answerFor(*question))
                        answer->setValue(vyra::Value(vyra::Array {}));
                    list.erase(std::remove(list.begin(), list.end(), question), list.end());
                    changed = true;
                }
                // A newly shown question was added at the end of the list; sorting moves it to its
                // place.
                sortBySortOrder(list);
            }
        }
    }
    // After the loop, when the answers have settled, because the requirements are read from the
    // response. Doing it earlier could use answers that a later pass clears.
    if (m_attachmentCollector)
        m_attachmentCollector->updateRequirements(m_formResponse->fileRequirements());
    updateSubmitButtonState();
}

// A section number is a position in the form's question groups. The range is checked before the
// cast, which would turn a negative section into a huge index.
std::shared_ptr<PLXQuestionGroup> PLXBugFormTableViewController::questionGroupForSection(long section)
{
    if (!m_formResponse)
        return nullptr;
    auto form = m_formResponse->bugForm();
    if (!form)
        return nullptr;
    auto groups = form->questionGroups();
    if (section < 0 || section >= static_cast<long>(groups.size()))
        return nullptr;
    return groups[static_cast<size_t>(section)];
}

// Returns a pointer into m_cachedVisibleQuestions. Don't keep it across initializeFormResponse,
// which clears the map, nor keep iterators into the list across updateQuestionVisibility, which
// adds, removes and sorts its entries.
std::vector<std::shared_ptr<PLXQuestion>>* PLXBugFormTableViewController::visibleListForSection(long section)
{
    auto group = questionGroupForSection(section);
    if (!group)
        return nullptr;
    auto found = m_cachedVisibleQuestions.find(group->ID());
    return found == m_cachedVisibleQuestions.end() ? nullptr : &found->second;
}

// Finds the first section whose visible list holds a file zone. The result is empty without a
// response and when the zone is hidden by its condition.
std::optional<long> PLXBugFormTableViewController::attachmentsSection()
{
    long sections = m_formResponse && m_bugForm ? static_cast<long>(m_bugForm->questionGroups().size()) : 0;
    for (long section = 0; section < sections; ++section) {
        auto* list = visibleListForSection(section);
        if (list
            && std::any_of(list->begin(), list->end(), [this](auto& q) { return kindOf(*q) == kRequiredFileZone; }))
            return section;
    }
    return std::nullopt;
}

// Reads the visible lists, so a file zone that its condition hides makes beginPresubmissionCheck
// ask for no files.
bool PLXBugFormTableViewController::hasFileArea()
{
    for (auto& [id, list] : m_cachedVisibleQuestions) {
        for (auto& question : list) {
            if (kindOf(*question) == kRequiredFileZone)
                return true;
        }
    }
    return false;
}

// MARK: Table

long PLXBugFormTableViewController::numberOfSectionsInTableView(vyra::TableView&)
{
    if (!m_formResponse || !m_formResponse->bugForm())
        return 0;
    return static_cast<long>(m_formResponse->bugForm()->questionGroups().size());
}

long PLXBugFormTableViewController::tableViewNumberOfRowsInSection(vyra::TableView&, long section)
{
    auto* list = visibleListForSection(section);
    if (!list)
        return 0;
    bool attachments
        = std::any_of(list->begin(), list->end(), [this](auto& q) { return kindOf(*q) == kRequiredFileZone; });
    // A section with a file zone shows the collector's attachments in place of its questions: one
    // zone question and three attachments make three rows, not one. Before the collector exists
    // the section has none.
    if (attachments)
        return m_attachmentCollector ? static_cast<long>(m_attachmentCollector->attachments().size()) : 0;
    return static_cast<long>(list->size());
}

std::optional<std::string> PLXBugFormTableViewController::tableViewTitleForHeaderInSection(
    vyra::TableView&, long section)
{
    auto group = questionGroupForSection(section);
    if (!group)
        return std::nullopt;
    return group->valueForKey("title").toString();
}

std::optional<std::string> PLXBugFormTableViewController::tableViewTitleForFooterInSection(
    vyra::TableView& table, long section)
{
    // The privacy text stands once, under the last group: with three groups, under section 2.
    if (section != numberOfSectionsInTableView(table) - 1)
        return std::nullopt;
    return PLXImport::localized("SHORT_SUBMISSION_PII_MESSAGE");
}

PLXAttachmentPtr PLXBugFormTableViewController::attachmentAt(const vyra::IndexPath& indexPath)
{
    // An empty optional is unequal to any section number, so without a visible file zone no row
    // counts as an attachment. Null is also how callers learn that a row belongs to a question.
    if (!m_attachmentCollector || attachmentsSection() != indexPath.section)
        return nullptr;
    auto& attachments = m_attachmentCollector->attachments();
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(attachments.size()))
        return nullptr;
    return attachments[static_cast<size_t>(indexPath.row)];
}

std::shared_ptr<vyra::TableViewCell> PLXBugFormTableViewController::tableViewCellForRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    // Attachments are tried first, because their section also has a list of visible questions, and
    // its row numbers would otherwise pick a question.
    if (auto attachment = attachmentAt(indexPath)) {
        auto cell = std::dynamic_pointer_cast<PLXAttachmentTableCell>(
            table.dequeueReusableCellWithIdentifier(PLXAttachmentTableCell::kReuseIdentifier));
        if (!cell)
            cell = std::make_shared<PLXAttachmentTableCell>(
                vyra::TableViewCellStyle::Default, PLXAttachmentTableCell::kReuseIdentifier);
        cell->setSelectionStyle(vyra::TableViewCellSelectionStyle::None);
        cell->textLabel()->setText(attachment->displayName());
        cell->setAttachmentType(attachment->attachmentType());
        cell->setGatherState(attachment->gatherState());
        // A reused cell may still hold the function of the row it showed before. Clearing it first
        // leaves rows that are not requirements without one.
        cell->setGatherFunction(nullptr);
        if (attachment->attachmentType() == PLXAttachmentTypeRequirement) {
            auto weakSelf = weakAs<PLXBugFormTableViewController>();
            // The function holds the row's position, not the attachment, so it is right until rows
            // move. Reloading the table binds cells to their positions again, and
            // gatherAttachmentsForIndexPath checks the range.
            cell->setGatherFunction([weakSelf, indexPath] {
                if (auto self = weakSelf.lock())
                    self->gatherAttachmentsForIndexPath(indexPath);
            });
        }
        return cell;
    }
    auto* list = visibleListForSection(indexPath.section);
    if (list && indexPath.row >= 0 && indexPath.row < static_cast<long>(list->size()))
        return createQuestionCellWithIndexPath((*list)[static_cast<size_t>(indexPath.row)], indexPath);
    return std::make_shared<vyra::TableViewCell>();
}

// Turns a stored value into the title the user sees. With a choice of value "2" and title
// "Sometimes", "2" gives "Sometimes" and "7" gives nothing. A value that is not a string gives
// nothing either.
std::optional<std::string> PLXBugFormTableViewController::textForAnswerForQuestion(
    const vyra::Value& value, PLXQuestion& question)
{
    if (!value.isString())
        return std::nullopt;
    for (auto& choice : question.choices()) {
        if (choice.value().isString() && choice.value().string() == value.string())
            return choice.title();
    }
    return std::nullopt;
}

std::optional<std::string> PLXBugFormTableViewController::textForAnswerForQuestion(
    const std::shared_ptr<PLXAnswer>& answer, PLXQuestion& question)
{
    return answer ? textForAnswerForQuestion(answer->value(), question) : std::nullopt;
}

// Builds the row for the table and also serves tableViewDidSelectRowAtIndexPath, which needs a
// cell as segue sender when the row has none. An unanswered question shows its placeholder or
// prompt in grey, an answered one its text in black.
std::shared_ptr<vyra::TableViewCell> PLXBugFormTableViewController::createQuestionCellWithIndexPath(
    const std::shared_ptr<PLXQuestion>& question, const vyra::IndexPath&)
{
    auto cell = std::dynamic_pointer_cast<PLXQuestionTableCell>(
        tableView()->dequeueReusableCellWithIdentifier(kQuestionCell));
    if (!cell)
        cell = std::make_shared<PLXQuestionTableCell>(vyra::TableViewCellStyle::Default, kQuestionCell);
    auto questionLabel = cell->questionLabel();
    auto answerLabel = cell->answerLabel();
    if (questionLabel)
        questionLabel->setText(question->valueForKey("text").toString());
    // Set on each use, on or off, so a reused cell does not carry the error mark of its former
    // question.
    cell->setShowError(m_questionIDsInErrorState.count(question->ID()) > 0);
    auto answer = answerFor(*question);
    const vyra::Color dark = vyra::Color::black();
    const vyra::Color grey = vyra::Color::gray();
    std::string text;
    bool answered = false;
    switch (kindOf(*question)) {
    case kTextField:
    case kTextArea: {
        auto value = answer ? answer->value() : vyra::Value();
        // Only a string with characters in it counts. Null, an empty string and the empty array
        // that updateQuestionVisibility stores bring back the placeholder.
        answered = value.isString() && !value.string().empty();
        text = answered ? value.string() : PLXImport::localized("TEXT_ANSWER_PLACEHOLDER");
        break;
    }
    case kCheckBoxes: {
        // Each value gets a line of its own. If "a" has the title "Crash" and "b" belongs to no
        // choice, the label shows "• Crash" and below it "• b".
        auto values = answer ? answer->values() : std::vector<vyra::Value> {};
        answered = !values.empty();
        if (answered) {
            for (auto& value : values) {
                if (!text.empty())
                    text += "\n";
                // A value no choice has shows as it stands.
                text += vyra::formatText(
                    "• %@", { textForAnswerForQuestion(value, *question).value_or(value.toString()) });
            }
        } else {
            // The question's own placeholder goes before the localized one, provided it is a
            // string.
            auto placeholder = question->valueForKey("placeholder");
            text = placeholder.isString() ? placeholder.string() : PLXImport::localized("CHOICE_ANSWER_PLACHEHOLDER");
        }
        break;
    }
    case kPopup:
    case kRadioButtons: {
        // Unlike with check boxes, a value that belongs to no choice counts as no answer here and
        // brings back the prompt.
        auto title = textForAnswerForQuestion(answer, *question);
        answered = title.has_value();
        if (answered) {
            text = *title;
        } else {
            auto choices = question->choices();
            auto prompt = std::find_if(choices.begin(), choices.end(), [](auto& c) { return c.isPrompt(); });
            text = prompt != choices.end() ? prompt->title() : PLXImport::localized("CHOICE_ANSWER_PLACHEHOLDER");
        }
        break;
    }
    default:
        break;
    }
    if (answerLabel) {
        answerLabel->setNumberOfLines(0);
        answerLabel->setText(text);
        answerLabel->setTextColor(answered ? dark : grey);
    }
    // The cell carries its question because prepareForSegueSender gets the cell as sender and
    // reads the question back from it.
    cell->setQuestion(question);
    cell->layoutIfNeeded();
    return cell;
}

// MARK: Selection and segues

void PLXBugFormTableViewController::tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath)
{
    // Lets go of the preview opened from an earlier row. selectAttachmentRow sets a new one if
    // this row's file can be previewed.
    m_docController = nullptr;
    if (attachmentAt(indexPath))
        return selectAttachmentRow(indexPath);
    auto* list = visibleListForSection(indexPath.section);
    if (!list || indexPath.row < 0 || indexPath.row >= static_cast<long>(list->size()))
        return;
    auto question = (*list)[static_cast<size_t>(indexPath.row)];
    // The row's cell as the segue's sender; one made for it when the row is off screen.
    std::shared_ptr<vyra::TableViewCell> cell = tableView()->cellForRowAtIndexPath(indexPath);
    if (!std::dynamic_pointer_cast<PLXQuestionTableCell>(cell))
        cell = createQuestionCellWithIndexPath(question, indexPath);
    // Text kinds open the text editor and choice kinds the detail screen, both by way of
    // prepareForSegueSender, which fills the editor from the cell.
    switch (kindOf(*question)) {
    case kTextField:
    case kTextArea:
        (void)performSegueWithIdentifierSender(kTextSegue, cell);
        return;
    case kPopup:
    case kRadioButtons:
    case kCheckBoxes:
        (void)performSegueWithIdentifierSender(kDetailSegue, cell);
        return;
    default:
        return;
    }
}

void PLXBugFormTableViewController::prepareForSegueSender(
    vyra::StoryboardSegue& segue, const std::shared_ptr<vyra::Object>& sender)
{
    if (segue.identifier() != kTextSegue && segue.identifier() != kDetailSegue)
        return;
    // Only a question row carries a question; anything else leaves the editor empty.
    auto cell = std::dynamic_pointer_cast<PLXQuestionTableCell>(sender);
    auto question = cell ? cell->question() : nullptr;
    if (!question)
        return;
    auto destination = segue.destinationViewController();
    // The editor may be wrapped in a navigation controller. Without unwrapping it neither cast
    // below would match, and the editor would get no question, answer or delegate.
    if (auto navigation = std::dynamic_pointer_cast<vyra::NavigationController>(destination))
        destination = navigation->topViewController();
    auto answer = answerFor(*question);
    if (auto text = std::dynamic_pointer_cast<PLXBugFormTextTableViewController>(destination)) {
        text->setAnswer(answer);
        text->setQuestion(question);
        text->setDelegate(weakAs<PLXBugFormTableViewController>());
    } else if (auto detail = std::dynamic_pointer_cast<PLXBugFormDetailTableViewController>(destination)) {
        detail->setAnswer(answer);
        detail->setQuestion(question);
        detail->setDelegate(weakAs<PLXBugFormTableViewController>());
    }
}

// MARK: Change propagation

void PLXBugFormTableViewController::answerDidChangeForQuestion(const std::shared_ptr<PLXQuestion>& question)
{
    if (!question)
        return;
    // Here an error mark can only be taken away; validateAllQuestions puts marks on. A required
    // answer that is emptied while editing is therefore not marked until the next attempt to
    // submit.
    if (m_questionIDsInErrorState.count(question->ID()) && answerIsValidForQuestion(*question))
        m_questionIDsInErrorState.erase(question->ID());
    // The first answer that is not null makes the form dirty, and it stays so when the answer is
    // cleared again: dismiss then saves a draft instead of deleting the response.
    if (!m_isDirty) {
        auto answer = answerFor(*question);
        if (answer && !answer->value().isNull())
            m_isDirty = true;
    }
    // This goes first, because both the button state and the reload read the lists it updates.
    updateQuestionVisibility();
    updateSubmitButtonState();
    reloadKeepingSelection();
}

void PLXBugFormTableViewController::attachedFilesDidChange()
{
    // Besides the questions, this brings the collector's requirements up to date before the reload
    // reads its attachments.
    updateQuestionVisibility();
    reloadKeepingSelection();
}

void PLXBugFormTableViewController::reloadParent()
{
    tableView()->reloadData();
}

void PLXBugFormTableViewController::reloadKeepingSelection()
{
    // Read before the reload, which drops the selection, and then put back by position without
    // scrolling.
    auto selected = tableView()->indexPathForSelectedRow();
    tableView()->reloadData();
    if (selected)
        tableView()->selectRowAtIndexPath(*selected, false, vyra::TableViewScrollPosition::None);
}

// MARK: Overlay and keyboard

void PLXBugFormTableViewController::showSpinner()
{
    // One overlay at a time: start-up calls this at two of its steps, and the second call finds
    // the first overlay still up. m_loadingView is weak, so the overlay lives through the table
    // that holds it.
    if (m_loadingView.lock())
        return;
    auto table = tableView();
    table->setUserInteractionEnabled(false);
    // A table that is scrolled down goes back to its top, where the overlay pinned to the
    // content's edges covers the visible part.
    if (table->contentOffset().y > 0)
        table->setContentOffset({ table->contentOffset().x, 0 });
    auto overlay = std::make_shared<vyra::View>(table->bounds());
    overlay->setBackgroundColor(vyra::Color::whiteColor());
    overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
    table->addSubview(overlay);
    std::map<std::string, std::shared_ptr<vyra::View>> views { { "v", overlay }, { "table", table } };
    // The first two formats pin the overlay to the table's edges. Inside a scrolling view these
    // describe the content rather than the visible size, so the last two also give it the table's
    // height and width. A format that yields no constraints is skipped.
    for (const char* format : { "V:|[v]|", "H:|[v]|", "V:[v(==table)]", "H:[v(==table)]" }) {
        if (auto made = vyra::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views))
            table->addConstraints(*made);
    }
    m_loadingView = overlay;
    auto spinner = std::make_shared<vyra::ActivityIndicatorView>(vyra::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setColor(vyra::Color::lightGray());
    spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
    overlay->addSubview(spinner);
    overlay->addConstraint(vyra::LayoutConstraint::constraintWithItem(spinner, vyra::LayoutAttribute::CenterX,
        vyra::LayoutRelation::Equal, overlay, vyra::LayoutAttribute::CenterX, 1, 0));
    overlay->addConstraint(vyra::LayoutConstraint::constraintWithItem(spinner, vyra::LayoutAttribute::CenterY,
        vyra::LayoutRelation::Equal, overlay, vyra::LayoutAttribute::CenterY, 1, 0));
    spinner->startAnimating();
    table->setNeedsLayout();
}

// Can be called with no overlay up: it then just turns interaction on. The project completion
// relies on this, as it calls it twice.
void PLXBugFormTableViewController::stopSpinner()
{
    tableView()->setUserInteractionEnabled(true);
    if (auto overlay = m_loadingView.lock())
        overlay->removeFromSuperview();
    m_loadingView.reset();
}

void PLXBugFormTableViewController::registerForKeyboardNotifications()
{
    m_keyboard = PLXKeyboardObservation::observe(weakAs<PLXBugFormTableViewController>());
}

void PLXBugFormTableViewController::keyboardWasShown(const vyra::Notification& notification)
{
    double height
        = vyra::Keyboard::frameFromUserInfo(notification.userInfo, vyra::Keyboard::kFrameBeginUserInfoKey).height();
    auto table = tableView();
    auto insets = table->contentInset();
    // The bottom insets grow by the keyboard's height plus 8 points, so the last rows can scroll
    // clear of it: from 0, a 260-point keyboard makes 268.
    insets.bottom += height + 8;
    table->setContentInset(insets);
    auto indicator = table->scrollIndicatorInsets();
    indicator.bottom += height + 8;
    table->setScrollIndicatorInsets(indicator);
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    // Posted, so the scroll starts after this handler has returned and with the new insets in
    // force. The controller may be gone by then, hence the weak pointer.
    onMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto selected = self->tableView()->indexPathForSelectedRow())
            self->tableView()->scrollToRowAtIndexPath(*selected, vyra::TableViewScrollPosition::None, true);
    });
}

void PLXBugFormTableViewController::keyboardWillBeHidden(const vyra::Notification&)
{
    auto table = tableView();
    auto insets = table->contentInset();
    // Goes to 0, not back to a remembered value, so the form must not rely on a bottom inset of
    // its own.
    insets.bottom = 0;
    table->setContentInset(insets);
    auto indicator = table->scrollIndicatorInsets();
    indicator.bottom = 0;
    table->setScrollIndicatorInsets(indicator);
}

// MARK: Auto-fill

void PLXBugFormTableViewController::fillInAnswers()
{
    // Each run fills one blank answer and then queues the next, because an answer can bring up
    // conditional questions, and updateQuestionVisibility has to run in between. With three blank
    // questions and no conditions, the third run counts nothing unanswered and stops. Setting this
    // flag lets updateSubmitButtonState follow along; the dirty flag makes cancel save a draft.
    m_attemptedSubmission = true;
    m_isDirty = true;
    bool filled = false;
    for (auto& [id, list] : m_cachedVisibleQuestions) {
        for (auto& question : list) {
            uint32_t kind = kindOf(*question);
            auto answer = answerFor(*question);
            // File zones, questions without an answer object and answers already given are passed
            // over, so no answer of the user's is overwritten.
            if (kind == kRequiredFileZone || !answer || !PLXIsBlankString(answer->value()))
                continue;
            if (kind == kTextField || kind == kTextArea) {
                auto now = vyra::Clock::currentDate();
                auto stamp
                    = vyra::DateText::withStyles(now, vyra::DateText::Style::Short, vyra::DateText::Style::Medium,
                        vyra::Calendar::current(), vyra::LocaleServices::currentLocaleIdentifier());
                answer->setValue(vyra::Value(vyra::formatText("%@ PLX Auto Fill", { stamp })));
                filled = true;
            } else if (kind == kPopup || kind == kRadioButtons || kind == kCheckBoxes) {
                auto choices = question->choices();
                // A prompt such as "Choose one" is not an answer, so the first real choice is
                // taken. A question with nothing but prompts is skipped and the next one tried.
                auto first = std::find_if(choices.begin(), choices.end(), [](auto& c) { return !c.isPrompt(); });
                if (first == choices.end())
                    continue;
                answer->setValue(vyra::Value(vyra::Array { first->value() }));
                filled = true;
            } else {
                continue;
            }
            // Reached only after a fill, since the other ways through the loop body continue. It
            // ends the inner loop, and the check on filled ends the outer one.
            break;
        }
        if (filled)
            break;
    }
    updateSubmitButtonState();
    // Optional questions count too, unlike in updateSubmitButtonState. A question that can't be
    // filled, for instance one with only prompts, stays in the count, so the count alone would not
    // end the runs.
    long unanswered = 0;
    for (auto& [id, list] : m_cachedVisibleQuestions) {
        for (auto& question : list) {
            auto answer = answerFor(*question);
            if (kindOf(*question) != kRequiredFileZone && PLXIsBlankString(answer ? answer->value() : vyra::Value()))
                ++unanswered;
        }
    }
    PLX_LOG_DEBUG("Unanswered questions %ld", unanswered);
    if (unanswered == 0) {
        PLX_LOG_DEBUG("Ready To Submit");
        return;
    }
    // A run that fills nothing would fill nothing every half second forever.
    if (!filled)
        return;
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    vyra::TaskQueues::main()->asyncAfter(kAutoFillInterval, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->updateQuestionVisibility();
        self->tableView()->reloadData();
        self->fillInAnswers();
    });
}

// MARK: Alerts

void PLXBugFormTableViewController::presentAlert(
    const std::string& title, const std::string& message, std::vector<std::shared_ptr<vyra::AlertAction>> actions)
{
    auto alert = vyra::AlertController::create(title, message);
    for (auto& action : actions)
        alert->addAction(action);
    presentViewController(alert, true);
}

// MARK: Attachments

void PLXBugFormTableViewController::gatherAttachmentsForIndexPath(const std::optional<vyra::IndexPath>& indexPath)
{
    // The path may come from a cell made before the list changed, so the row is checked again
    // here.
    if (!indexPath || !m_attachmentCollector || !m_formResponse)
        return;
    auto& attachments = m_attachmentCollector->attachments();
    if (indexPath->row < 0 || indexPath->row >= static_cast<long>(attachments.size()))
        return;
    // Held by pointer from here on: the rows may have moved by the time the gather completes.
    auto attachment = attachments[static_cast<size_t>(indexPath->row)];
    // The state is set and the row reloaded before the gather begins, so the cell shows that it is
    // under way.
    attachment->setGatherState(PLXGatherStateGathering);
    tableView()->reloadRowsAtIndexPaths({ *indexPath }, vyra::TableViewRowAnimation::Automatic);
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    m_attachmentCollector->gatherFilesForAttachmentAnswersWithCompletion(
        attachment, m_formResponse->answersDictionary(), [weakSelf, attachment] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // Runs for success and failure alike, so the row shows the new state before an alert
            // goes up.
            self->attachedFilesDidChange();
            if (attachment->gatherState() != PLXGatherStateFailed)
                return;
            self->presentAlert(PLXImport::localized("FAILED_TO_GATHER"),
                PLXImport::localized("FAILED_TO_GATHER_MESSAGE"),
                { vyra::AlertAction::create("OK", vyra::AlertActionStyle::Default) });
            auto optOut = self->m_bugForm ? self->m_bugForm->questionWithRole(kWhyOptOutRole) : nullptr;
            auto answer = optOut ? self->answerFor(*optOut) : nullptr;
            if (!answer)
                return;
            // The note is added after the values already there, so earlier ones are kept. For a
            // requirement named "Logs" it reads "The Logs diagnostic found no files to gather.";
            // without a requirement the name is empty.
            auto values = answer->values();
            std::string name
                = attachment->requirement() ? attachment->requirement()->valueForKey("name").toString() : std::string();
            values.push_back(vyra::Value(vyra::formatText("The %@ diagnostic found no files to gather.", { name })));
            answer->setValue(vyra::Value(values));
        });
}

// The kind of row decides. The add button opens the photo library, a computer requirement explains
// itself in an alert, and a row without a file does nothing, since gathering starts from the
// cell's own function. A folder opens in the file browser, another file in a preview if it has
// one.
void PLXBugFormTableViewController::selectAttachmentRow(const vyra::IndexPath& indexPath)
{
    auto attachment = attachmentAt(indexPath);
    if (!attachment)
        return;
    if (attachment->attachmentType() == PLXAttachmentTypeAddButton) {
        auto picker = std::make_shared<PLXImagePickerController>();
        picker->setSourceType(vyra::ImagePickerSourceType::PhotoLibrary);
        // Takes whatever types the library offers;
        // imagePickerControllerDidFinishPickingMediaWithInfo sorts images from movies afterwards.
        picker->setMediaTypes(
            vyra::ImagePickerController::availableMediaTypesForSourceType(vyra::ImagePickerSourceType::PhotoLibrary));
        picker->setAllowsEditing(false);
        picker->setDelegate(weakAs<PLXBugFormTableViewController>());
        presentViewController(picker, true);
        return;
    }
    if (attachment->attachmentType() == PLXAttachmentTypeComputerRequirement) {
        presentAlert(PLXImport::localized("GATHER_ON_TOLVEX"), PLXImport::localized("GATHER_ON_TOLVEX_MESSAGE"),
            { vyra::AlertAction::create("OK", vyra::AlertActionStyle::Default) });
        return;
    }
    if (!attachment->fileURL())
        return;
    auto url = *attachment->fileURL();
    auto split = splitViewController();
    if (PLXBugFormFileBrowserTableViewController::isDirectory(url)) {
        auto stack = std::make_shared<vyra::NavigationController>();
        // The browser needs a navigation controller around it: in one column
        // PLXBugFormSplitViewDelegate takes the first screen out of such a stack and pushes it
        // onto the form's, and it turns down a bare controller.
        stack->setViewControllers({ std::make_shared<PLXBugFormFileBrowserTableViewController>(url) }, false);
        if (split)
            split->showDetailViewController(stack);
        else
            showDetailViewController(stack);
        return;
    }
    if (!PLXBugFormAttachmentPreview::canPreviewItem(url))
        return;
    // The member keeps the preview alive while it is shown. The preview gets its delegate weakly
    // and calls for its host, row rect and image view come back to this controller.
    m_docController
        = PLXBugFormAttachmentPreview::previewForRow(url, weakAs<PLXBugFormTableViewController>(), indexPath);
    // A collapsed split view counts as one column even if it still lists two controllers. There
    // the preview slides in; in two columns it replaces the detail without animation.
    bool twoColumns = split && split->viewControllers().size() == 2 && !split->isCollapsed();
    if (!twoColumns) {
        m_docController->presentPreviewAnimated(true);
        return;
    }
    m_docController->presentPreviewAnimated(false);
    // filePreviewViewControllerForPreview made the last column the host, so the top screen is
    // looked for there and loses its back button. In one column the button stays, as the way back
    // to the form.
    auto last = std::dynamic_pointer_cast<vyra::NavigationController>(split->viewControllers().back());
    if (last && last->topViewController())
        last->topViewController()->navigationItem()->setHidesBackButton(true);
}

bool PLXBugFormTableViewController::tableViewCanEditRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath)
{
    // A row can be deleted once its attachment has a file. The add button and requirements still
    // waiting for files have none.
    auto attachment = attachmentAt(indexPath);
    return attachment && attachment->fileURL().has_value();
}

vyra::TableViewCellEditingStyle PLXBugFormTableViewController::tableViewEditingStyleForRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    return tableViewCanEditRowAtIndexPath(table, indexPath) ? vyra::TableViewCellEditingStyle::Delete
                                                            : vyra::TableViewCellEditingStyle::None;
}

void PLXBugFormTableViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    vyra::TableView& table, vyra::TableViewCellEditingStyle style, const vyra::IndexPath& indexPath)
{
    auto attachment = attachmentAt(indexPath);
    if (style == vyra::TableViewCellEditingStyle::Delete && attachment && m_attachmentCollector) {
        m_attachmentCollector->removeAttachment(attachment);
        // The detail column may show the file that is gone.
        if (m_docController) {
            m_docController = nullptr;
            showEmptyDetailColumn();
        }
        table.reloadData();
    }
    // Outside the check, so the table leaves editing for other styles and for rows that are not
    // attachments too.
    table.setEditing(false, false);
}

void PLXBugFormTableViewController::showEmptyDetailColumn()
{
    auto split = splitViewController();
    if (!split)
        return;
    std::shared_ptr<vyra::ViewController> empty;
    if (auto board = storyboard(); board && board->hasScene(kEmptyDetailScene)) {
        if (auto made = board->instantiateViewControllerWithIdentifier(kEmptyDetailScene))
            empty = made.value();
    }
    // With no storyboard, no such scene or a failed instantiation, a blank screen in a navigation
    // controller is shown instead, so the removed file leaves the column in each case.
    if (!empty) {
        auto stack = std::make_shared<vyra::NavigationController>();
        stack->setViewControllers({ std::make_shared<vyra::ViewController>() }, false);
        empty = stack;
    }
    split->showDetailViewController(empty);
}

void PLXBugFormTableViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    vyra::ImagePickerController& picker, const vyra::ImagePickerMediaInfo& info)
{
    if (m_attachmentCollector) {
        // Tests conformance, not equality, so JPEG and PNG both count as images. A type that is
        // neither image nor movie adds nothing, and the picker is dismissed all the same.
        if (vyra::ContentTypeIds::conformsTo(info.mediaType, vyra::ContentTypeIds::kImage))
            m_attachmentCollector->addImage(info.originalImage);
        else if (vyra::ContentTypeIds::conformsTo(info.mediaType, vyra::ContentTypeIds::kMovie))
            m_attachmentCollector->addVideo(info.mediaURL);
    }
    picker.dismissViewController(true);
}

void PLXBugFormTableViewController::imagePickerControllerDidCancel(vyra::ImagePickerController& picker)
{
    picker.dismissViewController(true);
}

std::shared_ptr<vyra::ViewController> PLXBugFormTableViewController::filePreviewViewControllerForPreview(
    vyra::FilePreview&)
{
    auto split = splitViewController();
    if (!split || split->viewControllers().empty())
        return navigationController();
    // The last controller is the detail column when there are two and the form's own stack when
    // there is one.
    return split->viewControllers().back();
}

void PLXBugFormTableViewController::filePreviewDidEndPreview(vyra::FilePreview& preview)
{
    // The row is found through the preview, so this comes before m_docController is cleared, which
    // may release that same preview.
    PLXBugFormAttachmentPreview::deselectRow(*tableView(), preview);
    m_docController = nullptr;
}

vyra::Rect PLXBugFormTableViewController::filePreviewRectForPreview(vyra::FilePreview& preview)
{
    return PLXBugFormAttachmentPreview::rowRect(*tableView(), preview);
}

std::shared_ptr<vyra::View> PLXBugFormTableViewController::filePreviewViewForPreview(vyra::FilePreview& preview)
{
    return PLXBugFormAttachmentPreview::rowImageView(*tableView(), preview);
}

// MARK: Validation

bool PLXBugFormTableViewController::answerIsValidForQuestion(PLXQuestion& question)
{
    // An optional question is valid even when blank. For a required one a missing answer object
    // counts as a blank answer. File zones are not meant to be tested here: both callers that go
    // through the lists leave them out.
    if (!question.required())
        return true;
    auto answer = answerFor(question);
    return !PLXIsBlankString(answer ? answer->value() : vyra::Value());
}

void PLXBugFormTableViewController::validateAllQuestions()
{
    if (m_bugForm) {
        for (auto& group : m_bugForm->questionGroups()) {
            auto& list = m_cachedVisibleQuestions[group->ID()];
            for (auto& question : group->questions()) {
                // Marks visible required questions that are blank and unmarks the rest. Hidden
                // questions are included in the unmarking: a mark set before a question was hidden
                // would otherwise keep beginPresubmissionCheck from going on, with no row to show
                // why.
                if (!contains(list, question) || kindOf(*question) == kRequiredFileZone
                    || answerIsValidForQuestion(*question))
                    m_questionIDsInErrorState.erase(question->ID());
                else
                    m_questionIDsInErrorState.insert(question->ID());
            }
        }
    }
    tableView()->reloadData();
}

void PLXBugFormTableViewController::updateSubmitButtonState()
{
    // Until the first attempt to submit, the button keeps the state that loading gave it, so the
    // user can press it and see what is missing. From then on it is on only while no visible
    // required answer is blank: with two blank it is off, and it comes on when the second is
    // filled.
    if (!m_attemptedSubmission)
        return;
    long invalid = 0;
    for (auto& [id, list] : m_cachedVisibleQuestions) {
        for (auto& question : list) {
            if (kindOf(*question) != kRequiredFileZone && !answerIsValidForQuestion(*question))
                ++invalid;
        }
    }
    if (auto button = submitButton())
        button->setEnabled(invalid == 0);
}

// MARK: Submission

void PLXBugFormTableViewController::beginPresubmissionCheck(const std::shared_ptr<vyra::Object>&)
{
    // Three gates stand in a row: required answers, missing files, then the privacy notice in
    // checkLegalAndSubmit. Each stops with an alert or passes on to the next.
    if (!m_formResponse)
        return;
    m_attemptedSubmission = true;
    validateAllQuestions();
    updateSubmitButtonState();
    if (!m_questionIDsInErrorState.empty()) {
        presentAlert(PLXImport::localized("MISSING_ANSWERS_TITLE"), PLXImport::localized("MISSING_ANSWERS_MESSAGE"),
            { vyra::AlertAction::create(PLXImport::localized("OK"), vyra::AlertActionStyle::Cancel) });
        return;
    }
    // The question about files is skipped when no file zone is visible, when there is no collector
    // or when its requirements are met.
    if (!hasFileArea() || !m_attachmentCollector || !m_attachmentCollector->hasUnmetRequirementAttachments())
        return checkLegalAndSubmit();
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    auto addFiles = vyra::AlertAction::create(
        PLXImport::localized("ADD_FILES"), vyra::AlertActionStyle::Default, [weakSelf](vyra::AlertAction&) {
            onMain([weakSelf] {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                // The attachments section, wherever it stands; its header when it has no rows.
                auto section = self->attachmentsSection();
                if (!section)
                    return;
                auto table = self->tableView();
                // Row 0 exists only in a section that has rows, so an empty section is brought
                // into view by its rect instead.
                if (table->numberOfRowsInSection(*section) > 0)
                    table->scrollToRowAtIndexPath({ *section, 0 }, vyra::TableViewScrollPosition::Top, true);
                else
                    table->scrollRectToVisible(table->rectForSection(*section), true);
            });
        });
    auto withoutFiles = vyra::AlertAction::create(
        PLXImport::localized("SUBMIT_WO_FILES"), vyra::AlertActionStyle::Destructive, [weakSelf](vyra::AlertAction&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The opt-out is recorded against the file zone's answer, and submission goes on from
            // the completion of that request, not from this handler.
            auto zone = self->m_bugForm ? self->m_bugForm->questionWithRole(kRequiredFileZoneRole) : nullptr;
            auto answer = zone ? self->answerFor(*zone) : nullptr;
            PLXData::sharedInstance()->optOutAnswerForAnswerCompletion(
                true, answer, [weakSelf](const std::optional<vyra::Error>& error) {
                    onMain([weakSelf, error] {
                        auto self = weakSelf.lock();
                        if (!self)
                            return;
                        // Sending as if the portal had recorded the opt-out would be a false report.
                        if (error) {
                            self->presentAlert(PLXImport::localized("ERROR"), error->description(),
                                { vyra::AlertAction::create("OK", vyra::AlertActionStyle::Default) });
                            return;
                        }
                        self->checkLegalAndSubmit();
                    });
                });
        });
    presentAlert(PLXImport::localized("MISSING_REQ_FILES"), PLXImport::localized("MISSING_REQ_FILES_MESSAGE"),
        { addFiles, withoutFiles });
}

void PLXBugFormTableViewController::checkLegalAndSubmit()
{
    auto defaults = vyra::PrefsDomainStore::standard();
    // Sending through the notice stores true, so later reports skip it and go straight to submit.
    // Cancelling stores false, and the notice comes up again next time.
    if (defaults->boolForKey(PLXSuppressPrivacyNoticeKey))
        return submit();
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    auto cancel = vyra::AlertAction::create(
        PLXImport::localized("CANCEL"), vyra::AlertActionStyle::Default, [](vyra::AlertAction&) {
            (void)vyra::PrefsDomainStore::standard()->setBoolForKey(false, PLXSuppressPrivacyNoticeKey);
        });
    auto send = vyra::AlertAction::create(
        PLXImport::localized("SUBMIT_BUTTON"), vyra::AlertActionStyle::Default, [weakSelf](vyra::AlertAction&) {
            (void)vyra::PrefsDomainStore::standard()->setBoolForKey(true, PLXSuppressPrivacyNoticeKey);
            if (auto self = weakSelf.lock())
                self->submit();
        });
    presentAlert(
        PLXImport::localized("SUBMISSION_PII_TITLE"), PLXImport::localized("SUBMISSION_PII_MESSAGE"), { cancel, send });
}

void PLXBugFormTableViewController::didAcceptPrivacyNotice(const std::shared_ptr<vyra::Object>&)
{
    // The notice goes first: dismissing the form while it presents the notice would only take the notice away.
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    // Used in two ways: at once when nothing is presented over the form, otherwise as the
    // completion of the notice's dismissal.
    auto go = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->submit();
    };
    auto over = formContainer()->presentedViewController();
    if (!over)
        return go();
    over->dismissViewController(true, go);
}

void PLXBugFormTableViewController::didDeclinePrivacyNotice(const std::shared_ptr<vyra::Object>&)
{
    if (auto over = formContainer()->presentedViewController())
        over->dismissViewController(true);
}

// Inside a split view the form is presented and dismissed as a whole, so the split view is the one
// to ask. Standing alone, the form is its own container.
std::shared_ptr<vyra::ViewController> PLXBugFormTableViewController::formContainer()
{
    if (auto split = splitViewController())
        return split;
    return sharedAs<vyra::ViewController>();
}

void PLXBugFormTableViewController::dismissForm(std::function<void()> completion)
{
    // Whatever is shown over the form goes with it.
    auto container = formContainer();
    // Without a presenter the container is asked to dismiss itself. The completion is moved into
    // whichever call is made, so it is handed on once.
    if (auto presenter = container->presentingViewController())
        presenter->dismissViewController(true, std::move(completion));
    else
        container->dismissViewController(true, std::move(completion));
}

void PLXBugFormTableViewController::setCancelEnabled(bool enabled)
{
    if (auto cancel = navigationItem()->leftBarButtonItem())
        cancel->setEnabled(enabled);
}

// The expiry handler, the submission's completion and abandonSubmission can all come here. Marking
// the task invalid after ending it makes a later call return at once, so a task is ended one time.
void PLXBugFormTableViewController::endBackgroundTask()
{
    if (m_backgroundTask == vyra::kBackgroundTaskInvalid)
        return;
    if (auto application = vyra::Application::shared())
        application->endBackgroundTask(m_backgroundTask);
    m_backgroundTask = vyra::kBackgroundTaskInvalid;
}

void PLXBugFormTableViewController::submit()
{
    // While an archive is being built a second call is turned away; it would pack the same files
    // again and take the file names written below for the user's own zone answer.
    if (!m_formResponse || m_buildingArchive)
        return;
    showSpinner();
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    // The background task gives the app time to finish packing and sending after it leaves the
    // foreground. The handler ends the task if the system's time runs out first.
    if (auto application = vyra::Application::shared()) {
        m_backgroundTask = application->beginBackgroundTaskWithName(
            vyra::formatText("%@", { std::to_string(m_formResponse->ID()) }), [weakSelf] {
                if (auto self = weakSelf.lock())
                    self->endBackgroundTask();
            });
    }
    auto zone = m_bugForm ? m_bugForm->questionWithRole(kRequiredFileZoneRole) : nullptr;
    auto zoneAnswer = zone ? answerFor(*zone) : nullptr;
    // Copied before the zone answer is overwritten with file names, so that abandonSubmission can
    // put the old values back.
    std::vector<vyra::Value> zoneValues = zoneAnswer ? zoneAnswer->values() : std::vector<vyra::Value> {};
    auto files = m_attachmentCollector ? m_attachmentCollector->allFileURLs() : std::vector<std::filesystem::path> {};
    // Without files there is nothing to pack: the report goes on at once with no archive and size
    // 0.
    if (files.empty())
        return finishSubmission(files, std::nullopt, 0, zoneValues);
    if (zoneAnswer) {
        vyra::Array names;
        // Just the last part of the path is stored: "/tmp/report/log.txt" becomes "log.txt".
        for (auto& file : files)
            names.push_back(vyra::Value(file.filename().string()));
        zoneAnswer->setValue(vyra::Value(names));
    }
    // Packing hundreds of megabytes takes seconds: off the main queue, under the overlay, with cancel held.
    m_buildingArchive = true;
    setCancelEnabled(false);
    // Both are copied into locals so that the work on the global queue doesn't touch the
    // controller. The shared pointer also keeps the collector alive if the form goes away
    // meanwhile.
    auto collector = m_attachmentCollector;
    auto maker = m_archiveMaker;
    vyra::TaskQueues::global()->async([weakSelf, collector, maker, files, zoneValues] {
        // A maker that has been set takes the place of the collector's own packing.
        auto archive = maker ? maker(*collector) : collector->archivesubmissionDirectoryWithFilerToken(std::nullopt);
        std::error_code error;
        // With an error code, file_size does not throw but returns the largest possible number on
        // failure. That size is not compared with the limit, because failure is then set and leads
        // to abandonSubmission.
        double size = archive ? static_cast<double>(std::filesystem::file_size(*archive, error)) : 0;
        // Set when no archive was made, and also when one was made but its size can't be read. In
        // the second case path is still filled, so the file is removed.
        std::optional<vyra::Error> failure;
        if (!archive)
            failure = archive.error();
        else if (error)
            failure = vyra::Error::withDescription("PLXBugForm", error.value(), error.message());
        std::optional<std::filesystem::path> path = archive ? std::optional(*archive) : std::nullopt;
        onMain([weakSelf, collector, files, zoneValues, path, size, failure] {
            auto self = weakSelf.lock();
            // If the form is gone, nobody else would use or remove the archive, so it is deleted
            // here.
            if (!self) {
                if (path)
                    (void)PLXAttachmentCollector::removeFile(*path);
                return;
            }
            // Both are reset before either outcome, since after a failure the user must be able to
            // submit again or cancel.
            self->m_buildingArchive = false;
            self->setCancelEnabled(true);
            if (failure)
                return self->abandonSubmission(path, PLXImport::localized("ERROR"), failure->description(), zoneValues);
            self->finishSubmission(files, path, size, zoneValues);
        });
    });
}

// Undoes what submit did, in the same visit to the main queue: the archive goes, the zone answer
// returns to its former values, the overlay comes down and the background task ends. If the answer
// was empty and submit wrote "log.txt" into it, it is empty again. The alert comes last, over a
// form that can be used.
void PLXBugFormTableViewController::abandonSubmission(const std::optional<std::filesystem::path>& archive,
    const std::string& title, const std::string& message, const std::vector<vyra::Value>& zoneValues)
{
    if (archive)
        (void)PLXAttachmentCollector::removeFile(*archive);
    // The form stays usable: files can be removed and the report sent again.
    auto zone = m_bugForm ? m_bugForm->questionWithRole(kRequiredFileZoneRole) : nullptr;
    if (auto answer = zone ? answerFor(*zone) : nullptr)
        answer->setValue(vyra::Value(zoneValues));
    stopSpinner();
    endBackgroundTask();
    presentAlert(title, message, { vyra::AlertAction::create("OK", vyra::AlertActionStyle::Default) });
}

void PLXBugFormTableViewController::finishSubmission(const std::vector<std::filesystem::path>& files,
    const std::optional<std::filesystem::path>& archive, double size, const std::vector<vyra::Value>& zoneValues)
{
    PLX_LOG_DEBUG("compressed attachments available at: '%s'", archive ? archive->c_str() : "(null)");
    // An archive of exactly the limit still goes through. Without files the size is 0, so this
    // does not apply.
    if (size > kUploadSizeLimit) {
        return abandonSubmission(archive, PLXImport::localized("UPLOAD_SIZE_TOO_BIG"),
            PLXImport::localized("UPLOAD_SIZE_TOO_BIG_MESSAGE"), zoneValues);
    }
    // Without files the submission gets no collector, and its directory is deleted once the form
    // has closed. With files the collector goes along and the directory is left alone here.
    auto collector = files.empty() ? nullptr : m_attachmentCollector;
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    // The form does not wait for the result: it is dismissed below while the submission runs, and
    // the completion just ends the background task.
    PLXData::sharedInstance()->beginSubmissionForFormResponseWithCollectorCompletion(
        m_formResponse, collector, [weakSelf](const std::optional<vyra::Error>&) {
            onMain([weakSelf] {
                if (auto self = weakSelf.lock())
                    self->endBackgroundTask();
            });
        });
    // The form closes while the sound plays, so disposal passes from the destructor to the
    // playback completion. Setting the member to 0 afterwards keeps the sound from being disposed
    // of twice.
    if (m_whooshSoundID) {
        vyra::SystemSounds::addSystemSoundCompletion(
            m_whooshSoundID, vyra::RunLoop::kDefaultMode, [](vyra::SystemSounds::SoundId sound) {
                if (sound)
                    vyra::SystemSounds::disposeSystemSoundId(sound);
            });
        vyra::SystemSounds::playSystemSound(m_whooshSoundID);
        // Disposed of by its completion.
        m_whooshSoundID = 0;
    }
    if (auto root = AppDelegate::rootSplitViewController())
        root->resetViewControllers();
    auto unused = files.empty() ? m_attachmentCollector : nullptr;
    // The completion holds the collector itself, not the controller, which may be gone when the
    // dismissal ends.
    dismissForm([unused] {
        if (unused)
            unused->deleteSubmissionDirectory();
    });
}

// MARK: Cancel

void PLXBugFormTableViewController::dismiss(const std::shared_ptr<vyra::Object>&)
{
    // Nothing was installed: nothing to save or delete.
    if (!m_formResponse)
        return dismissForm({});
    // Held strongly by the steps below, so the save or delete still has its response; the
    // controller itself is held weakly.
    auto response = m_formResponse;
    auto weakSelf = weakAs<PLXBugFormTableViewController>();
    auto finish = [weakSelf](const std::optional<vyra::Error>& error) {
        onMain([weakSelf, error] {
            if (auto self = weakSelf.lock())
                self->finishCancel(error);
        });
    };
    auto keepOrDelete = [weakSelf, response, finish] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The overlay blocks the table and the right bar button is turned off, so nothing can be
        // edited or sent while the draft is being saved or deleted.
        self->showSpinner();
        if (auto right = self->navigationItem()->rightBarButtonItem())
            right->setEnabled(false);
        // A changed form is kept as a draft. An unchanged one is deleted, because
        // newResponseForBugForm has already created a response for it that would otherwise stay
        // behind empty.
        if (self->m_isDirty)
            PLXData::sharedInstance()->saveFormResponseCompletion(response, finish);
        else
            PLXData::sharedInstance()->deleteFormResponseCompletion(response, finish);
    };
    // Only a form with files asks first, because leaving it removes them. The answer "no" has no
    // handler, so the form stays as it was.
    if (!m_attachmentCollector || m_attachmentCollector->allFileURLs().empty())
        return keepOrDelete();
    auto yes = vyra::AlertAction::create(
        PLXImport::localized("YES"), vyra::AlertActionStyle::Destructive, [weakSelf, keepOrDelete](vyra::AlertAction&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // A copy on purpose: removeAttachment changes the collector's own list, and looping
            // over that list while removing from it would break the iteration.
            auto attachments = self->m_attachmentCollector->attachments();
            for (auto& attachment : attachments) {
                // Entries without a file, such as the add button, have nothing to remove.
                if (attachment->fileURL())
                    self->m_attachmentCollector->removeAttachment(attachment);
            }
            keepOrDelete();
        });
    auto no = vyra::AlertAction::create(PLXImport::localized("NO"), vyra::AlertActionStyle::Default);
    presentAlert(
        PLXImport::localized("CANCEL_FORM_W_FILES"), PLXImport::localized("CANCEL_FORM_W_FILES_MESSAGE"), { yes, no });
}

void PLXBugFormTableViewController::finishCancel(const std::optional<vyra::Error>& error)
{
    // An error is logged and the form still closes; the user is not held back by a draft that
    // could not be saved or deleted.
    if (error)
        PLX_LOG_ERROR("Error While Dismissing Draft: %s", error->description().c_str());
    auto response = m_formResponse;
    // Applies to a report whose submission had failed in its completion stage. Its stage is set
    // back and its upload task deleted, so the draft no longer counts as a failed submission.
    if (response
        && response->valueForKey("localSubmissionStage").toInteger() == PLXData::PLXSubmissionStageCompletionFailed) {
        auto data = PLXData::sharedInstance();
        data->updateFormResponseWithSubmissionStage(response, PLXData::PLXSubmissionStageNone);
        if (auto task = response->objectForKey("uploadTask"))
            data->deleteUploadForTaskCompletion(task, nullptr);
        // The presenter is the form's split view's presenter.
        auto presenter
            = splitViewController() ? splitViewController()->presentingViewController() : presentingViewController();
        if (auto root = std::dynamic_pointer_cast<PLXRootSplitViewController>(presenter)) {
            if (!root->viewControllers().empty()) {
                // The form still covers the root split view at this point, so the screen below it
                // is popped without animation before the form is dismissed.
                if (auto first = std::dynamic_pointer_cast<vyra::NavigationController>(root->viewControllers().front()))
                    first->popViewControllerAnimated(false);
            }
        }
    }
    dismissForm({});
}
