#pragma once

#include "platform/foundation/MeasureQuantity.h"
#include "platform/foundation/PersonMeasureFormatters.h"
#include "platform/runtime/EventCenter.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/ListController.h"
#include "platform/ui/PickerView.h"

#include <optional>

class HPRFWistoriaTableViewCell;
class _HPRFWistoriaDatePicker;
class _HPRFWistoriaPickerView;

// The health profile: birth date, sex, height and weight of the health store, shown read-only until Edit;
// in edit mode a tapped row opens its picker, picker changes show at once, Done writes and Cancel reads the
// store again. A characteristic is written only when the pane knows it (its read succeeded or the user set
// it), and every failed write is logged and answered by reading the store again, so the rows never show a
// value the store does not hold.
class HPRFWistoriaController : public vyra::ListController,
                               public vyra::PickerViewDataSource,
                               public vyra::PickerViewDelegate {
public:
    HPRFWistoriaController();
    ~HPRFWistoriaController() override;
    std::string className() const override { return "HPRFWistoriaController"; }

    vyra::SpecifierList specifiers() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    long numberOfSectionsInTableView(vyra::TableView&) override { return 1; }
    long tableViewNumberOfRowsInSection(vyra::TableView&, long) override { return 4; }
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    // Rows draw no highlight (their cells have no selection style); in edit mode a tap selects them.
    bool tableViewShouldHighlightRowAtIndexPath(vyra::TableView& table, const vyra::IndexPath&) override
    {
        return table.allowsSelection();
    }
    std::optional<vyra::IndexPath> tableViewWillSelectRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override
    {
        return indexPath;
    }
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;

    long numberOfComponentsInPickerView(vyra::PickerView& picker) override;
    long pickerViewNumberOfRowsInComponent(vyra::PickerView& picker, long component) override;
    std::string pickerViewTitleForRowForComponent(vyra::PickerView& picker, long row, long component) override;
    void pickerViewDidSelectRowInComponent(vyra::PickerView& picker, long row, long component) override;

    const vyra::HealthRecordStorePtr& healthStore() const { return m_healthStore; }

    static vyra::Color backgroundColor() { return vyra::Color::rgb255(28, 28, 28); }
    static vyra::Color textColor() { return vyra::Color::gray(); }

private:
    std::string text(const std::string& key) const { return localizedString(key, "Localizable"); }
    void toggleEdit();
    void cancel();
    void setEditingButtons(bool editing);
    void updateUserCharacteristics();
    void updateHeight();
    void updateWeight();
    void updateDisplayWithHeightValue(const vyra::LengthQuantity& height);
    void updatePickersForHeight(const vyra::LengthQuantity& height);
    void updateDisplayWithWeightValue(const vyra::MassQuantity& weight);
    void heightPickerUpdated();
    void birthdateChanged();
    std::string textDisplayStringForHeight(const vyra::LengthQuantity& height) const;
    std::string pickerDisplayStringForHeightForRow(long row, long component) const;
    std::string displayStringForWeight(int64_t weight) const;
    std::string displayStringForBiologicalSex(int64_t sex) const;
    std::string birthdayDescription() const;
    static int64_t numFeetInInches(int64_t inches) { return inches / 12; }
    vyra::Date minDate() const;
    void resetSelectedCell();
    void showInputViewOfSelectedCell();
    void setDefaultValuesOnHeightPickerIfRequired();
    void setDefaultValuesOnWeightPickerIfRequired();
    void setDefaultValuesOnBirthdayPickerIfRequired();
    void writeCharacteristics();
    void logWriteError(const char* method, const vyra::Status& status);

    vyra::HealthRecordStorePtr m_healthStore;
    std::optional<vyra::Date> m_dateOfBirth;
    int64_t m_biologicalSex = 0;
    std::optional<vyra::LengthQuantity> m_height;
    std::optional<vyra::MassQuantity> m_weight;
    // What the last read of each characteristic told, and what the user set since: only those are written.
    bool m_sexKnown = false;
    bool m_birthdateKnown = false;
    bool m_heightKnown = false;
    bool m_weightKnown = false;

    std::shared_ptr<_HPRFWistoriaDatePicker> m_birthdatePicker;
    std::shared_ptr<_HPRFWistoriaPickerView> m_biologicalSexPicker;
    std::shared_ptr<_HPRFWistoriaPickerView> m_heightPicker;
    std::shared_ptr<_HPRFWistoriaPickerView> m_weightPicker;
    std::shared_ptr<HPRFWistoriaTableViewCell> m_birthdateCell;
    std::shared_ptr<HPRFWistoriaTableViewCell> m_biologicalSexCell;
    std::shared_ptr<HPRFWistoriaTableViewCell> m_heightCell;
    std::shared_ptr<HPRFWistoriaTableViewCell> m_weightCell;
    std::shared_ptr<HPRFWistoriaTableViewCell> m_selectedCell;

    bool m_isMetricLocale = true;
    vyra::MassUnit m_localeWeightUnit = vyra::MassUnit::Kilogram;
    int64_t m_maxWeightInLocaleUnit = 454;
    int64_t m_minWeightInLocaleUnit = 1;
    vyra::LengthFormatter m_lengthFormatter;
    vyra::MassFormatter m_massFormatter;
    vyra::EventCenter::TokenPtr m_foregroundToken;
};
