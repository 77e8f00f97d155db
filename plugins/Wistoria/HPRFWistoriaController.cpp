/*
 * Shows birth date, biological sex, height and weight from the health store in four rows and lets
 * the user edit them with pickers. viewDidLoad builds the rows and pickers and fixes the units for
 * the locale; updateUserCharacteristics then reads the store into held values, each with a flag
 * that says whether it is known. A picker change alters the held value and the row text but not
 * the store. Leaving edit mode through toggleEdit writes the known values, while cancel reads the
 * store again and so drops the edits.
 */
#include "plugins/Wistoria/HPRFWistoriaController.h"

#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FormattedText.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/store/HealthLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "plugins/Wistoria/HPRFWistoriaPickers.h"
#include "plugins/Wistoria/HPRFWistoriaTableViewCell.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

namespace {

// Both ends count, so 275 - 30 + 1 = 246 rows, and row r stands for 30 + r centimetres.
constexpr long kMetricHeightRows = 246; // 30 cm ... 275 cm
constexpr long kMinimumCentimetres = 30;
// The feet wheel starts at 1, so feet are row + 1, whereas row 0 of the inch wheel is 0 inches.
constexpr long kFeetRows = 9; // 1 ft ... 9 ft
constexpr long kInchRows = 12;
constexpr double kPickerHeight = 216;

// Clamps before narrowing to long, so a value far out of range cannot wrap. With 246 rows, a
// height of 300 cm arrives as 270 and becomes 245, and 20 cm arrives as -10 and becomes 0. rows
// must be at least 1, because std::clamp needs an upper bound that is not below the lower one.
long clampRow(int64_t row, long rows)
{
    return static_cast<long>(std::clamp<int64_t>(row, 0, rows - 1));
}

int64_t rounded(double value)
{
    return static_cast<int64_t>(std::llround(value));
}

void logError(const std::string& format, const Error& error)
{
    HealthLog::log(3, formatText(format, { error.description() }));
}

}

HPRFWistoriaController::HPRFWistoriaController() = default;

HPRFWistoriaController::~HPRFWistoriaController()
{
    // The token is null when viewDidLoad never ran.
    if (m_foregroundToken)
        m_foregroundToken->remove();
}

SpecifierList HPRFWistoriaController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto rows = loadSpecifiersFromListFile("Wistoria");
    setCachedSpecifiers(rows);
    return rows;
}

