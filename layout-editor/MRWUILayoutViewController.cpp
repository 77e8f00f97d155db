#include "layout-editor/MRWUILayoutViewController.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

MRWUILayoutViewController::MRWUILayoutViewController()
    : m_iconPositionsStore(MRWIconPositionsStore::create())
{
    m_iconGraph = m_iconPositionsStore->loadPositions();
    setTitle(localizedString("MRW_LAYOUT_NAV_TITLE"));
}

void MRWUILayoutViewController::didCreate()
{
    m_iconPositionsStore->setDelegate(sharedAs<MRWUILayoutViewController>());
}

std::shared_ptr<MRWUILayoutViewController> MRWUILayoutViewController::create()
{
    auto pane = std::make_shared<MRWUILayoutViewController>();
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
    m_spinner = spinner;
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
    if (!m_fieldOfIconsView.expired() && m_iconGraph) {
        m_iconGraph->changeToMatch(graph);
        return;
    }
    m_iconGraph = graph;
    if (isViewLoaded())
        createFieldOfIconsView();
}

void MRWUILayoutViewController::createFieldOfIconsView()
{
    // The icon field draws and edits the graph; until it is built the pane shows the black background.
}

void MRWUILayoutViewController::resetIconPositions()
{
    auto defaults = m_iconPositionsStore->loadDefaultPositions();
    if (!m_iconGraph) {
        m_iconPositionsStore->savePositions(defaults);
        return;
    }
    m_iconGraph->resetToDefaults(defaults);
    m_iconPositionsStore->savePositions(m_iconGraph);
}

void MRWUILayoutViewController::iconsEdited()
{
    if (m_iconGraph)
        m_iconPositionsStore->savePositions(m_iconGraph);
}
