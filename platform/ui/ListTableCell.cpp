/*
 * Builds, fills and lays out a settings row, with the row's kind choosing the control, the texts
 * and the selection style. Construction only records the kind and colours; ensureSetUp later makes
 * the subviews once, and each refresh writes the row and its value into them. User changes travel
 * the other way, from the control's action through reportValue to the handler. The row is held
 * weakly, so code that runs later has to fetch it again and check it. Reuse drops the row and its
 * handlers but keeps the control.
 */
#include "platform/ui/ListTableCell.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

namespace vyra {

namespace {

// Matches the whole name, case included; an empty or unknown name gives the default keyboard.
KeyboardType keyboardTypeNamed(const std::string& name)
{
    if (name == "NumberPad")
        return KeyboardType::NumberPad;
    if (name == "PhonePad")
        return KeyboardType::PhonePad;
    if (name == "URL")
        return KeyboardType::URL;
    if (name == "ASCIICapable")
        return KeyboardType::ASCIICapable;
    if (name == "NumbersAndPunctuation")
        return KeyboardType::NumbersAndPunctuation;
    return KeyboardType::Default;
}

}

ListTableCell::ListTableCell(CellType type, std::string reuseIdentifier)
    : ListTableCell(type, cellStyleForCellType(type), std::move(reuseIdentifier))
{
}

// An empty identifier is replaced by the one derived from the kind, so cells made without a name
// still share a reuse identifier with others of their kind.
ListTableCell::ListTableCell(CellType type, TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, reuseIdentifier.empty() ? reuseIdentifierForCellType(type) : std::move(reuseIdentifier))
    , m_type(type)
{
    setBackgroundColor(m_appearance.foregroundColor);
}

// Compares the value's width with what the row has left. With a title 100 wide and an icon 29
// wide, used is 30 + 100 + 8 + 29 + 15 = 182, so a table 320 wide leaves 138: a value 138 wide
// still fits, one 139 wide does not.
bool ListTableCell::valueWouldBeShortened(const Specifier& row, const std::string& value, double tableWidth)
{
    // The value cell's layout: margin, icon and its gap, title, a gap of 8, the value, margin.
    constexpr double kMargin = 15;
    constexpr double kGap = 8;
    // Title and value of a value cell are both in the 17-point system font.
    Font font = Font::systemFont(17);
    double used = 2 * kMargin + font.measure(row.name()).width + kGap;
    if (auto icon = row.icon())
        used += icon->size().width + kMargin;
    return font.measure(value).width > tableWidth - used;
}

// The cell must already be owned by a shared_ptr when the first handler is set, because
// shared_from_this throws otherwise.
void ListTableCell::setLongPressHandler(std::function<void()> handler)
{
    m_longPress = std::move(handler);
    if (!m_longPress || m_hasLongPressRecognizer)
        return;
    // One recognizer serves the cell for good. Its closure reads m_longPress at the time of the
    // press, so a later handler simply replaces the earlier one, and an empty handler makes the
    // press do nothing.
    m_hasLongPressRecognizer = true;
    // A strong pointer here would make the cell and its own recognizer keep each other alive.
    std::weak_ptr<ListTableCell> weakSelf = std::static_pointer_cast<ListTableCell>(shared_from_this());
    addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([weakSelf](GestureRecognizer& recognizer) {
        auto self = weakSelf.lock();
        // The recognizer is continuous and goes on to Changed and Ended; without the test for
        // Began one press would run the handler several times.
        if (self && self->m_longPress && recognizer.state() == GestureRecognizerState::Began)
            self->m_longPress();
    }));
}

void ListTableCell::setListAppearance(const ListAppearance& appearance)
{
    m_appearance = appearance;
    setBackgroundColor(m_appearance.foregroundColor);
    // Before set-up there is nothing but the background to colour; ensureSetUp applies the stored
    // appearance afterwards.
    if (m_setUp)
        applyListColors();
}

// The detail label and the text field exist only for some styles and kinds, so both are checked
// before use.
void ListTableCell::applyListColors()
{
    if (auto highlight = selectedBackgroundView())
        highlight->setBackgroundColor(m_appearance.cellHighlightColor);
    textLabel()->setTextColor(m_appearance.textColor);
    if (auto detail = detailTextLabel())
        detail->setTextColor(m_appearance.altTextColor);
    if (auto field = textField()) {
        field->setTextColor(m_appearance.editableTextColor);
        field->setPlaceholderColor(m_appearance.editablePlaceholderTextColor);
        field->setTintColor(m_appearance.editableInsertionPointColor);
    }
}

