// "Sample": a small built-in program of the launcher that shows the settings list kit at work (a navigation
// stack of lists with a switch, a radio group, links, a choice list and a confirmed button). It is a demo
// for trying the launcher and its scripts, not part of any product.
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/ListController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgramTable.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace vyra::launcher {

namespace {

// Preferences domain shared by the rows of both lists that have a key.
constexpr const char* kSampleDomain = "com.example.launcher.sample";

// The page behind the "About" link: one group with two rows that only show text. It adds no
// methods to the method table, so the getter it names has to come from ListController.
class SampleDetailController : public ListController {
public:
    std::string className() const override { return "SampleDetailController"; }
    SpecifierList specifiers() override
    {
        // The rows are built once, and later calls return the same objects, so changes made to a
        // row are kept.
        if (hasCachedSpecifiers())
            return cachedSpecifiers();
        setTitle("About");
        auto group = Specifier::groupSpecifier("Device");
        group->setFooterText("The sample program of the phone launcher.");
        auto name = Specifier::create("Name", nullptr, {}, {}, {}, CellType::TitleValue);
        // No row here writes the key "name", so this text shows unless the domain already holds a
        // value.
        name->setDefaultValue("Sample Phone");
        name->setKey("name");
        name->setDefaultsDomain(kSampleDomain);
        name->setTarget(std::static_pointer_cast<ListController>(shared_from_this()));
        name->setGetter("readPreferenceValue:");
        auto version = Specifier::create("Version", nullptr, {}, {}, {}, CellType::StaticText);
        setCachedSpecifiers({ group, name, version });
        return cachedSpecifiers();
    }
};

// The first page. Wrist detection is a field of this object, reached through the methods in the
// table below, while orientation and text size go through the inherited preference methods into
// the sample domain.
class SampleListController : public ListController {
public:
    std::string className() const override { return "SampleListController"; }
    static const MethodTable& classMethodTable()
    {
        // Built on the first call and kept. Rows name their methods as strings, so these names
        // must match those given to the specifiers letter by letter, colons included. The parent's
        // table is passed in so that inherited names such as "readPreferenceValue:" are found too.
        static const MethodTable table = [] {
            MethodTable t("SampleListController", &ListController::classMethodTable());
            t.add("wristDetection:", &SampleListController::wristDetection);
            t.add("setWristDetection:specifier:", &SampleListController::setWristDetectionSpecifier);
            t.add("resetAll:", &SampleListController::resetAll);
            return t;
        }();
        return table;
    }
    const MethodTable& methodTable() const override { return classMethodTable(); }

    SpecifierList specifiers() override
    {
        if (hasCachedSpecifiers())
            return cachedSpecifiers();
        setTitle("My Watch");
        auto self = std::static_pointer_cast<SampleListController>(shared_from_this());
        SpecifierList rows;
        auto wristGroup = Specifier::groupSpecifier("Wrist");
        // Chosen from the state at the time the list is built; setWristDetectionSpecifier picks
        // between the same two texts, so both places have to change together.
        wristGroup->setFooterText(
            m_wristDetection ? "Your watch locks when you take it off." : "Your watch stays unlocked off the wrist.");
        // setWristDetectionSpecifier finds the group again by this identifier.
        wristGroup->setIdentifier("WRIST_GROUP");
        rows.push_back(wristGroup);
        auto wrist = Specifier::create(
            "Wrist Detection", self, "setWristDetection:specifier:", "wristDetection:", {}, CellType::Switch);
        wrist->setIdentifier("WRIST_ID");
        rows.push_back(wrist);

        auto hand = Specifier::groupSpecifier("Watch Orientation");
        // The group holds the key, the default and the accessors for the whole choice; the rows
        // under it carry only a value. The default "left" equals the value of "Left Wrist", so
        // that row is the chosen one while nothing is stored.
        hand->setRadioGroup(true);
        hand->setTarget(self);
        hand->setKey("wrist");
        hand->setDefaultsDomain(kSampleDomain);
        hand->setDefaultValue("left");
        hand->setGetter("readPreferenceValue:");
        hand->setSetter("setPreferenceValue:specifier:");
        rows.push_back(hand);
        for (auto [title, value] : { std::pair { "Left Wrist", "left" }, std::pair { "Right Wrist", "right" } }) {
            auto choice = Specifier::create(title, self, {}, {}, {}, CellType::ListItem);
            choice->setValue(value);
            rows.push_back(choice);
        }

        rows.push_back(Specifier::groupSpecifier());
        // The page is named as a string and made through the class registry, so this has to match
        // the class registered at the end.
        rows.push_back(Specifier::create("About", self, {}, {}, "SampleDetailController", CellType::Link));
        auto size = Specifier::create(
            "Text Size", self, "setPreferenceValue:specifier:", "readPreferenceValue:", {}, CellType::LinkList);
        size->setKey("textSize");
        size->setDefaultsDomain(kSampleDomain);
        size->setDefaultValue(2);
        // Values and titles belong together by position, so the default 2 above reads "Medium".
        size->setValuesAndTitles({ 1, 2, 3 }, { "Small", "Medium", "Large" });
        rows.push_back(size);

        rows.push_back(Specifier::groupSpecifier());
        rows.push_back(Specifier::deleteButtonSpecifier("Reset All Settings", self, "resetAll:"));
        setCachedSpecifiers(rows);
        return rows;
    }

    Value wristDetection(Specifier&) { return m_wristDetection; }
    void setWristDetectionSpecifier(const Value& value, Specifier&)
    {
        m_wristDetection = value.toBool();
        // The field is set before this, as the new footer depends on it. Only the group is
        // reloaded, because the footer is the one thing that changes besides the switch itself.
        auto group = specifierForID("WRIST_GROUP");
        group->setFooterText(
            m_wristDetection ? "Your watch locks when you take it off." : "Your watch stays unlocked off the wrist.");
        reloadSpecifier(group);
    }
    void resetAll(Specifier&)
    {
        // Set before the reload, so that a list built anew takes its footer and switch from the
        // restored value.
        m_wristDetection = true;
        reloadSpecifiers();
    }

private:
    // Kept in memory only, so each new controller starts with detection on.
    bool m_wristDetection = true;
};

// Builds the interface at launch: the list inside a navigation stack inside a window.
class SampleAppDelegate : public Object, public ApplicationDelegate {
public:
    std::string className() const override { return "SampleAppDelegate"; }
    bool applicationDidFinishLaunchingWithOptions(Application& application, const Dictionary&) override
    {
        auto list = std::make_shared<SampleListController>();
        auto navigation = NavigationController::createWithRootViewController(list);
        CompanionPalette::styleNavigationBar(*navigation->navigationBar());
        // The navigation controller is created around the list, so the list can be told of it only
        // now.
        list->setRootController(navigation);
        // Held in a member, so the window outlives this method. It gets its content and is
        // registered before it is shown.
        m_window = std::make_shared<Window>(Screen::mainScreen().bounds());
        m_window->setRootViewController(navigation);
        application.registerWindow(m_window);
        m_window->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<Window> m_window;
};

// Both classes are looked up by name, one by the "About" link and one by the program entry below.
// SampleListController is created directly in the delegate and needs no entry.
VYRA_REGISTER_CLASS(SampleDetailController);
VYRA_REGISTER_CLASS(SampleAppDelegate);

// Registered during static initialization, so main finds "Sample" in the program table and runs it
// in its own process. The delegate's name must be the one registered above.
ProgramTable::Registration sampleProgram(
    { "Sample", "Application", "SampleAppDelegate", {}, "a demo of the settings list kit" });

}

}