void HPRFWistoriaController::viewDidLoad()
{
    ListController::viewDidLoad();
    table()->setEditing(false, false);
    // The table's selection flag doubles as the record of whether the pane is being edited;
    // toggleEdit reads it to decide which way to switch.
    table()->setAllowsSelection(false);
    setEditingButtons(false);

    m_healthStore = HealthRecordStore::create();
    auto self = std::static_pointer_cast<HPRFWistoriaController>(shared_from_this());
    // The pane owns the birth date picker, and the picker keeps the closure given to it below. A
    // strong pointer in there would form a cycle, and the pane would never be destroyed.
    std::weak_ptr<HPRFWistoriaController> weakSelf = self;

    m_birthdatePicker = std::make_shared<_HPRFWistoriaDatePicker>();
    m_birthdatePicker->setDatePickerMode(DatePickerMode::Date);
    m_birthdatePicker->setTimeZone(TimeZone::local());
    m_birthdatePicker->setMaximumDate(Clock::currentDate());
    m_birthdatePicker->setMinimumDate(minDate());
    m_birthdatePicker->setTextColor(textColor());
    m_birthdatePicker->setHighlightsToday(false);
    m_birthdatePicker->setUsesDarkAppearance(true);
    m_birthdatePicker->setBackgroundColor(backgroundColor());
    m_birthdatePicker->addAction(
        [weakSelf](Control&) {
            if (auto pane = weakSelf.lock())
                pane->birthdateChanged();
        },
        ControlEvents::kValueChanged);
    m_birthdateCell = std::make_shared<HPRFWistoriaTableViewCell>(TableViewCellStyle::Value1, "BIRTHDATE");
    m_birthdateCell->textLabel()->setText(text("BIRTHDATE"));
    m_birthdateCell->setInputView(m_birthdatePicker);

    auto makePicker = [&]() {
        auto picker = std::make_shared<_HPRFWistoriaPickerView>();
        picker->setDataSource(std::weak_ptr<PickerViewDataSource>(self));
        picker->setDelegate(std::weak_ptr<PickerViewDelegate>(self));
        picker->setBackgroundColor(backgroundColor());
        return picker;
    };
    auto makeCell = [&](const char* title, const std::shared_ptr<View>& picker) {
        auto cell = std::make_shared<HPRFWistoriaTableViewCell>(TableViewCellStyle::Value1, title);
        cell->textLabel()->setText(text(title));
        cell->setInputView(picker);
        return cell;
    };
    m_biologicalSexPicker = makePicker();
    m_heightPicker = makePicker();
    m_weightPicker = makePicker();
    m_biologicalSexCell = makeCell("BIOLOGICAL_SEX", m_biologicalSexPicker);
    m_heightCell = makeCell("HEIGHT", m_heightPicker);
    m_weightCell = makeCell("WEIGHT", m_weightPicker);

    m_isMetricLocale = LengthFormatter::localeUsesMetricSystem();
    m_localeWeightUnit = MassFormatter::unitForPersonMassFromKilograms(2);
    // The range is given in pounds and converted. In kilograms the upper end is 453.59, rounded to
    // 454, and the lower end 0.45, rounded to 0 and raised to 1, which makes 454 rows.
    m_maxWeightInLocaleUnit = rounded(MassQuantity(1000, MassUnit::Pound).valueInUnit(m_localeWeightUnit));
    // One pound rounds to 0 kg: the picker starts at one whole unit, so it can never offer a weight of 0.
    m_minWeightInLocaleUnit
        = std::max<int64_t>(1, rounded(MassQuantity(1, MassUnit::Pound).valueInUnit(m_localeWeightUnit)));
    // The reloads come after the units and limits are set, because row counts and titles are
    // computed from them.
    m_heightPicker->reloadAllComponents();
    m_weightPicker->reloadAllComponents();
    m_biologicalSexPicker->reloadAllComponents();

    // The stored values may have changed while the application was in the background, so they are
    // read again on return. The main queue is asked for because the handler changes labels and
    // pickers.
    m_foregroundToken = EventCenter::defaultCenter().observe(
        kApplicationWillEnterForegroundNotification,
        [weakSelf](const Notification&) {
            if (auto pane = weakSelf.lock())
                pane->updateUserCharacteristics();
        },
        nullptr, TaskQueues::main());
}

// The right button runs toggleEdit in both states, since that method works out the direction
// itself; the left button exists during editing and is removed otherwise.
void HPRFWistoriaController::setEditingButtons(bool editing)
{
    std::weak_ptr<HPRFWistoriaController> weakSelf
        = std::static_pointer_cast<HPRFWistoriaController>(shared_from_this());
    auto item = navigationItem();
    if (editing) {
        item->setRightBarButtonItem(
            std::make_shared<BarButtonItem>(text("DONE_BUTTON"), BarButtonItemStyle::Done, [weakSelf](BarButtonItem&) {
                if (auto pane = weakSelf.lock())
                    pane->toggleEdit();
            }));
        item->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
            text("CANCEL_BUTTON"), BarButtonItemStyle::Plain, [weakSelf](BarButtonItem&) {
                if (auto pane = weakSelf.lock())
                    pane->cancel();
            }));
        return;
    }
    item->setRightBarButtonItem(
        std::make_shared<BarButtonItem>(text("EDIT_BUTTON"), BarButtonItemStyle::Plain, [weakSelf](BarButtonItem&) {
            if (auto pane = weakSelf.lock())
                pane->toggleEdit();
        }));
    item->setLeftBarButtonItem(nullptr);
}

void HPRFWistoriaController::viewWillAppear(bool animated)
{
    ListController::viewWillAppear(animated);
    for (auto& cell : { m_heightCell, m_weightCell, m_birthdateCell, m_biologicalSexCell })
        cell->detailTextLabel()->setText(text("LOADING"));
    updateUserCharacteristics();
}

void HPRFWistoriaController::viewWillDisappear(bool animated)
{
    ListController::viewWillDisappear(animated);
    // An open picker may hang in the window and not in this pane's view, so it would stay on
    // screen after the pane has gone if it were not taken out here.
    resetSelectedCell();
}

std::shared_ptr<TableViewCell> HPRFWistoriaController::tableViewCellForRowAtIndexPath(
    TableView&, const IndexPath& indexPath)
{
    // The row number alone decides and the section is ignored. An unknown row gives null, which
    // the selection handler treats as nothing to open.
    switch (indexPath.row) {
    case 0:
        return m_birthdateCell;
    case 1:
        return m_biologicalSexCell;
    case 2:
        return m_heightCell;
    case 3:
        return m_weightCell;
    default:
        return nullptr;
    }
}

