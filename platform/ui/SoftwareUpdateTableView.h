#pragma once

#include "platform/ui/TableView.h"

#include <memory>
#include <string>

namespace vyra {

class ActivityIndicatorView;
class Label;

// The table of the settings framework's software-update pages. Besides its rows it shows, by display mode,
// the current-version view (the text the page sets, with "Your software is up to date." under it) or the
// checking view (a spinner and "Checking for Update…"); in the rows mode only the rows show.
class SoftwareUpdateTableView : public TableView {
public:
    enum Mode : int32_t { kModeCurrentVersion = 0, kModeChecking = 1, kModeRows = 2 };

    explicit SoftwareUpdateTableView(TableViewStyle style = TableViewStyle::Grouped);
    std::string className() const override { return "SoftwareUpdateTableView"; }

    int32_t mode() const { return m_mode; }
    void setMode(int32_t mode);
    const std::string& currentVersion() const { return m_currentVersion; }
    void setCurrentVersion(std::string text);

    std::shared_ptr<Label> checkingLabel() const { return m_checkingLabel; }
    std::shared_ptr<Label> subtitleLabel() const { return m_subtitleLabel; }
    std::shared_ptr<Label> currentVersionLabel() const { return m_currentVersionLabel; }
    std::shared_ptr<ActivityIndicatorView> checkingSpinner() const { return m_spinner; }

    void layoutSubviews() override;

private:
    void updateVisibility();

    int32_t m_mode = kModeChecking;
    std::string m_currentVersion;
    std::shared_ptr<Label> m_checkingLabel;
    std::shared_ptr<Label> m_subtitleLabel;
    std::shared_ptr<Label> m_currentVersionLabel;
    std::shared_ptr<ActivityIndicatorView> m_spinner;
};

}
