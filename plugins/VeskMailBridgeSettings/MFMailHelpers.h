#pragma once

#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/Value.h"
#include "platform/mail/MailAccount.h"
#include "platform/ui/Image.h"
#include "platform/ui/Specifier.h"

#include <memory>
#include <string>
#include <vector>

// Helpers of the phone mail app exported with the bundle.

// Reads the phone mail app's preferences (inside its container); the fallback when the key is absent.
vyra::Value PhoneMailPreferenceValue(const std::string& key, const vyra::Value& fallback);
// Answers the first reading until asked with `force`.
bool showToCCIndicators(bool force);
bool usesFlagShapeStyle(bool force);
// Thread-safe; `force` reads the preference again.
std::string rightSwipeSetting(bool force);
std::string leftSwipeSetting(bool force);
// The phone mail app's settings bundle (made once): <system root>/System/Library/PreferenceBundles/AccountSettings/
// TeshMailSettings.bundle.
std::shared_ptr<vyra::ResourceBundle> preferencesBundle();
// Forgets the cached readings (tests).
void resetMailPreferenceCachesForTesting();

// Indent geometry of mailbox rows, in points.
float MailTableCellTextLeftForLevel(int64_t level);
float MailTableCellImageCenterForLevel(int64_t level);

// Makes a settings row. When `userInfo` holds as many "titles" as there are `values`, the row takes values
// and titles and "titles" leaves the user info; otherwise the row takes the values alone.
vyra::SpecifierPtr ConfigureRowSpecifier(vyra::SpecifierList* list, std::string title,
    const std::shared_ptr<vyra::MethodTarget>& target, std::string setter, std::string getter, std::string detailClass,
    vyra::CellType cell, vyra::Dictionary userInfo, std::string keyName, const vyra::Array& values);
vyra::SpecifierPtr ConfigureBooleanRowSpecifier(vyra::SpecifierList* list, std::string title,
    const std::shared_ptr<vyra::MethodTarget>& target, std::string setter, std::string getter,
    vyra::Dictionary userInfo, std::string keyName);
vyra::SpecifierPtr ConfigureButtonRowSpecifier(vyra::SpecifierList* list, std::string title,
    const std::shared_ptr<vyra::MethodTarget>& target, std::string action, const vyra::Dictionary* confirmation);

// The image of one account: its icon string's PNG in the bundle, rendered as an application icon and kept per
// icon string for the process. None for more than one account, or when the bundle has no such image.
vyra::ImagePtr accountImageForAccounts(
    const std::vector<vyra::MailAccountPtr>& accounts, const std::shared_ptr<vyra::ResourceBundle>& bundle);
vyra::ImagePtr accountImageForAccounts(const std::vector<vyra::MailAccountPtr>& accounts);

// Points every row at `target`.
void updateSpecifiersWithTarget(const vyra::SpecifierList& rows, const std::shared_ptr<vyra::MethodTarget>& target);
