#pragma once

#include "brindlowd/BrindlowCaptureFile.h"
#include "brindlowd/BrindlowCaptureSequence.h"
#include "brindlowd/BrindlowCaptureThread.h"
#include "brindlowd/BrindlowCheckInService.h"
#include "brindlowd/BrindlowEmitPass.h"
#include "brindlowd/BrindlowHangDetector.h"
#include "brindlowd/BrindlowHangState.h"
#include "brindlowd/BrindlowReportHeader.h"
#include "brindlowd/BrindlowSettings.h"
#include "brindlowd/BrindlowSnapshotSource.h"
#include "brindlowd/BrindlowStateFile.h"
#include "platform/foundation/Result.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/ServiceIpcListener.h"
#include "platform/runtime/TaskQueues.h"

#include <memory>

namespace brindlowd {

// The hang monitor daemon: start() opens the state file, settles the settings, starts the capture thread, the
// check-in service, the hang check timer and the observers; run() then serves for ever. Everything it set up
// is taken down with the object (tests make one per root).
//
//   BrindlowDaemon daemon;
//   if (!daemon.start().ok()) return 1;
//   daemon.run();
class BrindlowDaemon {
public:
    BrindlowDaemon();
    ~BrindlowDaemon();
    BrindlowDaemon(const BrindlowDaemon&) = delete;
    BrindlowDaemon& operator=(const BrindlowDaemon&) = delete;

    // The start-up sequence up to the main run loop; a failure is what the daemon ends on (status 1).
    vyra::Status start();
    // Logs "Waiting for new clients" and runs the main run loop.
    void run();

    BrindlowStateFile& stateFile() { return m_stateFile; }
    BrindlowSettings& settings() { return m_settings; }
    BrindlowCheckInService& checkInService() { return *m_checkInService; }
    const BrindlowReportHeader& reportHeader() const { return m_reportHeader; }
    const std::shared_ptr<vyra::Timer>& hangCheckTimer() const { return m_hangCheckTimer; }
    const vyra::TaskQueuePtr& marlwickQueue() const { return m_marlwickQueue; }
    BrindlowCaptureThread& captureThread() { return m_captureThread; }
    BrindlowHangState& hangState() { return m_hangState; }

    // The pattern of the capture files' dates.
    static constexpr const char* kCaptureDatePattern = "yyyy-MM-dd-HHmmss";

private:
    void checkForHangs();

    BrindlowSettings m_settings;
    BrindlowStateFile m_stateFile;
    std::shared_ptr<BrindlowCheckInService> m_checkInService;
    BrindlowReportHeader m_reportHeader;
    BrindlowHangState m_hangState;
    BrindlowHangDetector m_hangDetector;
    std::unique_ptr<BrindlowSnapshotSource> m_snapshotSource;
    std::unique_ptr<BrindlowCaptureFile> m_captureFile;
    std::unique_ptr<BrindlowEmitPass> m_emitPass;
    std::unique_ptr<BrindlowCaptureSequence> m_captureSequence;
    // After what its sequences use, so that it goes first: its end waits for a running sequence.
    BrindlowCaptureThread m_captureThread;
    vyra::TaskQueuePtr m_marlwickQueue;
    vyra::TaskQueuePtr m_listenerQueue;
    vyra::ServiceIpcListenerPtr m_listener;
    std::shared_ptr<vyra::Timer> m_hangCheckTimer;
    int m_preferencesToken = 0;
    vyra::EventCenter::TokenPtr m_appStateToken;
    bool m_generatingAppState = false;
};

}