void ListTableCell::ensureSetUp()
{
    // Subviews are added once the cell is owned: views link to their superview through shared_from_this.
    if (m_setUp)
        return;
    // Set before the work starts, so that a nested call made while subviews are being added
    // returns at once instead of adding them twice.
    m_setUp = true;
    setSelectedBackgroundView(std::make_shared<View>());
    makeControl();
    applyListColors();
    // Comes last, so that a subclass finds the control made and the colours applied.
    didSetUp();
}

std::string ListTableCell::reuseIdentifierForCellType(CellType type)
{
    return std::string("ListTableCell.") + cellTypeName(type);
}

// The kinds listed here write to the detail label during a refresh without checking it, so they
// need a style that has one. A cell that starts as a link can therefore become either of the other
// two.
TableViewCellStyle ListTableCell::cellStyleForCellType(CellType type)
{
    switch (type) {
    case CellType::Link:
    case CellType::LinkList:
    case CellType::TitleValue:
        return TableViewCellStyle::Value1;
    default:
        return TableViewCellStyle::Default;
    }
}

// Before set-up only the kind is recorded, and ensureSetUp makes the matching control later.
// Afterwards the old control is exchanged for a new one, which shows no value until the next
// refresh. The value-changed handler stays in place.
void ListTableCell::setCellType(CellType type)
{
    if (type == m_type)
        return;
    m_type = type;
    if (!m_setUp)
        return;
    if (m_control)
        m_control->removeFromSuperview();
    m_control = nullptr;
    // Needed besides removing m_control, because a spinner sits in the accessory view without
    // being stored as the control.
    setAccessoryView(nullptr);
    makeControl();
    applyListColors();
}

std::shared_ptr<Slider> ListTableCell::newSlider() const
{
    return std::make_shared<Slider>();
}

// Switches and spinners go into the accessory view, while sliders, segments and fields go into the
// content view and are placed by layoutSubviews. Other kinds leave m_control null. The slider
// comes from the virtual newSlider, which reaches a subclass's version because set-up runs after
// construction.
void ListTableCell::makeControl()
{
    switch (m_type) {
    case CellType::Switch: {
        auto control = std::make_shared<Switch>();
        control->setOnTintColor(CompanionPalette::tintColor());
        control->addAction([this](Control& sender) { reportValue(static_cast<Switch&>(sender).isOn()); },
            ControlEvents::kValueChanged);
        setAccessoryView(control);
        m_control = control;
        break;
    }
    case CellType::Slider: {
        auto control = newSlider();
        control->setMinimumTrackTintColor(CompanionPalette::tintColor());
        control->addAction([this](Control& sender) { reportValue(static_cast<Slider&>(sender).value()); },
            ControlEvents::kValueChanged);
        contentView()->addSubview(control);
        m_control = control;
        break;
    }
    case CellType::Segment: {
        auto control = std::make_shared<SegmentedControl>();
        control->setTintColor(CompanionPalette::tintColor());
        control->addAction(
            [this](Control& sender) {
                auto& segments = static_cast<SegmentedControl&>(sender);
                auto row = specifier();
                long index = segments.selectedSegmentIndex();
                // The row may be gone by now, and a negative index means that no segment is
                // selected.
                if (!row || index < 0)
                    return;
                Array values = row->values();
                // A row with more titles than values reports the bare index for the surplus: with
                // three titles and two values, the third segment reports 2.
                reportValue(static_cast<size_t>(index) < values.size() ? values[index] : Value(index));
            },
            ControlEvents::kValueChanged);
        contentView()->addSubview(control);
        m_control = control;
        break;
    }
    case CellType::EditText:
    case CellType::SecureEditText: {
        auto field = std::make_shared<TextField>();
        field->setTextAlignment(TextAlignment::Left);
        field->setSecureTextEntry(m_type == CellType::SecureEditText);
        field->addAction([this](Control& sender) { reportValue(static_cast<TextField&>(sender).text()); },
            ControlEvents::kEditingDidEnd | ControlEvents::kEditingDidEndOnExit);
        // Rows that follow every keystroke (a PIN field) hear each change, not only the end of editing.
        field->addAction(
            [this](Control& sender) {
                auto row = specifier();
                if (row && row->property(SpecifierKey::kLiveUpdates).toBool())
                    reportValue(static_cast<TextField&>(sender).text());
            },
            ControlEvents::kEditingChanged);
        contentView()->addSubview(field);
        m_control = field;
        break;
    }
    case CellType::Spinner: {
        auto spinner = std::make_shared<ActivityIndicatorView>();
        spinner->startAnimating();
        setAccessoryView(spinner);
        break;
    }
    default:
        break;
    }
}