void HPRFWistoriaController::toggleEdit()
{
    bool editing = !table()->allowsSelection();
    table()->setAllowsSelection(editing);
    if (editing) {
        setEditingButtons(true);
        return;
    }
    resetSelectedCell();
    writeCharacteristics();
    setEditingButtons(false);
}

void HPRFWistoriaController::cancel()
{
    resetSelectedCell();
    // Reading the store again is what discards the edits: it replaces the held values that the
    // pickers changed.
    updateUserCharacteristics();
    table()->setEditing(false, false);
    table()->setAllowsSelection(false);
    setEditingButtons(false);
}

void HPRFWistoriaController::logWriteError(const char* method, const Status& status)
{
    HealthLog::log(3, formatText("%@ error: %@", { method, status.error().description() }));
}

void HPRFWistoriaController::writeCharacteristics()
{
    // The four writes are independent: a refused one is logged and remembered, and the others
    // still go ahead.
    bool failed = false;
    // Only what the pane knows is written: a failed read must not put its placeholder over the stored value.
    if (m_sexKnown) {
        if (auto status = m_healthStore->setBiologicalSexCharacteristic(m_biologicalSex); !status.ok()) {
            logWriteError("_setBiologicalSex:", status);
            failed = true;
        }
    }
    if (m_birthdateKnown && m_dateOfBirth) {
        // The birth date goes to the store as calendar fields and not as an instant.
        // updateUserCharacteristics converts back, also with the current calendar.
        auto day = Calendar::current().components(*m_dateOfBirth);
        if (auto status = m_healthStore->setDateOfBirthCharacteristic(day); !status.ok()) {
            logWriteError("_setBirthday:", status);
            failed = true;
        }
    }
    // The flag says that the read succeeded or the user picked a height; an empty m_height with
    // the flag set means that the store has none, and then there is nothing to write.
    if (m_heightKnown && m_height) {
        if (auto status = m_healthStore->setHeightCharacteristic(*m_height); !status.ok()) {
            logWriteError("_setHeight:", status);
            failed = true;
        }
    }
    if (m_weightKnown && m_weight) {
        if (auto status = m_healthStore->setBodyMassCharacteristic(*m_weight); !status.ok()) {
            logWriteError("_setWeight:", status);
            failed = true;
        }
    }
    // The rows show what the store holds, not an edit it refused.
    if (failed)
        updateUserCharacteristics();
}

void HPRFWistoriaController::updateUserCharacteristics()
{
    // There is no store before viewDidLoad has run, and the rows and pickers used below do not
    // exist then either.
    if (!m_healthStore)
        return;
    updateWeight();
    updateHeight();

    auto sex = m_healthStore->biologicalSexCharacteristic();
    // A failed read falls back to 0, which is displayed as not set. The flag is false then, so
    // writeCharacteristics leaves the stored value alone unless the user picks a row or a later
    // read succeeds.
    m_sexKnown = sex.ok();
    m_biologicalSex = sex.ok() ? sex.value() : 0;
    if (!sex.ok())
        logError("Failed to get biological sex: %@", sex.error());
    m_biologicalSexCell->detailTextLabel()->setText(displayStringForBiologicalSex(m_biologicalSex));
    // The values 0 to 3 are also the picker's row numbers, so no offset is needed here.
    m_biologicalSexPicker->selectRowInComponent(clampRow(m_biologicalSex, 4), 0);

    auto birth = m_healthStore->dateOfBirthCharacteristic();
    m_birthdateKnown = birth.ok();
    m_dateOfBirth.reset();
    // A failed read and a missing date both leave m_dateOfBirth empty and show the same text. The
    // flag keeps them apart, and the failure alone is logged.
    if (birth.ok() && birth.value())
        m_dateOfBirth = Calendar::current().dateFromComponents(*birth.value());
    if (m_dateOfBirth) {
        m_birthdateCell->detailTextLabel()->setText(birthdayDescription());
        m_birthdatePicker->setDate(*m_dateOfBirth);
    } else {
        if (!birth.ok())
            logError("Failed to get date of birth: %@", birth.error());
        m_birthdateCell->detailTextLabel()->setText(text("BIRTHDATE_NOT_SET"));
    }
}

