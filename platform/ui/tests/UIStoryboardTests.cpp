/*
 * Checks that a dictionary describing scenes becomes working controllers: containers filled,
 * outlets and actions connected, segues performed and faulty input reported. The helper classes
 * are registered by name so that a scene's "class" string can create them, and they record what
 * happens to them for the tests to read. Most fixture tests build a storyboard from a dictionary,
 * put a scene in the window, perform a segue and look at the controller hierarchy. Transitions run
 * on the test environment's clock, so the end state of an animated one is read after advancing it
 * by kTransitionDuration. The launch test uses process-wide state instead: the main bundle, the
 * shared application and the delegate's static members.
 */
#include "UIToolkitTestSupport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableViewController.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// A screen with an outlet, an action and the segues it prepares.
class StoryScreen : public ViewController, public MethodTarget {
public:
    std::string className() const override { return "StoryScreen"; }
    // The table is built once, on the first call, and shared by all instances. Its strings are
    // what scene dictionaries use to name members, so they must match exactly, including the
    // trailing colon of "done:" and "unwindHere:".
    static const MethodTable& classMethodTable()
    {
        static const MethodTable table = [] {
            MethodTable t("StoryScreen");
            // Outlets may be weak or shared members, and this class registers one of each.
            // "noSuchOutlet" must stay out of the table, because a test counts the log entry it
            // causes.
            t.addOutlet("titleLabel", &StoryScreen::titleLabel);
            t.addOutlet("doneButton", &StoryScreen::doneButton);
            t.add("done:", &StoryScreen::done);
            t.add("unwindHere:", &StoryScreen::unwindHere);
            return t;
        }();
        return table;
    }
    const MethodTable& methodTable() const override { return classMethodTable(); }

    void awakeFromNib() override { awoken = true; }
    // The outlet is sampled here because a check after loading could not tell whether the label
    // was connected before or after this call.
    void viewDidLoad() override { labelAtLoad = titleLabel.lock() != nullptr; }
    // Runs for ordinary and unwind segues alike. For an unwind, the destination recorded is the
    // existing controller being returned to, not a new one.
    void prepareForSegueSender(StoryboardSegue& segue, const std::shared_ptr<Object>& sender) override
    {
        prepared.push_back(segue.identifier());
        lastSender = sender;
        lastDestination = segue.destinationViewController();
    }
    void done(const std::shared_ptr<Object>& sender) { doneSenders.push_back(sender); }
    void unwindHere(const std::shared_ptr<Object>& sender)
    {
        // An unwind action receives the segue as its sender. Anything else is recorded as "?", so
        // a test expecting { "Back" } fails if another object was passed.
        auto segue = std::dynamic_pointer_cast<StoryboardSegue>(sender);
        unwound.push_back(segue ? segue->identifier() : "?");
    }

    // Weak, so this member does not keep the label alive, and it locks to null until the view has
    // loaded and the outlet is set.
    std::weak_ptr<Label> titleLabel;
    // Set when the scene is instantiated, before the view loads, unlike titleLabel.
    std::shared_ptr<BarButtonItem> doneButton;
    bool awoken = false;
    bool labelAtLoad = false;
    std::vector<std::string> prepared;
    std::vector<std::string> unwound;
    std::vector<std::shared_ptr<Object>> doneSenders;
    std::shared_ptr<Object> lastSender;
    ViewControllerPtr lastDestination;
};

// The class named by the "ItemCell" prototype. Its label comes from the prototype's "views" and
// reaches it through the nameLabel outlet.
class StoryCell : public TableViewCell, public MethodTarget {
public:
    std::string className() const override { return "StoryCell"; }
    static const MethodTable& classMethodTable()
    {
        static const MethodTable table = [] {
            MethodTable t("StoryCell");
            t.addOutlet("nameLabel", &StoryCell::nameLabel);
            return t;
        }();
        return table;
    }
    const MethodTable& methodTable() const override { return classMethodTable(); }
    // One flag covers two facts: it is true only if the cell was awakened and its outlet was
    // already connected at that moment.
    void awakeFromNib() override { awoken = nameLabel.lock() != nullptr; }

    std::weak_ptr<Label> nameLabel;
    bool awoken = false;
};

