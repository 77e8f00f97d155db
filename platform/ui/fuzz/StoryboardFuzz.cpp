// Storyboards: any file gives a storyboard or an error; every scene of a storyboard is made (or names why it
// cannot be), and its view, views and prototype cells load without a crash, whatever the file names.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableViewController.h"

using namespace vyra;

// Takes one file through the whole life of its scenes: load, instantiate by identifier, load the
// view, dequeue the prototypes, perform the segues. A file that does not load ends the run
// quietly; only a failed check or a crash counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vyra::testing::ScopedRoot root;
    auto path = root.path() / "Fuzz.storyboard";
    if (!fuzz::writeFile(path, fuzz::textOf(data, size)))
        return 0;
    auto storyboard = Storyboard::load(path);
    if (!storyboard)
        return 0;
    for (const auto& identifier : (*storyboard)->sceneIdentifiers()) {
        auto controller = (*storyboard)->instantiateViewControllerWithIdentifier(identifier);
        // A scene that cannot be made is acceptable as long as its error says why. The loop goes
        // on, so one bad scene does not hide the others.
        if (!controller) {
            VYRA_FUZZ_CHECK(!controller.error().description().empty());
            continue;
        }
        // The controller must carry the identifier it was asked for, even when the file links
        // several scenes together.
        VYRA_FUZZ_CHECK((*controller)->storyboardIdentifier() == identifier);
        (*controller)->loadViewIfNeeded();
        // Prototypes are dequeued only where the made controller really is a table controller,
        // whatever class name the scene gives. This comes after the view is loaded, and the cells
        // themselves are dropped.
        if (auto table = std::dynamic_pointer_cast<TableViewController>(*controller)) {
            for (const auto& prototype : (*storyboard)->scene(identifier)->prototypes)
                (void)table->tableView()->dequeueReusableCellWithIdentifier(prototype.reuseIdentifier);
        }
        // Segues of a controller outside a window go nowhere, but are looked up and prepared.
        for (const auto& segue : (*storyboard)->scene(identifier)->segues)
            (void)(*controller)->performSegueWithIdentifierSender(segue.first, nullptr);
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // Builds one segue entry. An unwind names a method, so its target goes under "action"; the
    // other kinds name a scene under "destination". For example, ("Back", "unwind",
    // "unwindLoginFlow:") gives an "action" key and no "destination".
    auto segue = [](const char* id, const char* kind, const char* target) {
        Dictionary d { { "id", id }, { "kind", kind } };
        // The kind is wrapped in a string because comparing two char pointers would compare
        // addresses, not text.
        d[std::string(kind) == "unwind" ? "action" : "destination"] = target;
        return Value(d);
    };
    // The scenes form a connected graph: Root holds Primary and Empty, Primary's root is List,
    // List's segues lead to Screen and Empty, and Root's "Login" segue leads to Flow, whose root
    // is Screen again. A mutated identifier therefore breaks a link that some other scene uses.
    Dictionary scenes;
    scenes["Root"] = Dictionary { { "class", "SplitViewController" },
        { "viewControllers", Array { "Primary", "Empty" } }, { "segues", Array { segue("Login", "modal", "Flow") } } };
    scenes["Primary"] = Dictionary { { "class", "NavigationController" }, { "root", "List" } };
    scenes["Empty"] = Dictionary { { "class", "ViewController" }, { "title", "EMPTY" } };
    // The prototype cell names the "Open" segue, which is defined in the same scene's list below.
    // It also carries a nested view with an outlet and a frame, so the cell's own view loading is
    // reached.
    scenes["List"] = Dictionary { { "class", "TableViewController" },
        { "navigationItem",
            Dictionary { { "title", "LIST" },
                { "right", Array { Dictionary { { "system", "compose" }, { "action", "compose:" } } } } } },
        { "prototypes",
            Array { Dictionary { { "reuseIdentifier", "InboxCell" }, { "style", "value1" },
                { "accessory", "disclosure" }, { "segue", "Open" }, { "text", "INBOX" },
                { "views",
                    Array { Dictionary {
                        { "class", "Label" }, { "outlet", "nameLabel" }, { "frame", Array { 1, 2, 3, 4 } } } } } } } },
        { "segues",
            Array { segue("Open", "show", "Screen"), segue("Detail", "showDetail", "Screen"),
                segue("Pop", "popover", "Empty") } } };
    scenes["Flow"] = Dictionary { { "class", "NavigationController" }, { "root", "Screen" } };
    // Views nest here: a hidden scroll view holds a text view, and a plain table view brings
    // prototypes of its own outside a table controller. The "Sheet" segue is written out by hand
    // because the helper has no place for "presentation" and "animated".
    scenes["Screen"] = Dictionary { { "class", "ViewController" },
        { "views",
            Array { Dictionary { { "class", "Button" }, { "text", "GO" }, { "action", "go:" }, { "segue", "Back" },
                        { "tag", 3 } },
                Dictionary { { "class", "ScrollView" }, { "hidden", true },
                    { "views", Array { Dictionary { { "class", "TextView" }, { "text", "LEGAL" } } } } },
                Dictionary { { "class", "TableView" },
                    { "prototypes", Array { Dictionary { { "reuseIdentifier", "Row" } } } } } } },
        { "segues",
            Array { segue("Back", "unwind", "unwindLoginFlow:"),
                Value(Dictionary { { "id", "Sheet" }, { "kind", "modal" }, { "destination", "Empty" },
                    { "presentation", "formSheet" }, { "animated", false } }) } } };
    Dictionary file { { "initialScene", "Root" }, { "strings", "Main" }, { "scenes", scenes } };
    std::vector<std::string> result;
    // The full storyboard is offered in both encodings, giving up to two seeds before the small
    // one below.
    for (auto format : { PropertyListCodec::Format::Xml, PropertyListCodec::Format::Binary }) {
        if (auto bytes = PropertyListCodec::serialize(Value(file), format))
            result.push_back(fuzz::bytesText(*bytes));
    }
    // A cycle and a ghost class.
    Dictionary cycle { { "scenes",
        Dictionary { { "A", Dictionary { { "class", "NavigationController" }, { "root", "B" } } },
            { "B", Dictionary { { "class", "Ghost" } } } } } };
    // A small XML seed in which scene A takes B as its root and B names the class "Ghost", so
    // making A depends on making B.
    if (auto bytes = PropertyListCodec::serialize(Value(cycle), PropertyListCodec::Format::Xml))
        result.push_back(fuzz::bytesText(*bytes));
    return result;
}
