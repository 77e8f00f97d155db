#pragma once

#include "platform/ui/ListAppearance.h"
#include "platform/ui/Specifier.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>

namespace vyra {

class Control;
class Slider;
class TextField;

// The cell of a settings row: title, icon and, by the row's kind, a value text, a switch, a slider, a
// segmented control or a text field. The list controller fills it from the row and its value; a control
// that the user changes reports the new value through the value-changed handler.
class ListTableCell : public TableViewCell {
public:
    using ValueChangedHandler = std::function<void(const Value& value)>;

    explicit ListTableCell(CellType type = CellType::Link, std::string reuseIdentifier = {});
    std::string className() const override { return "ListTableCell"; }

    static std::string reuseIdentifierForCellType(CellType type);
    static TableViewCellStyle cellStyleForCellType(CellType type);
    // Whether a value text would be cut short in the value cell of `row` in a table this wide: the value
    // gets what the icon, the title, the margins and the gap between them leave of the row.
    static bool valueWouldBeShortened(const Specifier& row, const std::string& value, double tableWidth);

    CellType cellType() const { return m_type; }
    // Cells made by class name start as link cells; the list gives them the kind of their row.
    void setCellType(CellType type);
    SpecifierPtr specifier() const { return m_specifier.lock(); }
    // Shows the row with `value` (its getter's answer).
    virtual void refreshCellContentsWithSpecifier(const SpecifierPtr& specifier, const Value& value);
    void setValueChangedHandler(ValueChangedHandler handler) { m_valueChanged = std::move(handler); }
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }

    std::shared_ptr<Control> control() const { return m_control; }
    // The colours of the list showing the cell.
    const ListAppearance& listAppearance() const { return m_appearance; }
    void setListAppearance(const ListAppearance& appearance);
    // Adds the subviews (once); the first refresh or layout does it.
    void ensureSetUp();
    std::shared_ptr<TextField> textField() const;

    // What a long press on the cell does (copyable rows); none removes it.
    void setLongPressHandler(std::function<void()> handler);

    void layoutSubviews() override;
    void prepareForReuse() override;

protected:
    // Cells of a class that draws its row in another style than its kind's.
    ListTableCell(CellType type, TableViewCellStyle style, std::string reuseIdentifier);
    // Subclasses add their own subviews here.
    virtual void didSetUp() { }
    // The control of a slider row; cells with a slider of their own answer it here.
    virtual std::shared_ptr<Slider> newSlider() const;
    void reportValue(const Value& value);
    void makeControl();
    void applyListColors();

private:
    CellType m_type;
    std::weak_ptr<Specifier> m_specifier;
    std::shared_ptr<Control> m_control;
    ValueChangedHandler m_valueChanged;
    std::function<void()> m_longPress;
    bool m_hasLongPressRecognizer = false;
    bool m_checked = false;
    bool m_setUp = false;
    ListAppearance m_appearance;
};

using ListTableCellPtr = std::shared_ptr<ListTableCell>;

}