class StoryList : public TableViewController, public MethodTarget {
public:
    std::string className() const override { return "StoryList"; }
    // The table is empty because the list's scene connects no outlets or actions to the list
    // itself; nameLabel belongs to the cell.
    const MethodTable& methodTable() const override
    {
        static const MethodTable table("StoryList");
        return table;
    }
    long tableViewNumberOfRowsInSection(TableView&, long) override { return 2; }
    // Dequeuing supplies a cell made from the prototype, so no cell is created here. The outlet
    // must be connected by the time the dequeue returns, since the label is used at once. Row 1
    // gets the text "Item 1".
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("ItemCell");
        if (auto story = std::dynamic_pointer_cast<StoryCell>(cell))
            story->nameLabel.lock()->setText("Item " + std::to_string(path.row));
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) override { selections++; }
    // The selected row is read during preparation, which shows whether the selection was already
    // in place when the segue fired; reading it after the tap would not.
    void prepareForSegueSender(StoryboardSegue& segue, const std::shared_ptr<Object>& sender) override
    {
        prepared.push_back(segue.identifier());
        selectedAtPrepare = tableView()->indexPathForSelectedRow();
        lastSender = sender;
    }

    int selections = 0;
    std::vector<std::string> prepared;
    std::optional<IndexPath> selectedAtPrepare;
    std::shared_ptr<Object> lastSender;
};

// Scenes name classes as strings, so each helper must be registered under its name before a scene
// using it is instantiated. An unregistered name is an error at instantiation, as the "Ghost"
// scene shows.
VYRA_REGISTER_CLASS(StoryScreen);
VYRA_REGISTER_CLASS(StoryCell);
VYRA_REGISTER_CLASS(StoryList);

// Builds one segue entry. The last argument goes under "action" for an unwind and under
// "destination" for other kinds: segue("Back", "unwind", "unwindHere:") gives an id, a kind and an
// action, with no destination.
Dictionary segue(std::string id, std::string kind, std::string destinationOrAction)
{
    // The id can be moved, but kind is copied because the next line still compares it.
    Dictionary d { { "id", std::move(id) }, { "kind", kind } };
    d[kind == "unwind" ? "action" : "destination"] = std::move(destinationOrAction);
    return d;
}

// Root split (primary navigation over the list, an empty secondary) presenting a flow whose screen unwinds.
Dictionary sampleFile()
{
    // Six scenes are defined, and LoadsFromAFileInEitherForm asserts that number, so adding or
    // removing one means changing that test as well.
    Dictionary scenes;
    scenes["Root"]
        = Dictionary { { "class", "SplitViewController" }, { "viewControllers", Array { "Primary", "Empty" } } };
    scenes["Primary"] = Dictionary { { "class", "NavigationController" }, { "root", "List" } };
    scenes["Empty"] = Dictionary { { "class", "ViewController" }, { "title", "EMPTY" } };
    // The prototype's "segue" must name an entry in this same scene's "segues"; a name that is not
    // there makes the whole file fail to load. Selecting a row made from the prototype then
    // performs "Open".
    scenes["List"] = Dictionary { { "class", "StoryList" },
        { "prototypes",
            Array { Dictionary { { "reuseIdentifier", "ItemCell" }, { "class", "StoryCell" }, { "style", "value1" },
                { "accessory", "disclosure" }, { "segue", "Open" },
                { "views",
                    Array { Dictionary { { "class", "Label" }, { "outlet", "nameLabel" },
                        { "frame", Array { 15, 0, 200, 44 } } } } } } } },
        { "segues",
            Array { segue("Open", "show", "Screen"), segue("Detail", "showDetail", "Screen"),
                segue("Flow", "modal", "Flow") } } };
    scenes["Flow"] = Dictionary { { "class", "NavigationController" }, { "root", "Screen" } };
    // Two entries refer to members StoryScreen does not have: the "noSuchOutlet" label and the
    // "missingAction:" unwind. Neither stops the file from loading; the first is logged when the
    // view loads, the second is an error when its segue is performed.
    scenes["Screen"] = Dictionary { { "class", "StoryScreen" }, { "title", "SCREEN" },
        { "navigationItem",
            Dictionary { { "right",
                Array { Dictionary { { "system", "done" }, { "action", "done:" }, { "outlet", "doneButton" } } } } } },
        { "views",
            Array { Dictionary { { "class", "Label" }, { "outlet", "titleLabel" }, { "text", "HELLO" },
                        { "identifier", "title" } },
                Dictionary { { "class", "Button" }, { "text", "GO" }, { "action", "done:" } },
                Dictionary { { "class", "Label" }, { "outlet", "noSuchOutlet" } } } },
        { "segues",
            Array { segue("Back", "unwind", "unwindHere:"), segue("Nowhere", "unwind", "missingAction:"),
                Dictionary { { "id", "Sheet" }, { "kind", "modal" }, { "destination", "Empty" },
                    { "presentation", "formSheet" } },
                segue("Pop", "popover", "Empty") } } };
    // The strings table name is handed to the localizer with every text looked up, which is why
    // expected titles in the tests start with "Main:".
    return Dictionary { { Storyboard::kInitialSceneKey, "Root" }, { Storyboard::kStringsTableKey, "Main" },
        { Storyboard::kScenesKey, std::move(scenes) } };
}

