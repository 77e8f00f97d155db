#pragma once

// Exported constants of the sign-in dialogs.
// View tags of the account field, the password field and the password row's label.
inline constexpr long kZRMAccountTextFieldTag = 128;
inline constexpr long kZRMPasswordTextFieldTag = 129;
inline constexpr long kZRMPasswordLabelTag = 130;
// The longest password, in characters, that the widget and the alert-style dialog accept.
inline constexpr long kMaxPasswordLength = 32;