std::shared_ptr<TextField> ListTableCell::textField() const
{
    if (m_type != CellType::EditText && m_type != CellType::SecureEditText)
        return nullptr;
    // Null until set-up has made the field, even for the text kinds.
    return std::static_pointer_cast<TextField>(m_control);
}

void ListTableCell::reportValue(const Value& value)
{
    // The handler may reload the list and with it this cell; keep both alive through the call.
    auto self = weak_from_this().lock();
    // Works on a copy, because the handler may lead to prepareForReuse, which clears
    // m_valueChanged and would otherwise destroy the function while it runs.
    if (auto handler = m_valueChanged)
        handler(value);
}

void ListTableCell::setChecked(bool checked)
{
    m_checked = checked;
    setAccessoryType(checked ? TableViewCellAccessoryType::Checkmark : TableViewCellAccessoryType::None);
}

// Sets what the kinds have in common first, then lets the switch adjust it for the kind. It can
// run again and again on one cell, so what an earlier row set, such as text colour or icon, is
// written anew. A null row only clears the stored row and leaves the contents as they are.
void ListTableCell::refreshCellContentsWithSpecifier(const SpecifierPtr& specifier, const Value& value)
{
    ensureSetUp();
    m_specifier = specifier;
    if (!specifier)
        return;
    bool enabled = specifier->enabled();
    setAccessibilityIdentifier(specifier->identifier());
    auto label = textLabel();
    label->setText(specifier->name());
    label->setEnabled(enabled);
    label->setTextColor(enabled ? m_appearance.textColor : m_appearance.altTextColor);
    label->setTextAlignment(TextAlignment::Left);
    if (auto icon = specifier->icon())
        imageView()->setImage(icon);
    else if (auto view = imageViewIfCreated())
        view->setImage(nullptr);

    setSelectionStyle(TableViewCellSelectionStyle::Default);
    switch (m_type) {
    case CellType::Link:
        setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        detailTextLabel()->setText(value.isNull() ? std::string() : value.toString());
        break;
    case CellType::LinkList: {
        setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        std::string title = specifier->titleForValue(value, true);
        // A value without a title is shown as its own text, while a null value leaves the detail
        // empty.
        detailTextLabel()->setText(title.empty() && !value.isNull() ? value.toString() : title);
        break;
    }
    case CellType::TitleValue: {
        setSelectionStyle(TableViewCellSelectionStyle::None);
        std::string title = specifier->titleForValue(value, true);
        detailTextLabel()->setText(title.empty() ? value.toString() : title);
        break;
    }
    case CellType::Switch: {
        setSelectionStyle(TableViewCellSelectionStyle::None);
        auto control = std::static_pointer_cast<Switch>(m_control);
        control->setOn(value.toBool(), false);
        control->setEnabled(enabled);
        control->setAccessibilityIdentifier(specifier->identifier());
        break;
    }
    case CellType::Slider: {
        setSelectionStyle(TableViewCellSelectionStyle::None);
        auto control = std::static_pointer_cast<Slider>(m_control);
        control->setMinimumValue(specifier->property(SpecifierKey::kMinimum).toReal(0));
        control->setMaximumValue(specifier->property(SpecifierKey::kMaximum).toReal(1));
        control->setSegmentCount(static_cast<int>(specifier->property(SpecifierKey::kSegmentCount).toInteger()));
        // The range is set first, since a value that gives no number falls back to the minimum
        // just stored.
        control->setValue(value.toReal(control->minimumValue()), false);
        control->setEnabled(enabled);
        control->setAccessibilityIdentifier(specifier->identifier());
        if (auto left = specifier->objectProperty<Image>("leftImage"))
            control->setMinimumValueImage(left);
        if (auto right = specifier->objectProperty<Image>("rightImage"))
            control->setMaximumValueImage(right);
        // The slider starts at the left margin, where the title would be drawn, so the title is
        // emptied.
        label->setText({});
        break;
    }
    case CellType::Segment: {
        setSelectionStyle(TableViewCellSelectionStyle::None);
        auto control = std::static_pointer_cast<SegmentedControl>(m_control);
        control->removeAllSegments();
        auto titles = specifier->titles();
        for (size_t i = 0; i < titles.size(); ++i)
            control->insertSegmentWithTitle(titles[i], i);
        // Stays -1, no selection, when no value matches; among equal values the last one wins.
        long selected = -1;
        Array values = specifier->values();
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i] == value)
                selected = static_cast<long>(i);
        }
        control->setSelectedSegmentIndex(selected);
        control->setEnabled(enabled);
        control->setAccessibilityIdentifier(specifier->identifier());
        label->setText({});
        break;
    }
    case CellType::EditText:
    case CellType::SecureEditText: {
        setSelectionStyle(TableViewCellSelectionStyle::None);
        auto field = textField();
        // Text being typed is left alone, since a row with live updates may cause a refresh on
        // each keystroke.
        if (!field->isEditing())
            field->setText(value.isNull() ? std::string() : value.toString());
        field->setPlaceholder(specifier->stringProperty(SpecifierKey::kPlaceholder));
        field->setKeyboardType(keyboardTypeNamed(specifier->stringProperty(SpecifierKey::kKeyboard)));
        field->setEnabled(enabled);
        field->setAccessibilityIdentifier(specifier->identifier());
        break;
    }
    case CellType::Button:
        // The disabled colour comes before the destructive one, which comes before the ordinary
        // button colour.
        label->setTextColor(!enabled ? m_appearance.altTextColor
                : specifier->confirmation() && specifier->confirmation()->destructive
                ? CompanionPalette::destructiveColor()
                : m_appearance.buttonTextColor);
        break;
    case CellType::StaticText:
        setSelectionStyle(TableViewCellSelectionStyle::None);
        label->setNumberOfLines(0);
        break;
    case CellType::ListItem:
    case CellType::Group:
    case CellType::Spinner:
        break;
    }
    // Stands after the switch so that it overrides the selection style chosen for the kind.
    if (!enabled)
        setSelectionStyle(TableViewCellSelectionStyle::None);
    setNeedsLayout();
}