void HPRFWistoriaController::updateWeight()
{
    auto weight = m_healthStore->bodyMassCharacteristic();
    m_weightKnown = weight.ok();
    // A read without a value forgets the held one, so an edit cancelled before is never written later.
    m_weight.reset();
    if (!weight.ok())
        logError("Failed to get body mass characteristic: %@", weight.error());
    // Two levels are checked: ok() says that the read worked, and the inner optional says whether
    // a weight is stored at all.
    if (weight.ok() && weight.value()) {
        m_weight = *weight.value();
        updateDisplayWithWeightValue(*m_weight);
        return;
    }
    m_weightCell->detailTextLabel()->setText(text("WEIGHT_NOT_SET"));
}

void HPRFWistoriaController::updateHeight()
{
    auto height = m_healthStore->heightCharacteristic();
    m_heightKnown = height.ok();
    m_height.reset();
    if (!height.ok())
        logError("Failed to get height characteristic: %@", height.error());
    if (height.ok() && height.value()) {
        m_height = *height.value();
        updateDisplayWithHeightValue(*m_height);
        return;
    }
    m_heightCell->detailTextLabel()->setText(text("HEIGHT_NOT_SET"));
}

void HPRFWistoriaController::updateDisplayWithHeightValue(const LengthQuantity& height)
{
    m_heightCell->detailTextLabel()->setText(textDisplayStringForHeight(height));
    updatePickersForHeight(height);
}

void HPRFWistoriaController::updatePickersForHeight(const LengthQuantity& height)
{
    // A stored height outside the picker's range puts the picker at its nearest end; the row keeps the
    // stored text.
    if (m_isMetricLocale) {
        // Row 0 is 30 cm, so 162 cm selects row 132.
        int64_t centimetres = rounded(height.valueInUnit(LengthUnit::Centimetre));
        m_heightPicker->selectRowInComponent(clampRow(centimetres - kMinimumCentimetres, kMetricHeightRows), 0);
        return;
    }
    // Rounding to whole inches comes before splitting off the feet; the other way round, 71.6
    // inches could come out as 5 ft 12 in instead of 6 ft 0 in. A height of 162 cm is 63.78
    // inches, rounded to 64 or 5 ft 4 in, which selects row 4 on both wheels.
    int64_t inches = rounded(height.valueInUnit(LengthUnit::Inch));
    int64_t feet = numFeetInInches(inches);
    m_heightPicker->selectRowInComponent(clampRow(feet - 1, kFeetRows), 0);
    m_heightPicker->selectRowInComponent(clampRow(inches - 12 * feet, kInchRows), 1);
}

void HPRFWistoriaController::updateDisplayWithWeightValue(const MassQuantity& weight)
{
    int64_t value = rounded(weight.valueInUnit(m_localeWeightUnit));
    if (value == 0)
        return;
    m_weightCell->detailTextLabel()->setText(displayStringForWeight(value));
    // Row 0 is the smallest weight offered: in kilograms that is 1, so a weight of 70 selects row
    // 69. The row count has to match the one that pickerViewNumberOfRowsInComponent returns.
    m_weightPicker->selectRowInComponent(clampRow(value - m_minWeightInLocaleUnit,
                                             static_cast<long>(m_maxWeightInLocaleUnit - m_minWeightInLocaleUnit + 1)),
        0);
}

std::string HPRFWistoriaController::textDisplayStringForHeight(const LengthQuantity& height) const
{
    if (m_isMetricLocale) {
        // Works on a copy, because the unit style is changed here and the member is shared with
        // the picker titles, which set their own.
        LengthFormatter formatter = m_lengthFormatter;
        formatter.setUnitStyle(MeasureUnitStyle::Medium);
        return formatter.stringFromValue(
            static_cast<double>(rounded(height.valueInUnit(LengthUnit::Centimetre))), LengthUnit::Centimetre);
    }
    LengthFormatter formatter = m_lengthFormatter;
    formatter.setUnitStyle(MeasureUnitStyle::Short);
    int64_t inches = rounded(height.valueInUnit(LengthUnit::Inch));
    int64_t feet = numFeetInInches(inches);
    return formatText("%@%@",
        { formatter.stringFromValue(static_cast<double>(feet), LengthUnit::Foot),
            formatter.stringFromValue(static_cast<double>(inches - 12 * feet), LengthUnit::Inch) });
}

