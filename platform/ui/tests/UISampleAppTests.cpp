// A small app built on the toolkit: a list of fruits in a navigation stack, a modal sheet to add one, and
// an alert to delete one. The test taps through it as a person would and reads the screen at each step.
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// A fruit's index in this vector is also its row in section 0 of the table, so each change to the
// vector has to be matched by an insert or delete of the same row.
struct FruitStore {
    std::vector<std::string> fruits { "Apricot", "Banana", "Cherry" };
};

class AddFruitController : public ViewController {
public:
    // The sheet writes to the store itself but knows nothing of the table. It hands `added` to the
    // dismissal when Save is pressed, and on Cancel it is never run.
    AddFruitController(std::shared_ptr<FruitStore> store, std::function<void()> added)
        : m_store(std::move(store))
        , m_added(std::move(added))
    {
        setTitle("New Fruit");
    }
    void viewDidLoad() override
    {
        view()->setBackgroundColor(Color::whiteColor());
        m_field = std::make_shared<TextField>(Rect(16, 80, 343, 30));
        m_field->setPlaceholder("Name");
        m_field->setBorderStyle(TextBorderStyle::RoundedRect);
        view()->addSubview(m_field);
        // The two bar items hang off this controller's own navigation item, so a strong capture in
        // their handlers would be a cycle that keeps the sheet alive. Taking the pointer also has
        // to wait until here: in the constructor no shared_ptr owns the object yet and
        // shared_from_this() would throw.
        std::weak_ptr<AddFruitController> weak = std::static_pointer_cast<AddFruitController>(shared_from_this());
        navigationItem()->setLeftBarButtonItem(
            std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [weak](BarButtonItem&) {
                if (auto self = weak.lock())
                    self->dismissViewController(true);
            }));
        auto save = std::make_shared<BarButtonItem>(BarButtonSystemItem::Save, [weak](BarButtonItem&) {
            auto self = weak.lock();
            if (!self)
                return;
            // The name must be in the store before the callback runs, because the list takes the
            // last index as the row to insert.
            self->m_store->fruits.push_back(self->m_field->text());
            self->dismissViewController(true, self->m_added);
        });
        navigationItem()->setRightBarButtonItem(save);
    }

private:
    std::shared_ptr<FruitStore> m_store;
    std::function<void()> m_added;
    std::shared_ptr<TextField> m_field;
};

class FruitDetailController : public ViewController {
public:
    // The name is taken by value, so the title, label and alert keep their text even after the
    // fruit has been erased from the store.
    FruitDetailController(std::string fruit, std::function<void()> remove)
        : m_fruit(std::move(fruit))
        , m_remove(std::move(remove))
    {
        setTitle(m_fruit);
    }
    void viewDidLoad() override
    {
        view()->setBackgroundColor(Color::whiteColor());
        auto label = std::make_shared<Label>(Rect(16, 90, 343, 24));
        label->setText(m_fruit + " is tasty");
        view()->addSubview(label);
        auto button = Button::buttonWithType(ButtonType::System);
        button->setTitle("Delete");
        button->setFrame({ 16, 130, 100, 44 });
        std::weak_ptr<FruitDetailController> weak = std::static_pointer_cast<FruitDetailController>(shared_from_this());
        button->addAction(
            [weak](Control&) {
                if (auto self = weak.lock())
                    self->confirmDelete();
            },
            ControlEvents::kTouchUpInside);
        view()->addSubview(button);
    }
    // Asks before deleting. Cancel has no handler, so choosing it leaves store and page as they
    // were; Delete runs the list's callback and then leaves the page.
    void confirmDelete()
    {
        auto alert = AlertController::create("Delete " + m_fruit + "?", "This cannot be undone.");
        alert->addAction(AlertAction::create("Cancel", AlertActionStyle::Cancel));
        std::weak_ptr<FruitDetailController> weak = std::static_pointer_cast<FruitDetailController>(shared_from_this());
        alert->addAction(AlertAction::create("Delete", AlertActionStyle::Destructive, [weak](AlertAction&) {
            auto self = weak.lock();
            if (!self)
                return;
            // The row goes first and the page second, so the list is already up to date when it
            // comes back into view. The local `self` keeps this controller alive across both
            // calls, even if the pop drops the stack's reference to it.
            self->m_remove();
            self->navigationController()->popViewControllerAnimated(true);
        }));
        presentViewController(alert, true);
    }

private:
    std::string m_fruit;
    // Supplied by the list, which knows the row; this page only knows the fruit's name.
    std::function<void()> m_remove;
};

