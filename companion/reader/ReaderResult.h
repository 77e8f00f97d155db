#pragma once

// Result codes shared by the reader and all its stages.
enum ReaderResult : int {
    kReaderSuccess = 0,
    kReaderRecordNotStored = 1,
    kReaderBadArgument = 2,
    kReaderNullPointer = 3,
    kReaderNotReady = 4,
    kReaderNotInitialised = 5,
    kReaderSetupFailed = 6,
    kReaderFrameFailed = 7,
    kReaderReadStageSetupFailed = 8,
    kReaderCancelled = 9,
};
