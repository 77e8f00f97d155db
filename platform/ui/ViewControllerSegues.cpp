#include "platform/ui/ViewController.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

#include <algorithm>

// Storyboard scenes of a controller: its content when the view loads, and its segues.

namespace vyra {

namespace {

Error segueError(int64_t code, const std::string& what)
{
    SystemConsoleLog::logf(LogLevel::Error, "Storyboard", "%s", what.c_str());
    return Error::withDescription(kPlatformErrorDomain, code, what);
}

bool hasAction(ViewController& controller, const std::string& action)
{
    auto target = controller.sharedAs<MethodTarget>();
    return target && target->methodTable().has(action, MethodTable::Kind::Action);
}

// The controller of a subtree with the action: the children first, the latest (a navigation stack's top) first,
// leaving out the branch the search came up from; then the controller itself.
ViewControllerPtr searchSubtree(const ViewControllerPtr& node, const std::string& action, const ViewController* skip)
{
    const auto& children = node->childViewControllers();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (it->get() == skip)
            continue;
        if (auto found = searchSubtree(*it, action, nullptr))
            return found;
    }
    return hasAction(*node, action) ? node : nullptr;
}

// The controller an unwind goes back to: up from the source through its parents and then the controllers that
// present them, each with what else it contains (the screens below in a navigation stack, a split's other
// column, the presenter's own children).
ViewControllerPtr unwindTarget(const ViewControllerPtr& source, const std::string& action)
{
    ViewControllerPtr came = source;
    auto up = [](const ViewControllerPtr& controller) {
        auto parent = controller->parentViewController();
        return parent ? parent : controller->presentingViewController();
    };
    for (auto current = up(source); current; current = up(current)) {
        if (auto found = searchSubtree(current, action, came.get()))
            return found;
        came = current;
    }
    return nullptr;
}

// After an unwind action: what the target's chain presents goes away, and a navigation stack pops back to it.
void returnTo(const ViewControllerPtr& target, bool animated)
{
    if (auto navigation = target->navigationController()) {
        const auto& stack = navigation->viewControllers();
        if (std::find(stack.begin(), stack.end(), target) != stack.end() && stack.back() != target)
            navigation->popToViewController(target, animated);
    }
    for (auto current = target; current; current = current->parentViewController()) {
        if (current->presentedViewController()) {
            current->dismissViewController(animated);
            return;
        }
    }
}

}

void ViewController::loadStoryboardContent()
{
    if (m_storyboard)
        m_storyboard->loadSceneContent(*this);
}

Status ViewController::performSegueWithIdentifierSender(
    const std::string& identifier, const std::shared_ptr<Object>& sender)
{
    if (!m_storyboard)
        return segueError(
            kErrorNotFound, className() + " has no segue \"" + identifier + "\": it does not come from a storyboard");
    return m_storyboard->performSegue(*this, identifier, sender);
}

Status Storyboard::performSegue(
    ViewController& sourceController, const std::string& identifier, const std::shared_ptr<Object>& sender)
{
    const SceneDescription* description = scene(sourceController.storyboardIdentifier());
    auto found = description ? description->segues.find(identifier) : decltype(description->segues.end()) {};
    if (!description || found == description->segues.end())
        return segueError(kErrorNotFound,
            "Storyboard scene \"" + sourceController.storyboardIdentifier() + "\" has no segue \"" + identifier + "\"");
    const SegueDescription segue = found->second;
    auto source = std::static_pointer_cast<ViewController>(sourceController.shared_from_this());

    if (segue.kind == SegueKind::Unwind) {
        auto target = unwindTarget(source, segue.action);
        if (!target)
            return segueError(kErrorNotFound,
                "Storyboard segue \"" + identifier + "\": nothing to unwind to with \"" + segue.action + "\"");
        auto performance = std::make_shared<StoryboardSegue>(identifier, segue.kind, source, target);
        source->prepareForSegueSender(*performance, sender);
        auto methods = target->sharedAs<MethodTarget>();
        if (const auto* method = methods->methodTable().find(segue.action, MethodTable::Kind::Action))
            method->send(*methods, performance);
        returnTo(target, segue.animated);
        return Status::success();
    }

    auto destination = instantiateViewControllerWithIdentifier(segue.destination);
    if (!destination.ok())
        return destination.error();
    auto performance = std::make_shared<StoryboardSegue>(identifier, segue.kind, source, *destination);
    source->prepareForSegueSender(*performance, sender);
    switch (segue.kind) {
    case SegueKind::Show:
        source->showViewController(*destination);
        break;
    case SegueKind::ShowDetail:
        source->showDetailViewController(*destination);
        break;
    case SegueKind::Modal:
        (*destination)->setModalPresentationStyle(segue.presentation);
        source->presentViewController(*destination, segue.animated);
        break;
    case SegueKind::Popover:
        (*destination)->setModalPresentationStyle(ModalPresentationStyle::Popover);
        source->presentViewController(*destination, segue.animated);
        break;
    case SegueKind::Unwind:
        break;
    }
    return Status::success();
}

}
