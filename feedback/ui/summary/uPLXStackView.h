#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <mutex>
#include <vector>

// A vertical list of views laid out with constraints: each below the previous one at `viewSpacing`, all as wide
// as the stack; the last one's bottom holds the stack's bottom only weakly, so the stack may be taller.
class uPLXStackView : public vyra::View {
public:
    explicit uPLXStackView(const vyra::Rect& frame = {});
    std::string className() const override { return "uPLXStackView"; }

    std::vector<std::shared_ptr<vyra::View>> managedViews() const;
    double viewSpacing() const { return m_viewSpacing; }
    void setViewSpacing(double spacing);

    // Each adds the view as a subview, required not to be squeezed vertically; nil adds nothing.
    void appendView(const std::shared_ptr<vyra::View>& view);
    void prependView(const std::shared_ptr<vyra::View>& view);
    void insertViewAtIndex(const std::shared_ptr<vyra::View>& view, size_t index);
    void setViews(const std::vector<std::shared_ptr<vyra::View>>& views);
    void removeAllViews();

    // The constraints of the managed views; views moved elsewhere leave the list first.
    std::vector<std::shared_ptr<vyra::LayoutConstraint>> constraintsForAllManagedViews();

    bool requiresConstraintBasedLayout() const override { return true; }
    vyra::Size intrinsicContentSize() const override { return { -1, -1 }; }
    void updateConstraints() override;
    void layoutSubviews() override;
    void willRemoveSubview(const std::shared_ptr<vyra::View>& view) override;

private:
    void adopt(const std::shared_ptr<vyra::View>& view);
    void rebuildConstraints();

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<vyra::View>> m_managedViews;
    double m_viewSpacing = 0;
};