Storyboard::Localizer tableLocalizer()
{
    return [](const std::string& key, const std::string& table) { return table + ":" + key; };
}

class UIStoryboard : public vyra::testing::UIToolkitTest {
protected:
    // Builds a fresh storyboard for each call, or returns null after recording a failure. It uses
    // EXPECT rather than ASSERT because gtest's fatal assertions return without a value and so
    // cannot be used in a function that returns one.
    std::shared_ptr<Storyboard> board()
    {
        auto loaded = Storyboard::fromValue(Value(sampleFile()), {}, tableLocalizer());
        EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().description());
        return loaded.ok() ? *loaded : nullptr;
    }
    // The initial scene in the window.
    std::shared_ptr<SplitViewController> showRoot(const std::shared_ptr<Storyboard>& storyboard)
    {
        auto root = storyboard->instantiateInitialViewController();
        EXPECT_TRUE(root.ok());
        // The result is null if the initial scene is some other class, which callers can test for.
        auto split = std::dynamic_pointer_cast<SplitViewController>(*root);
        // A tablet's landscape window: both columns show.
        window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
        // This window replaces the one the fixture provides. The root is set before the window
        // becomes visible, so the split is in place when it is first shown.
        window->setRootViewController(split);
        window->makeKeyAndVisible();
        return split;
    }
};

}

// The "viewControllers" and "root" entries name other scenes, so instantiating "Root" alone must
// also make the navigation controller, the list inside it and the empty secondary.
TEST_F(UIStoryboard, RelationsMakeTheSplitItsNavigationStackAndTheirScenes)
{
    auto storyboard = board();
    auto split = showRoot(storyboard);
    ASSERT_TRUE(split);
    // A controller remembers its storyboard and scene identifier. Other tests rely on that link
    // when they make further scenes through storyboard().
    EXPECT_EQ(split->storyboard(), storyboard);
    EXPECT_EQ(split->storyboardIdentifier(), "Root");
    ASSERT_EQ(split->viewControllers().size(), 2u);
    auto primary = std::dynamic_pointer_cast<NavigationController>(split->viewControllers()[0]);
    ASSERT_TRUE(primary);
    ASSERT_EQ(primary->viewControllers().size(), 1u);
    EXPECT_EQ(primary->viewControllers()[0]->className(), "StoryList");
    EXPECT_EQ(split->viewControllers()[1]->visibleDescendant()->title(), "Main:EMPTY");
    // Each instantiation makes new controllers.
    auto again = storyboard->instantiateViewControllerWithIdentifier("Root");
    ASSERT_TRUE(again.ok());
    // Scenes are templates, not shared objects: asking for the same identifier twice must give two
    // distinct controllers.
    EXPECT_NE(*again, split);
}

TEST_F(UIStoryboard, OutletsAreConnectedBeforeViewDidLoadAndActionsGetTheirSender)
{
    // The count is static and shared by the whole process, so screens loaded in earlier tests
    // could add to it. Without this reset the exact count of 1 below would depend on test order.
    MethodTable::resetMissingLog();
    auto storyboard = board();
    auto made = storyboard->instantiateViewControllerWithIdentifier("Screen");
    ASSERT_TRUE(made.ok());
    auto screen = std::dynamic_pointer_cast<StoryScreen>(*made);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->awoken);
    EXPECT_EQ(screen->title(), "Main:SCREEN");
    // Bar buttons exist before the view loads.
    ASSERT_TRUE(screen->doneButton);
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItems().front(), screen->doneButton);
    // Confirms that the checks above ran before loading, so the bar button cannot have come from
    // viewDidLoad or the view tree.
    EXPECT_FALSE(screen->isViewLoaded());

    screen->loadViewIfNeeded();
    EXPECT_TRUE(screen->labelAtLoad);
    auto label = screen->titleLabel.lock();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Main:HELLO");
    EXPECT_EQ(label->accessibilityIdentifier(), "title");
    // The outlet the class lacks is logged once, not connected.
    EXPECT_EQ(MethodTable::missingLogCount(), 1u);

    // Subviews follow the order of the scene's "views" array: index 0 is the title label, index 1
    // the "GO" button.
    auto button = std::dynamic_pointer_cast<Button>(screen->view()->subviews()[1]);
    ASSERT_TRUE(button);
    // The button and the bar button share the action "done:", so the recorded senders are what
    // tells the two calls apart.
    button->sendActionsForControlEvents(ControlEvents::kTouchUpInside);
    screen->doneButton->trigger();
    ASSERT_EQ(screen->doneSenders.size(), 2u);
    EXPECT_EQ(screen->doneSenders[0], button);
    EXPECT_EQ(screen->doneSenders[1], screen->doneButton);
}

