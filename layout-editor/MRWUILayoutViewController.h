#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraph.h"
#include "layout-editor/UI/Vorpa/Models/MRWIconPositionsStore.h"
#include "layout-editor/UI/Vorpa/Views/MRWUIFieldOfIconsView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/SettingsViewController.h"

#include <memory>

// The layout editor's pane: the arrangement read from the store, saved after every edit, merged with changes
// made elsewhere, and reset to the defaults. A spinner stands in while there is no arrangement to show.
class MRWUILayoutViewController : public vyra::SettingsViewController,
                                  public MRWIconPostionsStoreDelegate,
                                  public MRWUIHexIconViewFactory,
                                  public MRWUIHexIconActionDelegate {
public:
    // Creates the store and reads the stored arrangement; didCreate() then makes the pane its delegate.
    explicit MRWUILayoutViewController(std::shared_ptr<MRWIconPositionsStore> store = MRWIconPositionsStore::create());
    void didCreate();
    static std::shared_ptr<MRWUILayoutViewController> create(
        std::shared_ptr<MRWIconPositionsStore> store = MRWIconPositionsStore::create());
    std::string className() const override { return "MRWUILayoutViewController"; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void storeUpdatedIconGraph(MRWIconPositionsStore& store, std::shared_ptr<MRWHexAppGraph> graph) override;
    void storeInitialSyncComplete(MRWIconPositionsStore& store, bool complete) override;

    void updatedIconGraph(const std::shared_ptr<MRWHexAppGraph>& graph);
    void createFieldOfIconsView();
    void resetIconPositions();
    void iconsEdited() override;

    // The icon factory: the clock, the live calendar, and every other app's cached icon.
    float defaultPixelDiameter() override;
    MRWUIHexIconViewPtr createIconViewWithBundleIdentifier(const std::string& bundleIdentifier) override;

    const std::shared_ptr<MRWHexAppGraph>& iconGraph() const { return m_iconGraph; }
    const std::shared_ptr<MRWIconPositionsStore>& iconPositionsStore() const { return m_iconPositionsStore; }
    std::shared_ptr<vyra::ActivityIndicatorView> spinner() const { return m_spinner.lock(); }
    std::shared_ptr<MRWUIFieldOfIconsView> fieldOfIconsView() const { return m_fieldOfIconsView.lock(); }

    // A text of the bundle's "MerrowLayoutSettings" table (empty when missing).
    static std::string localizedString(const std::string& key);

private:
    std::shared_ptr<MRWIconPositionsStore> m_iconPositionsStore;
    std::shared_ptr<MRWHexAppGraph> m_iconGraph;
    std::weak_ptr<vyra::ActivityIndicatorView> m_spinner;
    std::weak_ptr<MRWUIFieldOfIconsView> m_fieldOfIconsView;
};
