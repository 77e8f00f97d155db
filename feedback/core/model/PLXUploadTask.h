/*
 * Keeps the facts of an upload in stored attributes rather than in C++ members, so they are saved
 * and observed like those of other managed objects. The setters do not check one value against
 * another: keeping the byte counts and the state consistent is up to the caller.
 */
#pragma once

#include "platform/store/ManagedObject.h"

#include <string>

// Links a submitted response to the background upload of its archive.
class PLXUploadTask : public vyra::ManagedObject {
public:
    std::string className() const override { return "PLXUploadTask"; }
    static std::string entityName() { return "UploadTask"; }

    uint64_t taskIdentifier() { return static_cast<uint64_t>(valueForKey("taskIdentifier").toInteger()); }
    void setTaskIdentifier(uint64_t identifier)
    {
        // Stored as a signed number. An identifier of 2^63 or more turns negative here, and the
        // cast in taskIdentifier() restores it unchanged.
        setValueForKey(vyra::Value(static_cast<int64_t>(identifier)), "taskIdentifier");
    }
    std::string fileURL() { return valueForKey("fileURL").toString(); }
    void setFileURL(const std::string& url) { setValueForKey(vyra::Value(url), "fileURL"); }
    int64_t bytesToUpload() { return valueForKey("bytesToUpload").toInteger(); }
    void setBytesToUpload(int64_t bytes) { setValueForKey(vyra::Value(bytes), "bytesToUpload"); }
    int64_t bytesUploaded() { return valueForKey("bytesUploaded").toInteger(); }
    void setBytesUploaded(int64_t bytes) { setValueForKey(vyra::Value(bytes), "bytesUploaded"); }
    int64_t taskState() { return valueForKey("taskState").toInteger(); }
    void setTaskState(int64_t state) { setValueForKey(vyra::Value(state), "taskState"); }
};
