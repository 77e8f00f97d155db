#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class TableView;
class View;

// A storyboard: a property list (XML or binary form) that describes an app's screens (scenes), how they
// contain one another and the segues between them. Code refers to scenes and segues only by identifier.
//
//   { "initialScene" = "Root"; "strings" = "Main";
//     "scenes" = {
//       "Root" = { "class" = "RootSplit"; "viewControllers" = ( "Primary", "Empty" );
//                  "segues" = ( { "id" = "LoginPresentation"; "kind" = "modal"; "destination" = "Login";
//                                 "presentation" = "formSheet"; } ); };
//       "Primary" = { "class" = "NavigationController"; "root" = "Projects"; };
//       "Projects" = { "class" = "ProjectList"; "title" = "PROJECTS";
//                      "navigationItem" = { "right" = ( { "system" = "compose"; "action" = "compose:"; } ); };
//                      "prototypes" = ( { "reuseIdentifier" = "InboxCell"; "style" = "value1";
//                                         "accessory" = "disclosure"; "segue" = "InboxPresentation"; } );
//                      "segues" = ( { "id" = "InboxPresentation"; "kind" = "show"; "destination" = "Inbox"; } ); };
//       "Login" = { "class" = "LoginScreen";
//                   "views" = ( { "class" = "Label"; "outlet" = "titleLabel"; "frame" = ( 20, 80, 280, 30 );
//                                 "text" = "SIGN_IN"; },
//                               { "class" = "Button"; "text" = "DONE"; "action" = "done:"; } );
//                   "segues" = ( { "id" = "UnwindLogin"; "kind" = "unwind"; "action" = "unwindLogin:"; } ); }; }; }
//
// A scene: "class" (a ClassRegistry name that makes a ViewController, or one of the toolkit's
// "ViewController", "NavigationController", "SplitViewController", "TableViewController"), optional "title";
// relations "root" (the first screen of a navigation controller) and "viewControllers" (the two columns of a
// split view); "navigationItem" ("title"; "left" and "right": bar buttons); "views" (added to the scene's view
// when it loads); "prototypes" (cells of a table-view controller's table); "segues".
// A view: "class" (a registered View class, or "View", "Label", "Button", "ImageView", "ScrollView",
// "TextView", "TableView"), "frame" (x, y, width, height), "text" (label or text view text, button title),
// "image" (a PNG beside the storyboard), "identifier" (accessibility), "hidden", "tag", "outlet" (connected to
// the scene's controller, or to the cell for prototype views), "action" (a button's touch-up, sent to the
// controller with the button), "segue" (a button performs it), "views" (subviews), "prototypes" (a table's).
// A bar button: "title" or "system" ("done", "cancel", "edit", "save", "add", "compose", "action", "trash",
// "stop", "refresh", "search", "camera", "reply", "organize", "bookmarks"), "action", "segue", "outlet".
// A prototype: "reuseIdentifier", "class" (a registered TableViewCell class or "TableViewCell"), "style"
// ("default", "value1", "value2", "subtitle"), "text", "detailText", "accessory" ("none", "disclosure",
// "checkmark", "detail", "detailDisclosure"), "views" (into the content view), "segue" (selecting the row
// performs it with the cell as sender, before the table's delegate hears of the selection).
// A segue: "id", "kind" ("show", "showDetail", "modal", "popover", "unwind"), "destination" (a scene;
// not for unwind), "action" (unwind only: the method the segue unwinds to, looked for up the chain of parents
// and presenting controllers from the source, in each with what else it contains; what the controller found
// presents is dismissed and its navigation stack pops back to it), "presentation" (modal: "fullScreen",
// "pageSheet", "formSheet", "overFullScreen", "overCurrentContext"), "animated" (default YES).
// Texts ("title", "text", "detailText") are keys of the "strings" table. Outlets and actions are names of the
// controller's (or cell's) MethodTable (MethodTarget); names it lacks are logged once and skipped, as list
// files do.
//
// Loading checks the whole file: any part of the wrong type, an unknown kind, a segue to or a relation with a
// scene that does not exist, a relation cycle, a duplicate segue identifier is an Error naming it. Classes
// are looked up when a scene is made, so bundles may register theirs later.
class Storyboard : public Object {
public:
    static constexpr const char* kInitialSceneKey = "initialScene";
    static constexpr const char* kStringsTableKey = "strings";
    static constexpr const char* kScenesKey = "scenes";
    // Views nest at most this deep.
    static constexpr size_t kMaximumViewDepth = 32;

    // Looks up a user-visible text: the key's text in the named strings table, or the key itself.
    using Localizer = std::function<std::string(const std::string& key, const std::string& table)>;

