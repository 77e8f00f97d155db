#pragma once

#include "brindlowd/BrindlowCaptureFileReader.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace brindlowd {

// The emit pass that runs on marlwick_queue after every capture sequence: each capture file (".arhang") under
// the crash-report folder becomes one hang report per capture ("-0.ips" to "-4.ips"), then goes.
//
// A capture file is renamed to ".processing" while it is read. A malformed one is dropped; one whose reports
// could not all be written is renamed back to ".arhang" for the next pass (the reports already there are
// written again, whole). The file a running sequence still writes is left for the pass after it. Reports are written
// atomically, so the crash-log mover never copies half of one.
class BrindlowEmitPass {
public:
    static constexpr const char* kCaptureSuffix = ".arhang";
    static constexpr const char* kProcessingSuffix = ".processing";
    static constexpr size_t kDescriptionCapacity = 409600;

    // Answers whether a capture file (a host path) is still being written by a running sequence.
    using InProgressCheck = std::function<bool(const std::filesystem::path&)>;

    BrindlowEmitPass(const std::atomic<int>* logLevel, double msPerTick, InProgressCheck isBeingWritten = {});

    // The whole pass over "/Library/Logs/CrashLog".
    void emitMarlwicks();
    // One entry of the walk (a host path); false when the entry was left alone.
    bool emitMarlwick(const std::filesystem::path& path);

    // The path of report `index` of a capture file: its ".arhang" replaced by "-<index>.ips".
    static std::string HangReportName(const std::string& capturePath, size_t index);
    // The text of report `index` of the capture file's retained blocks.
    std::string reportText(const BrindlowCaptureFileReader::Contents& contents, size_t index) const;

private:
    bool writeReports(const std::string& capturePath, const BrindlowCaptureFileReader::Contents& contents);

    const std::atomic<int>* m_logLevel;
    double m_msPerTick;
    InProgressCheck m_isBeingWritten;
};

}
