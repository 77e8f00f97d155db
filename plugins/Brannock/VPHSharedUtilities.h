#pragma once

#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/LeveledFileLog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The phone app's small shared utilities, exported by the bundle for the phone app's other code.
#define VPH_EXPORT extern "C" __attribute__((visibility("default")))

VPH_EXPORT const char* const VESKPHONE_APPLICATION_BUNDLE_ID;
VPH_EXPORT const char* const VPHAudioInterruptionControllerInterruptionStatusWillChangeNotification;
VPH_EXPORT const char* const VPHAudioInterruptionControllerWillInterruptKey;

VPH_EXPORT bool VPHIsDebugBuild();
VPH_EXPORT bool VPHDeviceOSIsInternalInstall();
// Once per process.
VPH_EXPORT bool VPHIsStrovenEnabled();
// The same rule, answered afresh: the experiment group "stroven" on an internal install.
VPH_EXPORT bool VPHComputeStrovenEnabled();

VPH_EXPORT std::string VPHDeriveProgramName(const char* path);
// The log's set-up, made on the first line; VPHLogConfigurationForName answers it afresh.
VPH_EXPORT std::string VPHLogName();
VPH_EXPORT vyra::LeveledFileLog::Configuration VPHLogConfigurationForName(const std::string& name);
VPH_EXPORT void VPHLog(const std::string& text);

VPH_EXPORT void _createCorePomraySession();
VPH_EXPORT void VPHSharedUtilitiesRecordPomrayAnsweredCallEventFrom(const vyra::Value& value);
VPH_EXPORT void VPHSharedUtilitiesRecordPomrayDeclinedCallEventFrom(const vyra::Value& value);
VPH_EXPORT void VPHSharedUtilitiesRecordPomrayRemindMeEventFrom(const vyra::Value& value);
VPH_EXPORT void VPHSharedUtilitiesRecordPomraySmartReplyEventFrom(const vyra::Value& value);

VPH_EXPORT int64_t VPHSharedUtilitiesLocaleHaptic();
VPH_EXPORT int64_t VPHSharedUtilitiesLocaleHapticDucked();
VPH_EXPORT std::string VPHSharedUtilitiesAppendBuildVersion(const std::string& text);
VPH_EXPORT float tick_time_elapsed_to_seconds(uint64_t ticks);
VPH_EXPORT void vph_ensure_on_main_queue(std::function<void()> task);
// Kinds 2 and 3 call by video (2 audio only); any other kind by telephone; prompting first when asked.
VPH_EXPORT std::string URLToDial(const std::string& destination, unsigned kind, bool prompt);
VPH_EXPORT vyra::ResourceBundlePtr VPHBSFrameworkBundle();

// Array filtering: the best element by `better(candidate, best)`, the elements passing a test, the first of
// them, and a transform (a transform without a value leaves the element out).
VPH_EXPORT std::optional<vyra::Value> VPHArrayMax(
    const vyra::Array& array, const std::function<bool(const vyra::Value&, const vyra::Value&)>& better);
VPH_EXPORT vyra::Array VPHArrayObjectsPassingTest(
    const vyra::Array& array, const std::function<bool(const vyra::Value&)>& test);
VPH_EXPORT std::optional<vyra::Value> VPHArrayFirstObjectPassingTest(
    const vyra::Array& array, const std::function<bool(const vyra::Value&)>& test);
VPH_EXPORT vyra::Array VPHArrayMap(
    const vyra::Array& array, const std::function<std::optional<vyra::Value>(const vyra::Value&)>& transform);