    static Result<std::shared_ptr<Storyboard>> load(const std::filesystem::path& path, Localizer localize = {});
    // The file's contents; `resources` is where its images are.
    static Result<std::shared_ptr<Storyboard>> fromValue(
        const Value& file, const std::filesystem::path& resources = {}, Localizer localize = {});

    std::string className() const override { return "Storyboard"; }
    std::vector<std::string> sceneIdentifiers() const;
    bool hasScene(const std::string& identifier) const { return m_scenes.count(identifier) > 0; }

    // A new controller for the scene (and new ones for its relations), its storyboard set. awakeFromNib is told
    // once the whole graph is made, so each controller already sits in its navigation and split containers.
    // An unknown scene, or a class that is not registered or makes no controller, is an Error naming it.
    Result<ViewControllerPtr> instantiateViewControllerWithIdentifier(const std::string& identifier);
    // The "initialScene"'s; an Error when the file names none.
    Result<ViewControllerPtr> instantiateInitialViewController();

    // For ViewController: the scene's views, prototypes and outlets, when its view has loaded.
    void loadSceneContent(ViewController& controller);
    // For ViewController::performSegueWithIdentifierSender.
    Status performSegue(ViewController& source, const std::string& identifier, const std::shared_ptr<Object>& sender);

    enum class SegueKind { Show, ShowDetail, Modal, Popover, Unwind };
    struct SegueDescription {
        std::string identifier;
        SegueKind kind = SegueKind::Show;
        std::string destination;
        std::string action;
        ModalPresentationStyle presentation = ModalPresentationStyle::FullScreen;
        bool animated = true;
    };
    struct PrototypeDescription;
    struct ViewDescription {
        std::string className;
        std::optional<Rect> frame;
        std::optional<std::string> text;
        std::string image;
        std::string identifier;
        bool hidden = false;
        long tag = 0;
        std::string outlet;
        std::string action;
        std::string segue;
        std::vector<ViewDescription> subviews;
        std::vector<PrototypeDescription> prototypes;
    };
    struct PrototypeDescription {
        std::string reuseIdentifier;
        std::string className;
        std::string style;
        std::optional<std::string> text;
        std::optional<std::string> detailText;
        std::string accessory;
        std::string segue;
        std::vector<ViewDescription> views;
    };
    struct BarButtonDescription {
        std::optional<std::string> title;
        std::string system;
        std::string action;
        std::string segue;
        std::string outlet;
    };
    struct SceneDescription {
        std::string identifier;
        std::string className;
        std::optional<std::string> title;
        std::string navigationRoot;
        std::vector<std::string> splitColumns;
        std::optional<std::string> navigationTitle;
        std::vector<BarButtonDescription> leftBarButtons;
        std::vector<BarButtonDescription> rightBarButtons;
        std::vector<ViewDescription> views;
        std::vector<PrototypeDescription> prototypes;
        std::map<std::string, SegueDescription> segues;
    };
    const SceneDescription* scene(const std::string& identifier) const;

private:
    Result<ViewControllerPtr> instantiate(const SceneDescription& scene);
    std::string localized(const std::optional<std::string>& key) const;
    std::shared_ptr<View> makeView(const ViewDescription& description, ViewController& owner, Object& outletTarget);
    void registerPrototypes(
        TableView& table, const std::vector<PrototypeDescription>& prototypes, ViewController& owner);

    std::map<std::string, SceneDescription> m_scenes;
    std::string m_initialScene;
    std::string m_stringsTable;
    std::filesystem::path m_resources;
    Localizer m_localize;
    // Controllers made by the instantiation running now, told awakeFromNib once all of them are connected.
    int m_instantiationDepth = 0;
    std::vector<ViewControllerPtr> m_awaitingAwake;
};

// One performance of a storyboard segue, handed to the source's prepareForSegueSender before it happens. For
// an unwind the destination is the controller whose action it unwinds to.
class StoryboardSegue : public Object {
public:
    StoryboardSegue(
        std::string identifier, Storyboard::SegueKind kind, ViewControllerPtr source, ViewControllerPtr destination)
        : m_identifier(std::move(identifier))
        , m_kind(kind)
        , m_source(std::move(source))
        , m_destination(std::move(destination))
    {
    }
    std::string className() const override { return "StoryboardSegue"; }

    const std::string& identifier() const { return m_identifier; }
    Storyboard::SegueKind kind() const { return m_kind; }
    const ViewControllerPtr& sourceViewController() const { return m_source; }
    const ViewControllerPtr& destinationViewController() const { return m_destination; }

private:
    std::string m_identifier;
    Storyboard::SegueKind m_kind;
    ViewControllerPtr m_source;
    ViewControllerPtr m_destination;
};

}