class FruitListController : public TableViewController {
public:
    explicit FruitListController(std::shared_ptr<FruitStore> store)
        : TableViewController(TableViewStyle::Grouped)
        , m_store(std::move(store))
    {
        setTitle("Fruits");
    }
    void viewDidLoad() override
    {
        // Weak for the same reason as in the sheet: the Add item is held by this controller's own
        // navigation item.
        std::weak_ptr<FruitListController> weak = std::static_pointer_cast<FruitListController>(shared_from_this());
        auto add = std::make_shared<BarButtonItem>(BarButtonSystemItem::Add, [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->showAddSheet();
        });
        add->setAccessibilityIdentifier("add");
        navigationItem()->setRightBarButtonItem(add);
    }
    // The section argument is ignored here and in the two methods below, while inserts and deletes
    // name section 0, so the list works as a single section.
    long tableViewNumberOfRowsInSection(TableView&, long) override { return static_cast<long>(m_store->fruits.size()); }
    // The test reads this title in capitals, so the change of case happens on the way to the
    // screen text and not here.
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, long) override { return "In the basket"; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        // A reused cell may still show another fruit, which is why text and accessory are set on
        // both paths. The identifier asked for has to match the one given to new cells, or none
        // would be found again.
        auto cell = table.dequeueReusableCellWithIdentifier("fruit");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "fruit");
        cell->textLabel()->setText(m_store->fruits[static_cast<size_t>(path.row)]);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        std::weak_ptr<FruitListController> weak = std::static_pointer_cast<FruitListController>(shared_from_this());
        // The row is copied because the callback runs long after `path`, a reference, may be gone.
        // It stays correct only while nothing is inserted or erased at or before that index until
        // the delete.
        size_t row = static_cast<size_t>(path.row);
        auto detail = std::make_shared<FruitDetailController>(m_store->fruits[row], [weak, row] {
            auto self = weak.lock();
            if (!self)
                return;
            // The vector changes before the table is told, so a row count asked for during the
            // update is already the new one. For Banana `row` is 1, which leaves Apricot and
            // Cherry.
            self->m_store->fruits.erase(self->m_store->fruits.begin() + static_cast<long>(row));
            self->tableView()->deleteRowsAtIndexPaths(
                { { 0, static_cast<long>(row) } }, TableViewRowAnimation::Automatic);
        });
        navigationController()->pushViewController(detail, true);
    }
    void showAddSheet()
    {
        std::weak_ptr<FruitListController> weak = std::static_pointer_cast<FruitListController>(shared_from_this());
        auto sheet = std::make_shared<AddFruitController>(m_store, [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // Save has already appended the name, so the new fruit is the last one: with Apricot,
            // Cherry and Damson the size is 3 and the row is 2.
            long row = static_cast<long>(self->m_store->fruits.size()) - 1;
            self->tableView()->insertRowsAtIndexPaths({ { 0, row } }, TableViewRowAnimation::Automatic);
        });
        // The sheet gets a navigation controller of its own, because its title, Cancel and Save
        // are shown in a navigation bar.
        presentViewController(NavigationController::createWithRootViewController(sheet), true);
    }

private:
    std::shared_ptr<FruitStore> m_store;
};

}

