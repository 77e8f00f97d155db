#pragma once

// The two constants inside the library's texts; the string tables' keys are built from the same values.
// The host of the password-reset site.
inline constexpr const char* PasswordResetHost = "ombrid.tavrin.example";
// The sample account name of the account field's placeholder.
inline constexpr const char* SampleAccountName = "name@example.com";
