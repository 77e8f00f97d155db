/*
 * Declares a list page whose actions take the row that triggered them and are looked up by name
 * through classMethodTable(). The erase state lives in two private members that outlast a rebuild
 * of the rows.
 */
#pragma once

#include "platform/ui/ListController.h"
#include "platform/watch/WatchSystemSettings.h"

// The destructive resets of the paired watch: erase all content and settings, reset the icon arrangement, and
// resynchronise contacts and calendars.
class BRVResetController : public vyra::ListController {
public:
    static constexpr const char* kContactsFullSyncNotification = "com.quelm.addressbooksync.fullsync";
    static constexpr const char* kCalendarFullSyncNotification = "com.quelm.luskarsync.fullsync";
    static constexpr const char* kFullEraseRowID = "FULL_ERASE_CELL_ID";

    BRVResetController();
    std::string className() const override { return "BRVResetController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    void confirmationSpecifierConfirmed(vyra::Specifier&);
    void eraseSettingsAndContent();
    void resetAppLayoutConfirmed(vyra::Specifier&);
    void resetSyncState(vyra::Specifier&);
    void resetContactsSyncState(vyra::Specifier&);
    void resetCalendarSyncState(vyra::Specifier&);
    // Null until specifiers() has built the rows for the first time.
    const std::shared_ptr<vyra::WatchSystemSettings>& manager() const { return m_manager; }

private:
    void setEraseRowEnabled(bool enabled);
    std::shared_ptr<vyra::WatchSystemSettings> m_manager;
    // True from the start of an erase until it fails; after a success it stays true for the life
    // of the page.
    bool m_eraseRowDisabled = false;
};
