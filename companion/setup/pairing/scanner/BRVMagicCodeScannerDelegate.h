#pragma once

#include <optional>
#include <string>

// Receives the text the scanner decoded, on the scanner's capture queue: the receiver hops to the main queue itself
// before it touches interface or page state. No text when the payload's bytes were not valid UTF-8.
class BRVMagicCodeScannerDelegate {
public:
    virtual ~BRVMagicCodeScannerDelegate() = default;
    virtual void receivedData(const std::optional<std::string>& text) = 0;
};
