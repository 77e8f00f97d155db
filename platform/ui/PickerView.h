/*
 * Declares a picker of side-by-side wheels and the two interfaces it talks to. The data source
 * says how many components and rows there are, and the delegate supplies titles and hears of
 * selections made by the user. The picker itself stores only the selected rows.
 */
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace vyra {

class PickerView;

// The counts are not cached: drawing, taps and selection ask for them again, so the answers should
// be quick and agree with each other.
class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual long numberOfComponentsInPickerView(PickerView&) = 0;
    virtual long pickerViewNumberOfRowsInComponent(PickerView&, long component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // The empty default leaves the rows blank.
    virtual std::string pickerViewTitleForRowForComponent(PickerView&, long, long) { return {}; }
    // Comes after the selection is stored, so selectedRowInComponent already gives the new row.
    virtual void pickerViewDidSelectRowInComponent(PickerView&, long, long) { }
    virtual double pickerViewRowHeightForComponent(PickerView&, long) { return 32; }
    virtual double pickerViewWidthForComponent(PickerView&, long) { return 0; }
};

// Spinning wheels of rows, one selected row per component.
class PickerView : public View {
public:
    // sizeThatFits returns this height whatever height is offered.
    static constexpr double kHeight = 216;

    PickerView();
    std::string className() const override { return "PickerView"; }

    std::weak_ptr<PickerViewDataSource> dataSource() const { return m_dataSource; }
    void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource);
    std::weak_ptr<PickerViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<PickerViewDelegate> delegate);

    long numberOfComponents() const;
    long numberOfRowsInComponent(long component) const;
    void reloadAllComponents();
    void reloadComponent(long component);
    // -1 when the component has no rows.
    long selectedRowInComponent(long component) const;
    // Programmatic: no delegate callback.
    void selectRowInComponent(long row, long component, bool animated = false);
    // As the user spinning the wheel does: selects and tells the delegate.
    void userSelectRowInComponent(long row, long component);
    std::string titleForRowForComponent(long row, long component) const;

    Size sizeThatFits(Size size) const override;
    void touchesEnded(const TouchList& touches) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const override;

private:
    void syncSelection();
    // Both are held weakly, so the owner must keep them alive; without a data source the picker
    // has no components.
    std::weak_ptr<PickerViewDataSource> m_dataSource;
    std::weak_ptr<PickerViewDelegate> m_delegate;
    // Indexed by component; -1 marks one without rows.
    std::vector<long> m_selected;
};

}
