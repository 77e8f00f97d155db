#pragma once

namespace vyra::PairingLog {

// The pairing-support log: warning, error and setup-warning lines, each with the calling method's name
// and source line. Lines go to the system log under the subsystem "pairing" as
// "<level> pairing: [setup] (<function>:<line>) <text>" ("[setup] " for setup warnings only).
void warning(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void error(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void setupWarning(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

}

#define PAIRING_LOG_WARNING(...) ::vyra::PairingLog::warning(__func__, __LINE__, __VA_ARGS__)
#define PAIRING_LOG_ERROR(...) ::vyra::PairingLog::error(__func__, __LINE__, __VA_ARGS__)
#define PAIRING_LOG_SETUP_WARNING(...) ::vyra::PairingLog::setupWarning(__func__, __LINE__, __VA_ARGS__)
