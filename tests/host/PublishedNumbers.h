#pragma once

// The 2.4 interface's numbers and layouts that the tests rely on, as hosts send and read them:
// those FST 0.122 leaves unknown or lays out otherwise, and the requests the tests that use no
// FST header send. They are written here, apart from the plug-in's build and from FST, so that
// the tests check what a host actually sees; a host that took them from the same headers as the
// plug-in could not.

#include <cstdint>

namespace published
{
// Requests from the host.
constexpr int effCanDo = 51;         // asks whether the plug-in does what a text names ("bypass")
constexpr int effSetBypass = 44;     // value 1: the host bypasses the plug-in; 0: it processes again
constexpr int effGetTailSize = 52;   // returns the tail in samples

// Requests to the host.
constexpr int audioMasterUpdateDisplay = 42;   // hosts that track unsaved changes take it as one

// Pin properties flags (effGetInputProperties, effGetOutputProperties).
constexpr std::int32_t kVstPinIsActive = 1 << 0;
constexpr std::int32_t kVstPinIsStereo = 1 << 1;   // the first of a stereo pair
constexpr std::int32_t kVstPinUseSpeaker = 1 << 2;

// A pin's properties as a host hands them over to be filled: 128 bytes.
struct VstPinProperties
{
    char label[64];
    std::int32_t flags;
    std::int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};
static_assert (sizeof (VstPinProperties) == 128);
constexpr std::int32_t kSpeakerArrStereo = 1;

// The time info a host hands over for audioMasterGetTime: 88 bytes, the SMPTE fields before the
// flags.
struct VstTimeInfo
{
    double samplePos, sampleRate, nanoSeconds, ppqPos, tempo, barStartPos, cycleStartPos, cycleEndPos;
    std::int32_t timeSigNumerator, timeSigDenominator, smpteOffset, smpteFrameRate, samplesToNextClock, flags;
};
static_assert (sizeof (VstTimeInfo) == 88);
constexpr int kVstSmpte25fps = 1;
} // namespace published