std::string HPRFWistoriaController::pickerDisplayStringForHeightForRow(long row, long component) const
{
    // Reverses the row offsets of updatePickersForHeight: row 0 reads as 30 cm, 1 foot or 0
    // inches.
    LengthFormatter formatter = m_lengthFormatter;
    formatter.setUnitStyle(MeasureUnitStyle::Medium);
    if (m_isMetricLocale)
        return formatter.stringFromValue(static_cast<double>(row + kMinimumCentimetres), LengthUnit::Centimetre);
    if (component == 0)
        return formatter.stringFromValue(static_cast<double>(row + 1), LengthUnit::Foot);
    return formatter.stringFromValue(static_cast<double>(row), LengthUnit::Inch);
}

std::string HPRFWistoriaController::displayStringForWeight(int64_t weight) const
{
    return m_massFormatter.stringFromValue(static_cast<double>(weight), m_localeWeightUnit);
}

std::string HPRFWistoriaController::displayStringForBiologicalSex(int64_t sex) const
{
    switch (sex) {
    case 1:
        return text("FEMALE");
    case 2:
        return text("MALE");
    case 3:
        return text("OTHER");
    // Covers 0 and also a stored value outside 1 to 3. The picker uses the same texts, so its row
    // 0 is the choice "not set".
    default:
        return text("BIOLOGICAL_SEX_NOT_SET");
    }
}

std::string HPRFWistoriaController::birthdayDescription() const
{
    if (!m_dateOfBirth)
        return {};
    return DateText::mediumDate(*m_dateOfBirth, Calendar::current(), LocaleServices::currentLocaleIdentifier());
}

Date HPRFWistoriaController::minDate() const
{
    auto calendar = Calendar::current();
    auto today = calendar.components(Clock::currentDate());
    // Only era and year are filled in, 150 years back: a current year of 2020 gives 1870.
    DateComponents first;
    first.era = today.era;
    first.year = today.year - 150;
    return calendar.dateFromComponents(first);
}

void HPRFWistoriaController::resetSelectedCell()
{
    if (!m_selectedCell)
        return;
    // The cell is let go last, because it is still needed to reach the input view that has to come
    // off the screen.
    m_selectedCell->resignFirstResponder();
    if (auto input = m_selectedCell->inputView())
        input->removeFromSuperview();
    m_selectedCell.reset();
}

void HPRFWistoriaController::showInputViewOfSelectedCell()
{
    auto input = m_selectedCell ? m_selectedCell->inputView() : nullptr;
    if (!input)
        return;
    m_selectedCell->becomeFirstResponder();
    // The picker takes the keyboard's place at the bottom of the window.
    std::shared_ptr<View> host = view()->window();
    // Outside a window the pane's own view takes the picker, and the frame below is computed from
    // whichever of the two was chosen.
    if (!host)
        host = view();
    auto bounds = host->bounds();
    input->setFrame(Rect { { 0, bounds.size.height - kPickerHeight }, { bounds.size.width, kPickerHeight } });
    host->addSubview(input);
}

void HPRFWistoriaController::tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    auto cell
        = std::dynamic_pointer_cast<HPRFWistoriaTableViewCell>(tableViewCellForRowAtIndexPath(*table(), indexPath));
    // Kept before the reset, which clears m_selectedCell, so that the comparison below can still
    // recognise the row that was open.
    auto previous = m_selectedCell;
    resetSelectedCell();
    // A second tap on the open row closes its picker.
    if (!cell || cell == previous)
        return;
    m_selectedCell = cell;
    // Biological sex needs no starting position: updateUserCharacteristics has already put its
    // picker on a row, row 0 when no value is known.
    if (cell == m_heightCell)
        setDefaultValuesOnHeightPickerIfRequired();
    else if (cell == m_weightCell)
        setDefaultValuesOnWeightPickerIfRequired();
    else if (cell == m_birthdateCell)
        setDefaultValuesOnBirthdayPickerIfRequired();
    showInputViewOfSelectedCell();
}

void HPRFWistoriaController::setDefaultValuesOnHeightPickerIfRequired()
{
    // Moves the wheels but leaves m_height empty, so this starting position is not itself a height
    // to write.
    if (!m_height)
        updatePickersForHeight(LengthQuantity(162, LengthUnit::Centimetre));
}