TEST_F(UIStoryboard, APrototypeCellTakesItsClassOutletsAndFiresItsSegueOnSelection)
{
    auto split = showRoot(board());
    auto primary = std::dynamic_pointer_cast<NavigationController>(split->viewControllers()[0]);
    auto list = std::dynamic_pointer_cast<StoryList>(primary->viewControllers()[0]);
    ASSERT_TRUE(list);
    // The table must be laid out first, because the next line asks it for a cell it is already
    // showing.
    window->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<StoryCell>(list->tableView()->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->awoken);
    EXPECT_EQ(cell->reuseIdentifier(), "ItemCell");
    EXPECT_EQ(cell->style(), TableViewCellStyle::Value1);
    EXPECT_EQ(cell->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(cell->nameLabel.lock()->text(), "Item 1");

    // Acts as the user's tap. Preparation happens inside this call, so what the list recorded can
    // be checked before the clock moves.
    list->tableView()->userSelectRowAtIndexPath({ 0, 1 });
    EXPECT_EQ(list->prepared, (std::vector<std::string> { "Open" }));
    EXPECT_EQ(list->lastSender, cell);
    // The segue sees the selected row, and the delegate still hears of the selection.
    EXPECT_EQ(list->selectedAtPrepare, (IndexPath { 0, 1 }));
    EXPECT_EQ(list->selections, 1);
    // The push is animated; the stack is compared once the transition has had its full time.
    env.advance(kTransitionDuration);
    ASSERT_EQ(primary->viewControllers().size(), 2u);
    EXPECT_EQ(primary->viewControllers()[1]->className(), "StoryScreen");
}

TEST_F(UIStoryboard, ModalSegueAndUnwindAlongThePresentingChain)
{
    auto split = showRoot(board());
    auto primary = std::dynamic_pointer_cast<NavigationController>(split->viewControllers()[0]);
    auto list = std::dynamic_pointer_cast<StoryList>(primary->viewControllers()[0]);
    // The list is two levels below the split, inside the navigation controller, yet the
    // presentation ends up on the split, which is where it is looked for below.
    ASSERT_TRUE(list->performSegueWithIdentifierSender("Flow", nullptr).ok());
    env.advance(kTransitionDuration);
    // The window's root presents for the controllers it contains.
    auto flow = std::dynamic_pointer_cast<NavigationController>(split->presentedViewController());
    ASSERT_TRUE(flow);
    auto screen = std::dynamic_pointer_cast<StoryScreen>(flow->viewControllers()[0]);
    ASSERT_TRUE(screen);

    // Push a second screen in the flow; it unwinds to the first, which has the action.
    ASSERT_TRUE(screen->performSegueWithIdentifierSender("Sheet", nullptr).ok());
    env.advance(kTransitionDuration);
    // The screen performed the segue, but the sheet is found on the navigation controller
    // containing it, the outermost container within the presented flow.
    auto sheet = flow->presentedViewController();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->modalPresentationStyle(), ModalPresentationStyle::FormSheet);
    // The sheet is removed without animation, so the flow presents nothing by the time the second
    // screen is pushed and no clock advance is needed.
    flow->dismissViewController(false);

    auto second = std::dynamic_pointer_cast<StoryScreen>(
        *screen->storyboard()->instantiateViewControllerWithIdentifier("Screen"));
    flow->pushViewController(second, false);
    // The second screen is also a StoryScreen and has unwindHere: itself, but the search for a
    // target must pass over the segue's source. The first screen below it in the stack is
    // therefore chosen, and the second's own method is not called.
    ASSERT_TRUE(second->performSegueWithIdentifierSender("Back", nullptr).ok());
    EXPECT_EQ(second->prepared, (std::vector<std::string> { "Back" }));
    EXPECT_EQ(second->lastDestination, screen);
    EXPECT_EQ(screen->unwound, (std::vector<std::string> { "Back" }));
    EXPECT_TRUE(second->unwound.empty());
    env.advance(kTransitionDuration);
    // The unwind popped the second screen. The stack had two controllers after the push and is
    // back to one.
    EXPECT_EQ(flow->viewControllers().size(), 1u);

    // An action no controller on the chain has is an error naming it; nothing moves.
    auto missing = screen->performSegueWithIdentifierSender("Nowhere", nullptr);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().description().find("missingAction:"), std::string::npos);
    EXPECT_EQ(split->presentedViewController(), flow);
}

