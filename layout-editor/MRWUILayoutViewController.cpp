/*
 * Connects the stored arrangement, the graph held in memory and the view that edits it. The
 * constructor loads the graph, didCreate subscribes to the store, and viewDidLoad shows either the
 * field of icons or the spinner. Changes from the store then pass through updatedIconGraph, while
 * edits and resets go the other way, from the graph into savePositions. The field works on the
 * same graph object as the pane, so that object is changed in place for as long as the field is
 * shown.
 */
#include "layout-editor/MRWUILayoutViewController.h"

#include "layout-editor/UI/Vorpa/Views/MRWUILayoutCalendarView.h"
#include "layout-editor/UI/Vorpa/Views/MRWUILayoutClockView.h"
#include "layout-editor/UI/Vorpa/Views/MRWUIVeskResourceGrabberIconView.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

MRWUILayoutViewController::MRWUILayoutViewController(std::shared_ptr<MRWIconPositionsStore> store)
    : m_iconPositionsStore(std::move(store))
{
    m_iconGraph = m_iconPositionsStore->loadPositions();
    setTitle(localizedString("MRW_LAYOUT_NAV_TITLE"));
}

void MRWUILayoutViewController::didCreate()
{
    // This cannot be done in the constructor: a shared pointer to the pane exists only once
    // make_shared has returned.
    m_iconPositionsStore->setDelegate(sharedAs<MRWUILayoutViewController>());
}

std::shared_ptr<MRWUILayoutViewController> MRWUILayoutViewController::create(
    std::shared_ptr<MRWIconPositionsStore> store)
{
    auto pane = std::make_shared<MRWUILayoutViewController>(std::move(store));
    pane->didCreate();
    return pane;
}

std::string MRWUILayoutViewController::localizedString(const std::string& key)
{
    static const vyra::ResourceBundlePtr bundle = MRWIconPositionsStore::bundleForClass();
    return bundle ? bundle->localizedStringForKey(key, "", "MerrowLayoutSettings") : std::string();
}

void MRWUILayoutViewController::viewDidLoad()
{
    if (vyra::DeviceInfo::isInternalInstall()) {
        // The pane holds the button through its navigation item, so a strong capture here would
        // keep the pane alive for good.
        std::weak_ptr<MRWUILayoutViewController> weakSelf = sharedAs<MRWUILayoutViewController>();
        navigationItem()->setRightBarButtonItem(
            std::make_shared<vyra::BarButtonItem>(localizedString("MRW_LAYOUT_INTERNAL_RESET_BUTTON"),
                vyra::BarButtonItemStyle::Plain, [weakSelf](vyra::BarButtonItem&) {
                    if (auto self = weakSelf.lock())
                        self->resetIconPositions();
                }));
    }
    view()->setBackgroundColor(vyra::Color::black());
    auto spinner = std::make_shared<vyra::ActivityIndicatorView>(vyra::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setHidesWhenStopped(true);
    view()->addSubview(spinner);
    // Only a weak reference is kept; the spinner lives as long as the view hierarchy holds it.
    m_spinner = spinner;
    // Passing the pane's own graph is fine here: no field exists yet, so the call either creates
    // one or starts the spinner when the graph is null.
    updatedIconGraph(m_iconGraph);
}

void MRWUILayoutViewController::viewDidLayoutSubviews()
{
    // Centred in the view, as its centre constraints would place it.
    if (auto spinner = m_spinner.lock()) {
        auto bounds = view()->bounds();
        spinner->setCenter({ bounds.x() + bounds.width() / 2, bounds.y() + bounds.height() / 2 });
    }
}

void MRWUILayoutViewController::storeUpdatedIconGraph(MRWIconPositionsStore&, std::shared_ptr<MRWHexAppGraph> graph)
{
    updatedIconGraph(graph);
}

void MRWUILayoutViewController::storeInitialSyncComplete(MRWIconPositionsStore&, bool)
{
}

// Without a graph the field gives way to the spinner. With a field on screen the new arrangement
// is merged into the existing graph, and otherwise the new graph replaces the old one.
void MRWUILayoutViewController::updatedIconGraph(const std::shared_ptr<MRWHexAppGraph>& graph)
{
    auto spinner = m_spinner.lock();
    if (!graph) {
        // Nothing stored, or nothing valid: wait for the next change with the spinner.
        if (auto field = m_fieldOfIconsView.lock())
            field->removeFromSuperview();
        m_fieldOfIconsView.reset();
        if (spinner)
            spinner->startAnimating();
        return;
    }
    if (spinner)
        spinner->stopAnimating();
    if (auto field = m_fieldOfIconsView.lock(); field && m_iconGraph) {
        m_iconGraph->changeToMatch(graph);
        // The match sets cells only: committed now, the next drag step cannot revert moved apps onto cells
        // that added apps hold, nor the drop save an arrangement without them.
        if (field->isDragging())
            m_iconGraph->commitMove();
        return;
    }
    m_iconGraph = graph;
    // Before the view is loaded the graph is only remembered; viewDidLoad calls this method again
    // and builds the field then.
    if (isViewLoaded())
        createFieldOfIconsView();
}

void MRWUILayoutViewController::createFieldOfIconsView()
{
    auto field = MRWUIFieldOfIconsView::create(view()->bounds(), m_iconGraph, sharedAs<MRWUILayoutViewController>(),
        MRWFieldOptionEditing | MRWFieldOptionZoom);
    field->setActionDelegate(sharedAs<MRWUILayoutViewController>());
    view()->addSubview(field);
    m_fieldOfIconsView = field;
}

float MRWUILayoutViewController::defaultPixelDiameter()
{
    return MRWUILayoutIconView::defaultDiameter();
}

MRWUIHexIconViewPtr MRWUILayoutViewController::createIconViewWithBundleIdentifier(const std::string& bundleIdentifier)
{
    if (bundleIdentifier == "com.quelm.merrow.clock")
        return MRWUILayoutClockView::create();
    if (bundleIdentifier == "com.quelm.VeskCalendar")
        return MRWUILayoutCalendarView::create();
    return MRWUIVeskResourceGrabberIconView::createWithBundleID(bundleIdentifier);
}

void MRWUILayoutViewController::resetIconPositions()
{
    auto defaults = m_iconPositionsStore->loadDefaultPositions();
    if (!m_iconGraph) {
        m_iconPositionsStore->savePositions(defaults);
        // The store does not report its own write: show the defaults instead of the spinner.
        if (isViewLoaded())
            updatedIconGraph(defaults);
        return;
    }
    // The graph is reset in place because the field on screen draws from this very object; it is
    // then scrolled back to the origin and laid out again before the result is saved.
    m_iconGraph->resetToDefaults(defaults);
    if (auto field = m_fieldOfIconsView.lock()) {
        field->setContentOffset({ 0, 0 });
        field->layoutAnimated(true);
    }
    m_iconPositionsStore->savePositions(m_iconGraph);
}

void MRWUILayoutViewController::iconsEdited()
{
    if (m_iconGraph)
        m_iconPositionsStore->savePositions(m_iconGraph);
}