void HPRFWistoriaController::setDefaultValuesOnWeightPickerIfRequired()
{
    if (m_weight)
        return;
    // 159 pounds are 72.12 kg, rounded to 72, which is row 71 with a minimum of 1; in pounds it is
    // row 158. Like the height default, this does not set the held value.
    int64_t start = rounded(MassQuantity(159, MassUnit::Pound).valueInUnit(m_localeWeightUnit));
    m_weightPicker->selectRowInComponent(clampRow(start - m_minWeightInLocaleUnit,
                                             static_cast<long>(m_maxWeightInLocaleUnit - m_minWeightInLocaleUnit + 1)),
        0);
}

void HPRFWistoriaController::setDefaultValuesOnBirthdayPickerIfRequired()
{
    // Without a stored date the picker opens thirty years before today, and m_dateOfBirth stays
    // empty here.
    if (!m_dateOfBirth)
        m_birthdatePicker->setDate(Calendar::current().dateByAddingYears(Clock::currentDate(), -30));
}

long HPRFWistoriaController::numberOfComponentsInPickerView(PickerView& picker)
{
    // The pane answers for three pickers and tells them apart by address. Height has two wheels,
    // feet and inches, when the locale is not metric.
    return &picker == m_heightPicker.get() && !m_isMetricLocale ? 2 : 1;
}

long HPRFWistoriaController::pickerViewNumberOfRowsInComponent(PickerView& picker, long component)
{
    if (&picker == m_biologicalSexPicker.get())
        return 4;
    if (&picker == m_heightPicker.get()) {
        if (m_isMetricLocale)
            return kMetricHeightRows;
        return component == 0 ? kFeetRows : kInchRows;
    }
    if (&picker == m_weightPicker.get())
        return static_cast<long>(m_maxWeightInLocaleUnit - m_minWeightInLocaleUnit + 1);
    return 0;
}

std::string HPRFWistoriaController::pickerViewTitleForRowForComponent(PickerView& picker, long row, long component)
{
    if (&picker == m_biologicalSexPicker.get())
        return displayStringForBiologicalSex(row);
    if (&picker == m_heightPicker.get())
        return pickerDisplayStringForHeightForRow(row, component);
    if (&picker == m_weightPicker.get())
        return displayStringForWeight(row + m_minWeightInLocaleUnit);
    return {};
}

void HPRFWistoriaController::pickerViewDidSelectRowInComponent(PickerView& picker, long row, long)
{
    // A pick changes the held value and the row text; the store is not touched until toggleEdit
    // leaves edit mode. Setting the flag lets a picked value be written even when the earlier read
    // had failed.
    if (&picker == m_biologicalSexPicker.get()) {
        m_biologicalSex = row;
        m_sexKnown = true;
        m_biologicalSexCell->detailTextLabel()->setText(displayStringForBiologicalSex(row));
    } else if (&picker == m_heightPicker.get()) {
        heightPickerUpdated();
    } else if (&picker == m_weightPicker.get()) {
        // Undoes the row offset: with a minimum of 1, row 69 is a weight of 70.
        int64_t weight = row + m_minWeightInLocaleUnit;
        m_weight = MassQuantity(static_cast<double>(weight), m_localeWeightUnit);
        m_weightKnown = true;
        m_weightCell->detailTextLabel()->setText(displayStringForWeight(weight));
    }
}

void HPRFWistoriaController::heightPickerUpdated()
{
    // The wheels are read from the picker and not from the row passed to the delegate method,
    // because a change of feet says nothing about the inches, and the other way round.
    if (m_isMetricLocale) {
        m_height = LengthQuantity(static_cast<double>(m_heightPicker->selectedRowInComponent(0) + kMinimumCentimetres),
            LengthUnit::Centimetre);
    } else {
        // The extra 12 is there because the feet wheel starts at 1 foot: row 4 on both wheels
        // gives 4 + 48 + 12 = 64 inches, which is 5 ft 4 in.
        long inches = m_heightPicker->selectedRowInComponent(1) + 12 * m_heightPicker->selectedRowInComponent(0) + 12;
        m_height = LengthQuantity(static_cast<double>(inches), LengthUnit::Inch);
    }
    m_heightKnown = true;
    m_heightCell->detailTextLabel()->setText(textDisplayStringForHeight(*m_height));
}

void HPRFWistoriaController::birthdateChanged()
{
    // The picker's date is held as an instant and reduced to calendar fields when it is written.
    m_dateOfBirth = m_birthdatePicker->date();
    m_birthdateKnown = true;
    m_birthdateCell->detailTextLabel()->setText(birthdayDescription());
}

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(HPRFWistoriaController));