// Places only controls in the content view; an accessory control is left to the base class. The
// base layout runs first, so the title's frame set here is the one that stays.
void ListTableCell::layoutSubviews()
{
    ensureSetUp();
    TableViewCell::layoutSubviews();
    if (!m_control || m_control == accessoryView())
        return;
    Rect bounds = contentView()->bounds();
    constexpr double kMargin = 15;
    double left = kMargin;
    if (m_type == CellType::EditText || m_type == CellType::SecureEditText) {
        // Title on the left, the field over the rest of the row.
        auto label = textLabelIfCreated();
        if (label && !label->text().empty()) {
            Size size = label->sizeThatFits({ bounds.size.width / 2, bounds.size.height });
            label->setFrame({ { kMargin, 0 }, { size.width, bounds.size.height } });
            left = kMargin + size.width + 10;
        }
    }
    // In a row 320 wide with a title 80 wide, left is 15 + 80 + 10 = 105 and the field gets 320 -
    // 105 - 15 = 200. Very narrow rows stop at zero.
    double width = std::max(0.0, bounds.size.width - left - kMargin);
    Size fitted = m_control->sizeThatFits({ width, bounds.size.height });
    // A control that reports no height takes the full row; one of height 30 in a row of 44 is
    // centred at y = 7.
    double height = std::min(bounds.size.height, fitted.height > 0 ? fitted.height : bounds.size.height);
    m_control->setFrame({ { left, (bounds.size.height - height) / 2 }, { width, height } });
}

// The list has to set the handlers again after this. The subviews, the control and the long-press
// recognizer remain for the next row.
void ListTableCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    m_specifier.reset();
    m_valueChanged = nullptr;
    m_longPress = nullptr;
    setChecked(false);
}

}