TEST(UISampleApp, NavigationTableSheetAndAlertOnTheManualClock)
{
    // Declared first and so destroyed last, after the driver and window that work with it.
    vyra::testing::TaskEnvironment env;
    auto store = std::make_shared<FruitStore>();
    auto window = std::make_shared<Window>(Rect(0, 0, 375, 667));
    window->setRootViewController(
        NavigationController::createWithRootViewController(std::make_shared<FruitListController>(store)));
    window->makeKeyAndVisible();
    vyra::testing::UIDriver driver(window, &env);
    env.runUntilIdle();

    EXPECT_EQ(driver.screenText(),
        "Table\n"
        "  Header \"IN THE BASKET\"\n"
        "  Row \"Apricot\" >\n"
        "  Row \"Banana\" >\n"
        "  Row \"Cherry\" >\n"
        "NavigationBar \"Fruits\"\n"
        "  Button \"+\"\n");

    // Push the detail page; the transition completes on the clock.
    ASSERT_TRUE(driver.tap("Banana").ok());
    // Taps that start a transition are followed by settle(), since the clock moves only when the
    // test moves it and the text would otherwise be read midway.
    driver.settle();
    EXPECT_EQ(driver.screenText(),
        "Label \"Banana is tasty\"\n"
        "Button \"Delete\"\n"
        "NavigationBar \"Banana\"\n"
        "  Back \"Fruits\"\n");

    // The alert sits over the page, which it covers.
    ASSERT_TRUE(driver.tap("Delete").ok());
    driver.settle();
    // The page below an alert is still listed, marked as covered, whereas the sheet further down
    // replaces the list in the text altogether.
    EXPECT_EQ(driver.screenText(),
        "Label \"Banana is tasty\" (covered)\n"
        "Button \"Delete\" (covered)\n"
        "NavigationBar \"Banana\" (covered)\n"
        "  Back \"Fruits\" (covered)\n"
        "Alert \"Delete Banana?\" message \"This cannot be undone.\"\n"
        "  Action \"Cancel\" (cancel)\n"
        "  Action \"Delete\" (destructive)\n");

    // Cancel closes it and changes nothing.
    ASSERT_TRUE(driver.chooseAlertAction("Cancel").ok());
    driver.settle();
    EXPECT_EQ(driver.currentAlert(), nullptr);
    ASSERT_TRUE(driver.tap("Delete").ok());
    driver.settle();
    ASSERT_TRUE(driver.chooseAlertAction("Delete").ok());
    driver.settle();
    // Store and screen are checked separately: the erase and the table's row deletion are two
    // steps, and either could go wrong alone.
    EXPECT_EQ(store->fruits, (std::vector<std::string> { "Apricot", "Cherry" }));
    EXPECT_EQ(driver.screenText(),
        "Table\n"
        "  Header \"IN THE BASKET\"\n"
        "  Row \"Apricot\" >\n"
        "  Row \"Cherry\" >\n"
        "NavigationBar \"Fruits\"\n"
        "  Button \"+\"\n");

    // The modal sheet: type a name and save it.
    ASSERT_TRUE(driver.tapIdentifier("add").ok());
    driver.settle();
    EXPECT_EQ(driver.screenText(),
        "TextField placeholder \"Name\"\n"
        "NavigationBar \"New Fruit\"\n"
        "  Button \"Cancel\"\n"
        "  Button \"Save\"\n");
    // The field is found by its placeholder, which gives way to the typed text in the next
    // reading.
    ASSERT_TRUE(driver.typeInto("Name", "Damson").ok());
    EXPECT_EQ(driver.screenText(),
        "TextField \"Damson\" (editing)\n"
        "NavigationBar \"New Fruit\"\n"
        "  Button \"Cancel\"\n"
        "  Button \"Save\"\n");
    ASSERT_TRUE(driver.tap("Save").ok());
    driver.settle();
    EXPECT_EQ(driver.screenText(),
        "Table\n"
        "  Header \"IN THE BASKET\"\n"
        "  Row \"Apricot\" >\n"
        "  Row \"Cherry\" >\n"
        "  Row \"Damson\" >\n"
        "NavigationBar \"Fruits\"\n"
        "  Button \"+\"\n");

    // The screen drawn to a PNG of the window's size at 2x.
    vyra::testing::ScopedRoot root;
    auto path = ContainerPaths::ensureDirectory(ContainerPaths::temporaryDirectory()) / "fruits.png";
    ASSERT_TRUE(driver.renderPNG(path).ok());
    auto image = Image::loadPNG(path);
    ASSERT_TRUE(image.ok());
    // 375 by 667 points at two pixels each way gives 750 by 1334.
    EXPECT_EQ((*image)->pixelWidth(), 750);
    EXPECT_EQ((*image)->pixelHeight(), 1334);
}