TEST_F(UIStoryboard, UnwindDismissesWhatTheTargetPresents)
{
    // A root with the unwind action presents a flow; the flow's screen unwinds to it.
    Dictionary scenes;
    scenes["Root"]
        = Dictionary { { "class", "StoryScreen" }, { "segues", Array { segue("Present", "modal", "Flow") } } };
    scenes["Flow"] = Dictionary { { "class", "NavigationController" }, { "root", "Inner" } };
    scenes["Inner"]
        = Dictionary { { "class", "ViewController" }, { "segues", Array { segue("Close", "unwind", "unwindHere:") } } };
    // Only "scenes" is given. The initial scene, strings table and localizer are optional as long
    // as scenes are requested by identifier.
    auto storyboard = Storyboard::fromValue(Value(Dictionary { { "scenes", scenes } }));
    ASSERT_TRUE(storyboard.ok());
    auto root = std::dynamic_pointer_cast<StoryScreen>(*(*storyboard)->instantiateViewControllerWithIdentifier("Root"));
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    ASSERT_TRUE(root->performSegueWithIdentifierSender("Present", nullptr).ok());
    env.advance(kTransitionDuration);
    auto flow = std::dynamic_pointer_cast<NavigationController>(root->presentedViewController());
    ASSERT_TRUE(flow);
    // The source is a plain ViewController without the action, and so is everything else in the
    // flow. The search has to continue to the presenter, and the root there both has the action
    // and holds the presentation to dismiss.
    ASSERT_TRUE(flow->viewControllers()[0]->performSegueWithIdentifierSender("Close", nullptr).ok());
    EXPECT_EQ(root->unwound, (std::vector<std::string> { "Close" }));
    env.advance(kTransitionDuration);
    EXPECT_FALSE(root->presentedViewController());
}

// Differs from the previous test in who presents. Here it is the split, which has no unwindHere:,
// so the search must also look down through its column to the navigation stack and the screen in
// it.
TEST_F(UIStoryboard, AnUnwindFindsTheActionAmongWhatThePresenterContains)
{
    // The split presents for its column's screen; the flow unwinds to that screen, inside the split.
    Dictionary scenes;
    scenes["Root"]
        = Dictionary { { "class", "SplitViewController" }, { "viewControllers", Array { "Primary", "Empty" } } };
    scenes["Primary"] = Dictionary { { "class", "NavigationController" }, { "root", "Screen" } };
    scenes["Empty"] = Dictionary { { "class", "ViewController" } };
    scenes["Screen"]
        = Dictionary { { "class", "StoryScreen" }, { "segues", Array { segue("Present", "modal", "Flow") } } };
    scenes["Flow"] = Dictionary { { "class", "NavigationController" }, { "root", "Inner" } };
    scenes["Inner"]
        = Dictionary { { "class", "ViewController" }, { "segues", Array { segue("Close", "unwind", "unwindHere:") } } };
    auto storyboard = Storyboard::fromValue(Value(Dictionary { { "initialScene", "Root" }, { "scenes", scenes } }));
    ASSERT_TRUE(storyboard.ok());
    auto split = showRoot(*storyboard);
    auto primary = std::dynamic_pointer_cast<NavigationController>(split->viewControllers()[0]);
    auto screen = std::dynamic_pointer_cast<StoryScreen>(primary->viewControllers()[0]);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->performSegueWithIdentifierSender("Present", nullptr).ok());
    env.advance(kTransitionDuration);
    auto flow = std::dynamic_pointer_cast<NavigationController>(split->presentedViewController());
    ASSERT_TRUE(flow);
    ASSERT_TRUE(flow->viewControllers()[0]->performSegueWithIdentifierSender("Close", nullptr).ok());
    // The action has already run when the segue call returns; only the dismissal waits for the
    // clock, which is advanced next.
    EXPECT_EQ(screen->unwound, (std::vector<std::string> { "Close" }));
    env.advance(kTransitionDuration);
    EXPECT_FALSE(split->presentedViewController());
}

