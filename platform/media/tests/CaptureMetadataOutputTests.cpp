/*
 * Checks that barcodes in camera frames are found, filtered by the requested types and handed to a
 * delegate. The reading is first tested on single frames without a session, then through a running
 * session that films a still picture. In the session, frames reach the metadata output through its
 * video data output, and the codes arrive on the delegate's queue.
 */
#include "BarcodeFrames.h"

#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureMetadataOutput.h"
#include "platform/media/CaptureSession.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace vyra;
using vyra::testing::frameShowingBarcode;

namespace {

// Gathers the codes of all callbacks into one list. Reader and callback may be on different
// threads, so both go through the mutex.
class RecordingCodes : public CaptureMetadataOutputObjectsDelegate {
public:
    void captureOutputDidOutputMetadataObjectsFromConnection(CaptureMetadataOutput&,
        const std::vector<MetadataMachineReadableCodeObject>& objects, CaptureConnection&) override
    {
        std::lock_guard lock(mutex);
        for (const auto& object : objects)
            found.push_back(object);
    }
    // Returns a copy, so the caller can go through the codes without holding the lock while more
    // arrive.
    std::vector<MetadataMachineReadableCodeObject> codes()
    {
        std::lock_guard lock(mutex);
        return found;
    }

    std::mutex mutex;
    std::vector<MetadataMachineReadableCodeObject> found;
};

}

TEST(CaptureMetadataOutput, ReadsTheCodesOfTheTypesAskedFor)
{
    using ZXing::BarcodeFormat;
    const std::vector<std::string> both { CaptureMetadataOutput::kMetadataObjectTypeAztecCode,
        CaptureMetadataOutput::kMetadataObjectTypeQRCode };
    struct Case {
        const char* name;
        BarcodeFormat format;
        std::string text;
        std::vector<std::string> types;
        const char* expectedType; // nullptr: nothing found
    };
    // The two readable types are each tried with both types requested, so the reported type must
    // come from the picture. The other cases must find nothing, either because the code's type was
    // not requested or because there is no code to read.
    const Case cases[] = {
        { "a QR code", BarcodeFormat::QRCode, "https://example.invalid/pair?code=012345", both,
            CaptureMetadataOutput::kMetadataObjectTypeQRCode },
        { "an Aztec code", BarcodeFormat::Aztec, "PASS-7731", both,
            CaptureMetadataOutput::kMetadataObjectTypeAztecCode },
        { "a QR code when only Aztec is asked for", BarcodeFormat::QRCode, "hidden",
            { CaptureMetadataOutput::kMetadataObjectTypeAztecCode }, nullptr },
        { "no types asked for", BarcodeFormat::QRCode, "hidden", {}, nullptr },
        { "an empty scene", BarcodeFormat::QRCode, "", both, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The time passed in is not used for reading; it must come back unchanged on each code
        // found.
        auto codes = CaptureMetadataOutput::codesInFrame(*frameShowingBarcode(c.format, c.text), c.types, 2.5);
        if (!c.expectedType) {
            EXPECT_TRUE(codes.empty());
            continue;
        }
        ASSERT_EQ(codes.size(), 1u);
        EXPECT_EQ(codes[0].type, c.expectedType);
        EXPECT_EQ(codes[0].stringValue, c.text);
        EXPECT_EQ(codes[0].corners.size(), 4u);
        EXPECT_DOUBLE_EQ(codes[0].time, 2.5);
    }
}

TEST(CaptureMetadataOutput, KeepsOnlyTheTypesItCanRead)
{
    auto output = CaptureMetadataOutput::create();
    EXPECT_TRUE(output->metadataObjectTypes().empty());
    // The type that cannot be read is dropped silently, and the remaining two keep the order in
    // which they were given.
    output->setMetadataObjectTypes({ "org.iso.QRCode", "org.gs1.EAN-13", "org.iso.Aztec" });
    EXPECT_EQ(output->metadataObjectTypes(), (std::vector<std::string> { "org.iso.QRCode", "org.iso.Aztec" }));
}

// Through a running session: the camera films the code, the delegate hears it on the queue it gave.
TEST(CaptureMetadataOutput, ASessionHandsTheCodesOfItsFramesToTheDelegate)
{
    vyra::testing::TaskEnvironment environment;
    auto camera = std::make_shared<vyra::testing::StillFrameSource>(
        frameShowingBarcode(ZXing::BarcodeFormat::QRCode, "com.example.ticket/42"));
    auto session = CaptureSession::create();
    session->addInput(
        *CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::create(CaptureDevice::Position::Back, camera)));
    auto output = CaptureMetadataOutput::create();
    // The session knows video outputs, so the metadata output joins it through the one it owns.
    session->addOutput(output->videoDataOutput());
    auto delegate = std::make_shared<RecordingCodes>();
    auto queue = TaskQueues::createSerial("com.example.codes");
    output->setMetadataObjectsDelegateQueue(delegate, queue);
    output->setMetadataObjectTypes({ CaptureMetadataOutput::kMetadataObjectTypeQRCode });
    EXPECT_EQ(output->metadataObjectsCallbackQueue(), queue);
    session->startRunning();
    // The still picture is filmed again and again during this half second, so the same code may be
    // reported many times. The checks below therefore ask for at least one code and the right text
    // in each, not for a count.
    environment.advance(0.5);
    session->stopRunning();
    // Lets callbacks still waiting on the delegate's queue finish before the list is read.
    environment.runUntilIdle();
    auto codes = delegate->codes();
    ASSERT_FALSE(codes.empty());
    for (const auto& code : codes)
        EXPECT_EQ(code.stringValue, "com.example.ticket/42");
}
