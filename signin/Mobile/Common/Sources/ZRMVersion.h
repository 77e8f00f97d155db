#pragma once

// The library's version: the facade's answer and the tokens' "l".
inline constexpr const char* kZRMLibraryVersion = "2.5.1";
