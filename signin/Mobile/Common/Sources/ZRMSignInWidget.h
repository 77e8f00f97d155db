#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "signin/Mobile/Common/Sources/ZRMFieldEditTracking.h"

#include <memory>

class ZRMSignInWidget;

// The widget's owner: whether the return key may sign in, and the two requests of the widget.
class ZRMSignInWidgetDelegate {
public:
    virtual ~ZRMSignInWidgetDelegate() = default;
    virtual bool shouldAuthenticateOnUserInput() = 0;
    virtual void onSignIn(ZRMSignInWidget& widget) = 0;
    virtual void onOmbrid(ZRMSignInWidget& widget) = 0;
};

// The sign-in widget a client embeds in its own screen: a non-scrolling two-row table 320 points wide, an
// account row and a password row, each a label and a field. Its views are made on first use; the look variants
// change them once when made. The password takes at most kMaxPasswordLength characters. Main thread only.
class ZRMSignInWidget : public vyra::Object,
                        public vyra::TableViewDataSource,
                        public vyra::TableViewDelegate,
                        public vyra::TextFieldDelegate,
                        public vyra::AlertViewDelegate {
public:
    // The table's height in the older look.
    static constexpr double kTableHeight = 112;
    static constexpr double kTableWidth = 320;
    // The toolkit's standard label size, which the newer look's texts take.
    static constexpr double kStandardLabelFontSize = 17;

    // The variant for the running system.
    static std::shared_ptr<ZRMSignInWidget> widget();
    // Registers for the undo notices; call once after making the widget.
    void init();
    ~ZRMSignInWidget() override;
    std::string className() const override { return "ZRMSignInWidget"; }

    std::weak_ptr<ZRMSignInWidgetDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<ZRMSignInWidgetDelegate> delegate) { m_delegate = std::move(delegate); }

    virtual std::shared_ptr<vyra::TableView> table();
    virtual std::shared_ptr<vyra::TableViewCell> accountEditCell();
    virtual std::shared_ptr<vyra::TableViewCell> passwordEditCell();
    virtual std::shared_ptr<vyra::Label> accountLabel();
    std::shared_ptr<vyra::TextField> accountField();
    std::shared_ptr<vyra::TextField> passwordField();
    vyra::Point position();
    void setPosition(vyra::Point position);

    ZRMFieldEditTracking& editTracking() { return m_tracking; }

    void disableControls(bool disable);
    void checkTextFields();
    void onSignIn(vyra::Object* sender);
    // The password-reset question; no control of the library asks it.
    void onOmbrid(vyra::Object* sender);
    void undoManagerDidUndo();
    void undoManagerDidRedo();

    long tableViewNumberOfRowsInSection(vyra::TableView&, long) override { return 2; }
    // The grouped list's top margin, so that both rows fit the widget's height.
    double tableViewHeightForHeaderInSection(vyra::TableView&, long) override { return kGroupTopMargin; }
    static constexpr double kGroupTopMargin = 10;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    std::optional<vyra::IndexPath> tableViewWillSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override
    {
        return std::nullopt;
    }

    bool textFieldShouldReturn(vyra::TextField& field) override;
    void textFieldDidBeginEditing(vyra::TextField& field) override;
    void textFieldDidEndEditing(vyra::TextField&) override { }
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        vyra::TextField& field, vyra::TextRange range, const std::string& replacement) override;
    bool textFieldShouldClear(vyra::TextField& field) override;

    void alertViewClickedButtonAtIndex(vyra::AlertView&, long index) override;

protected:
    std::shared_ptr<vyra::TableView> m_table;
    std::shared_ptr<vyra::TableViewCell> m_accountEditCell;
    std::shared_ptr<vyra::TableViewCell> m_passwordEditCell;
    std::shared_ptr<vyra::Label> m_accountLabel;
    std::shared_ptr<vyra::TextField> m_accountField;
    std::shared_ptr<vyra::TextField> m_passwordField;

private:
    std::weak_ptr<ZRMSignInWidgetDelegate> m_delegate;
    ZRMFieldEditTracking m_tracking;
    std::shared_ptr<vyra::AlertView> m_ombridAlert;
};

class ZRMSignInWidget_Legacy : public ZRMSignInWidget {
public:
    std::string className() const override { return "ZRMSignInWidget_Legacy"; }
    std::shared_ptr<vyra::Label> accountLabel() override;
};

class ZRMSignInWidget_Modern : public ZRMSignInWidget {
public:
    std::string className() const override { return "ZRMSignInWidget_Modern"; }
    std::shared_ptr<vyra::TableView> table() override;
    std::shared_ptr<vyra::Label> accountLabel() override;
    std::shared_ptr<vyra::TableViewCell> accountEditCell() override;
    std::shared_ptr<vyra::TableViewCell> passwordEditCell() override;
};