TEST_F(UIStoryboard, ShowDetailAndPopoverSegues)
{
    auto split = showRoot(board());
    auto primary = std::dynamic_pointer_cast<NavigationController>(split->viewControllers()[0]);
    auto list = primary->viewControllers()[0];
    ASSERT_TRUE(list->performSegueWithIdentifierSender("Detail", nullptr).ok());
    env.advance(kTransitionDuration);
    // The size is checked before indexing, so a split that lost or gained a column fails the
    // assertion below instead of being read out of range.
    auto detail = split->viewControllers().size() == 2 ? split->viewControllers()[1] : nullptr;
    ASSERT_TRUE(detail);
    // The segue starts in the primary column, but its destination replaces the empty scene in the
    // secondary one.
    EXPECT_EQ(detail->visibleDescendant()->className(), "StoryScreen");

    auto screen = std::dynamic_pointer_cast<StoryScreen>(detail->visibleDescendant());
    // The bar button is passed as the sender and must reach prepareForSegueSender unchanged. The
    // presentation is visible on the split at once, so no clock advance is needed before checking
    // it.
    ASSERT_TRUE(screen->performSegueWithIdentifierSender("Pop", screen->doneButton).ok());
    EXPECT_EQ(screen->lastSender, screen->doneButton);
    ASSERT_TRUE(split->presentedViewController());
    EXPECT_EQ(split->presentedViewController()->modalPresentationStyle(), ModalPresentationStyle::Popover);
}

TEST_F(UIStoryboard, UnknownIdentifiersAreErrorsNamingThem)
{
    auto storyboard = board();
    auto scene = storyboard->instantiateViewControllerWithIdentifier("PLXNoSuchScene");
    ASSERT_FALSE(scene.ok());
    EXPECT_NE(scene.error().description().find("PLXNoSuchScene"), std::string::npos);
    EXPECT_EQ(scene.error().code, kErrorNotFound);

    auto screen = *storyboard->instantiateViewControllerWithIdentifier("Screen");
    // This local hides the segue() helper for the rest of the test, so segue entries cannot be
    // built with the helper after this line.
    auto segue = screen->performSegueWithIdentifierSender("NoSuchSegue", nullptr);
    ASSERT_FALSE(segue.ok());
    EXPECT_NE(segue.error().description().find("NoSuchSegue"), std::string::npos);

    // A controller made in code has no segues at all.
    auto plain = std::make_shared<ViewController>();
    auto none = plain->performSegueWithIdentifierSender("Anything", nullptr);
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().description().find("Anything"), std::string::npos);

    // A class nobody registered is found out when the scene is made.
    Dictionary scenes { { "Ghost", Dictionary { { "class", "NoSuchClass" } } } };
    auto ghostBoard = Storyboard::fromValue(Value(Dictionary { { "scenes", scenes } }));
    // Loading succeeds because class names are not checked against the registry at that point;
    // only instantiation needs the class to exist.
    ASSERT_TRUE(ghostBoard.ok());
    auto ghost = (*ghostBoard)->instantiateViewControllerWithIdentifier("Ghost");
    ASSERT_FALSE(ghost.ok());
    EXPECT_NE(ghost.error().description().find("NoSuchClass"), std::string::npos);
}

