/*
 * Declares a table row whose contents are plain values, settable at any time, and whose views are
 * made later, in didSetUp. Until then the view pointers are null. Both virtual hooks are called
 * during didSetUp, so a subclass must have what they need ready by then. The two view accessors
 * are not const because they may trigger that set-up.
 */
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/ListTableCell.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {

class ImageView;
class Label;
class ProgressView;
class SoftwareUpdateAnimatedIcon;
class TableView;
class WebView;

// The title row of the settings framework's software-update pages: the gear icon over its background
// picture, the update's name and publisher, a status line, a progress bar and the release-notes summary.
// Subclasses supply the background picture and the icon through the two hooks.
class SoftwareUpdateTitleCell : public ListTableCell {
public:
    // Only kProgressNone leaves the progress out of the screen text.
    enum ProgressDisplayStyle : int32_t { kProgressNone = 0, kProgressBar = 1, kProgressPaused = 2 };
    static constexpr double kIconSize = 60;

    SoftwareUpdateTitleCell();
    std::string className() const override { return "SoftwareUpdateTitleCell"; }

    virtual ImagePtr gearBackgroundImage() { return nullptr; }
    // May answer null, which leaves the cell without an icon; otherwise the cell adds the icon to
    // its content view.
    virtual std::shared_ptr<SoftwareUpdateAnimatedIcon> newSoftwareUpdateAnimatedIconWithFrame(const Rect& frame);

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const std::string& detailText() const { return m_detailText; }
    void setDetailText(std::string text);
    const std::optional<std::string>& statusMessage() const { return m_statusMessage; }
    void setStatusMessage(std::optional<std::string> message);
    float progress() const { return m_progress; }
    // Takes a fraction, 1 being 100%, and stores it as given.
    void setProgress(float progress);
    int32_t progressDisplayStyle() const { return m_progressStyle; }
    void setProgressDisplayStyle(int32_t style);
    bool animatingGearView() const { return m_animatingGear; }
    void setAnimatingGearView(bool animating);
    const std::optional<std::string>& releaseNotesSummary() const { return m_summary; }
    void setReleaseNotesSummary(std::optional<std::string> summary);
    // The small web view that shows the summary.
    std::shared_ptr<WebView> releaseNotesSummaryView();
    // Null when the hook supplied no icon.
    std::shared_ptr<SoftwareUpdateAnimatedIcon> animatedIcon();

    double preferredHeightForTable(const TableView& table);

    void refreshCellContentsWithSpecifier(const SpecifierPtr& specifier, const Value& value) override;
    void layoutSubviews() override;
    std::string screenTextLine() const override;

protected:
    void didSetUp() override;

private:
    // Adds up the same margins and summary height that layoutSubviews uses to place the views.
    double contentHeightForWidth(double width);

    std::string m_text;
    std::string m_detailText;
    std::optional<std::string> m_statusMessage;
    float m_progress = 0;
    int32_t m_progressStyle = kProgressNone;
    bool m_animatingGear = false;
    // Unset and empty both count as no summary: the web view is hidden and adds no height.
    std::optional<std::string> m_summary;

    std::shared_ptr<ImageView> m_gearBackground;
    std::shared_ptr<SoftwareUpdateAnimatedIcon> m_icon;
    std::shared_ptr<Label> m_nameLabel;
    std::shared_ptr<Label> m_publisherLabel;
    std::shared_ptr<Label> m_statusLabel;
    std::shared_ptr<ProgressView> m_progressView;
    std::shared_ptr<WebView> m_summaryView;
};

}
