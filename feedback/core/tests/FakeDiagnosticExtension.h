#pragma once

// A diagnostic extension for tests: hands over the items it was given, and records what it was asked.
#include "platform/system/DiagnosticExtensionHost.h"

#include <vector>

class FakeDiagnosticExtension : public vyra::DiagnosticExtensionProvider {
public:
    std::vector<vyra::DiagnosticExtensionAttachment> attachmentsForParameters(
        const vyra::Dictionary& parameters) override
    {
        lastParameters = parameters;
        return items;
    }

    std::vector<vyra::DiagnosticExtensionAttachment> items;
    vyra::Dictionary lastParameters;
};