TEST_F(UIStoryboard, MalformedFilesAreErrorsNamingTheFault)
{
    // Wraps the scenes in the smallest file around them, so each case shows little more than its
    // own fault.
    auto withScenes = [](Dictionary scenes) { return Value(Dictionary { { "scenes", std::move(scenes) } }); };
    Value deep = Dictionary { { "class", "View" } };
    // Starts from one view and wraps it kMaximumViewDepth + 1 times. With a limit of 3 that makes
    // four wrappers around the innermost view, five levels in all, which is over the limit whether
    // or not the innermost one is counted.
    for (size_t i = 0; i < Storyboard::kMaximumViewDepth + 1; ++i)
        deep = Dictionary { { "views", Array { deep } } };
    // Each case holds a label for the trace, the file, and a piece of text the error must contain.
    // Pieces such as "\"Z\"" include the quotes, so the message has to quote the identifier. In
    // the relation cycle A and B are each other's root; making either would never end, so it must
    // be refused at load.
    struct Case {
        const char* name;
        Value file;
        const char* named;
    } cases[] = {
        { "no dictionary", Value(Array {}), "no dictionary" },
        { "no scenes", Value(Dictionary {}), "scenes" },
        { "scene of the wrong type", withScenes({ { "A", 3 } }), "\"A\"" },
        { "scene without class", withScenes({ { "A", Dictionary {} } }), "class" },
        { "unknown segue kind",
            withScenes({ { "A",
                Dictionary { { "class", "ViewController" }, { "segues", Array { segue("S", "sideways", "A") } } } } }),
            "sideways" },
        { "segue to a missing scene",
            withScenes({ { "A",
                Dictionary { { "class", "ViewController" }, { "segues", Array { segue("S", "show", "Z") } } } } }),
            "\"Z\"" },
        { "two segues of one identifier",
            withScenes({ { "A",
                Dictionary { { "class", "ViewController" },
                    { "segues", Array { segue("S", "show", "A"), segue("S", "modal", "A") } } } } }),
            "\"S\"" },
        { "unwind without action",
            withScenes({ { "A",
                Dictionary { { "class", "ViewController" },
                    { "segues", Array { Dictionary { { "id", "U" }, { "kind", "unwind" } } } } } } }),
            "action" },
        { "relation cycle",
            withScenes({ { "A", Dictionary { { "class", "NavigationController" }, { "root", "B" } } },
                { "B", Dictionary { { "class", "NavigationController" }, { "root", "A" } } } }),
            "contains itself" },
        { "relation with a missing scene",
            withScenes(
                { { "A", Dictionary { { "class", "SplitViewController" }, { "viewControllers", Array { "Q" } } } } }),
            "\"Q\"" },
        { "prototype without identifier",
            withScenes({ { "A",
                Dictionary { { "class", "TableViewController" }, { "prototypes", Array { Dictionary {} } } } } }),
            "reuseIdentifier" },
        { "prototype naming an unknown segue",
            withScenes({ { "A",
                Dictionary { { "class", "TableViewController" },
                    { "prototypes",
                        Array { Dictionary { { "reuseIdentifier", "C" }, { "segue", "Missing" } } } } } } }),
            "\"Missing\"" },
        { "views nested too deep",
            withScenes({ { "A", Dictionary { { "class", "ViewController" }, { "views", Array { deep } } } } }),
            "too deep" },
        { "frame of three numbers",
            withScenes({ { "A",
                Dictionary { { "class", "ViewController" },
                    { "views", Array { Dictionary { { "frame", Array { 1, 2, 3 } } } } } } } }),
            "frame" },
        { "text of the wrong type",
            withScenes({ { "A", Dictionary { { "class", "ViewController" }, { "title", 5 } } } }), "title" },
        { "unknown initial scene",
            Value(Dictionary { { "initialScene", "Nope" },
                { "scenes", Dictionary { { "A", Dictionary { { "class", "ViewController" } } } } } }),
            "\"Nope\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = Storyboard::fromValue(c.file);
        // Fatal, because error() is read next and exists only for a failed load. A file that loads
        // by mistake therefore ends the test, and the trace names the case.
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().code, kErrorParse);
        EXPECT_NE(loaded.error().description().find(c.named), std::string::npos) << loaded.error().description();
    }
}

TEST_F(UIStoryboard, LoadsFromAFileInEitherForm)
{
    vyra::testing::ScopedRoot root;
    // Both forms are written to the same path, the second replacing the first. load() is not told
    // the format, so it has to recognise it from the contents.
    for (auto format : { PropertyListCodec::Format::Xml, PropertyListCodec::Format::Binary }) {
        auto path = root.path() / "Main.storyboard";
        ASSERT_TRUE(PropertyListCodec::writeFile(Value(sampleFile()), path, format).ok());
        auto loaded = Storyboard::load(path);
        ASSERT_TRUE(loaded.ok());
        EXPECT_TRUE((*loaded)->hasScene("Screen"));
        EXPECT_EQ((*loaded)->sceneIdentifiers().size(), 6u);
    }
    // A file that does not exist comes back as a failed result, just as a malformed one does.
    auto missing = Storyboard::load(root.path() / "None.storyboard");
    EXPECT_FALSE(missing.ok());
}

namespace {

// Launching creates the delegate from its class name, so the test never holds the instance. What
// it saw is kept in static members, which outlive the test unless they are reset.
class StoryAppDelegate : public ApplicationDelegate, public Object {
public:
    std::string className() const override { return "StoryAppDelegate"; }
    void setWindow(const std::shared_ptr<Window>& window) override { s_window = window; }
    bool applicationDidFinishLaunchingWithOptions(Application&, const Dictionary&) override
    {
        // Reads the key state while launching is still under way. A missing window would also give
        // false, so the test asserts separately that the window arrived.
        s_keyAtLaunch = s_window && s_window->isKeyWindow();
        return true;
    }
    static inline std::shared_ptr<Window> s_window;
    // Starts as true so that the test's expectation of false also fails if the launch callback
    // never ran.
    static inline bool s_keyAtLaunch = true;
};
VYRA_REGISTER_CLASS(StoryAppDelegate);

}

// A plain TEST with its own suite name, because launching creates the window itself and the
// fixture's window is not wanted. The environment and root directory the fixture tests would share
// are made locally.
TEST(UIStoryboardMain, TheMainStoryboardMakesTheWindowTheDelegateGetsBeforeLaunching)
{
    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    auto bundle = root.path() / "Story.app";
    ASSERT_TRUE(
        PropertyListCodec::writeFile(Value(sampleFile()), bundle / "Main.storyboard", PropertyListCodec::Format::Xml)
            .ok());
    // The property list gives the storyboard's name without its extension: "Main" refers to the
    // Main.storyboard written above.
    ASSERT_TRUE(PropertyListCodec::writeFile(Value(Dictionary { { Application::kMainStoryboardFileKey, "Main" } }),
        bundle / "Info.plist", PropertyListCodec::Format::Xml)
                    .ok());
    // Must come before launch, which finds the property list and the storyboard through the main
    // bundle.
    ResourceBundle::setMainBundle(std::make_shared<ResourceBundle>(bundle));
    auto app = Application::launch("Application", "StoryAppDelegate");
    ASSERT_TRUE(app);
    auto window = StoryAppDelegate::s_window;
    ASSERT_TRUE(window);
    // Together these two checks fix the order: the delegate already has the window when it is told
    // of launching, but the window becomes key only afterwards.
    EXPECT_FALSE(StoryAppDelegate::s_keyAtLaunch);
    EXPECT_TRUE(window->isKeyWindow());
    auto split = std::dynamic_pointer_cast<SplitViewController>(window->rootViewController());
    ASSERT_TRUE(split);
    EXPECT_EQ(split->storyboardIdentifier(), "Root");
    // The window, the shared application and the main bundle are all global and would otherwise
    // carry over into later tests in the same process.
    StoryAppDelegate::s_window.reset();
    Application::resetShared();
    ResourceBundle::setMainBundle(nullptr);
}

namespace {

// Records what contains it when it awakes.
class AwakeProbe : public ViewController {
public:
    std::string className() const override { return "AwakeProbe"; }
    // The containers are asked for at this moment because later they would be found whatever the
    // order had been. Counting the calls also reveals a controller awakened twice, for example
    // once by its own scene and once by its container's.
    void awakeFromNib() override
    {
        ++awakenings;
        inNavigation = navigationController() != nullptr;
        inSplit = splitViewController() != nullptr;
    }
    int awakenings = 0;
    bool inNavigation = false;
    bool inSplit = false;
};

}

VYRA_REGISTER_CLASS(AwakeProbe);

TEST_F(UIStoryboard, ControllersAwakeOnceTheirWholeSceneGraphIsMade)
{
    // The probe sits two relations deep, Split to Stack to Probe. If each controller were awakened
    // as soon as it was made, it could not yet see both containers.
    Dictionary scenes {
        { "Split",
            Value(Dictionary { { "class", Value("SplitViewController") },
                { "viewControllers", Value(Array { Value("Stack"), Value("Other") }) } }) },
        { "Stack", Value(Dictionary { { "class", Value("NavigationController") }, { "root", Value("Probe") } }) },
        { "Probe", Value(Dictionary { { "class", Value("AwakeProbe") } }) },
        { "Other", Value(Dictionary { { "class", Value("ViewController") } }) },
    };
    auto storyboard = Storyboard::fromValue(Value(Dictionary { { "scenes", Value(scenes) } }));
    ASSERT_TRUE(storyboard.ok()) << storyboard.error().description();
    auto split = (*storyboard)->instantiateViewControllerWithIdentifier("Split");
    ASSERT_TRUE(split.ok());
    auto stack = std::dynamic_pointer_cast<NavigationController>(
        std::dynamic_pointer_cast<SplitViewController>(*split)->viewControllers().front());
    auto probe = std::dynamic_pointer_cast<AwakeProbe>(stack->viewControllers().front());
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->awakenings, 1);
    EXPECT_TRUE(probe->inNavigation);
    EXPECT_TRUE(probe->inSplit);
    // Alone, it awakes outside any container.
    auto alone
        = std::dynamic_pointer_cast<AwakeProbe>(*(*storyboard)->instantiateViewControllerWithIdentifier("Probe"));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->awakenings, 1);
    // The same class from the same storyboard reports no navigation controller here, so the true
    // values above come from containment and not from the probe itself.
    EXPECT_FALSE(alone->inNavigation);
}
