// FST, Debian's GPL-3+ clean-room definitions of the 2.4 plug-in interface, completed where its
// version 0.122 falls short of what JUCE 7.0.5's 2.4 client uses: the requests, values and the
// time-info layout that FST leaves unknown get the numbers and layout that hosts use.
//
// Read only by JUCE's 2.4 client (C++, inside its namespace Vst2). The completed names are those
// that the client (juce_VST_Wrapper.cpp) and the two headers it includes for the interface
// (juce_VSTCommon.h, juce_VSTMidiEventList.h) use and FST marks unknown. The table below checks
// every number the client uses, so an FST that renumbers a name, or comes to number one of the
// completed names itself, fails the build here instead of going unheard by hosts.
#pragma once

// FST gives each name it does not know a placeholder far above the real numbers (100000 and
// up), or 0 for a flag, where no host looks. While FST's header is read, each such name goes
// under a placeholder name of its own; the real name is defined further down.
#define audioMasterIOChanged              fstPlaceholder_audioMasterIOChanged
#define audioMasterVendorSpecific         fstPlaceholder_audioMasterVendorSpecific
#define audioMasterUpdateDisplay          fstPlaceholder_audioMasterUpdateDisplay
#define effSetBypass                      fstPlaceholder_effSetBypass
#define effGetTailSize                    fstPlaceholder_effGetTailSize
#define effKeysRequired                   fstPlaceholder_effKeysRequired
#define effGetNumMidiInputChannels        fstPlaceholder_effGetNumMidiInputChannels
#define effGetNumMidiOutputChannels       fstPlaceholder_effGetNumMidiOutputChannels
#define kVstPinIsActive                   fstPlaceholder_kVstPinIsActive
#define kVstPinIsStereo                   fstPlaceholder_kVstPinIsStereo
#define kVstPinUseSpeaker                 fstPlaceholder_kVstPinUseSpeaker
#define kVstSmpte24fps                    fstPlaceholder_kVstSmpte24fps
#define kVstSmpte25fps                    fstPlaceholder_kVstSmpte25fps
#define kVstSmpte2997fps                  fstPlaceholder_kVstSmpte2997fps
#define kVstSmpte30fps                    fstPlaceholder_kVstSmpte30fps
#define kVstSmpte2997dfps                 fstPlaceholder_kVstSmpte2997dfps
#define kVstSmpte30dfps                   fstPlaceholder_kVstSmpte30dfps
#define kVstSmpteFilm16mm                 fstPlaceholder_kVstSmpteFilm16mm
#define kVstSmpteFilm35mm                 fstPlaceholder_kVstSmpteFilm35mm
#define kVstSmpte239fps                   fstPlaceholder_kVstSmpte239fps
#define kVstSmpte249fps                   fstPlaceholder_kVstSmpte249fps
#define kVstSmpte599fps                   fstPlaceholder_kVstSmpte599fps
#define kVstSmpte60fps                    fstPlaceholder_kVstSmpte60fps
#define kSpeakerArrStereoSurround         fstPlaceholder_kSpeakerArrStereoSurround
#define kSpeakerArrStereoCenter           fstPlaceholder_kSpeakerArrStereoCenter
#define kSpeakerArrStereoSide             fstPlaceholder_kSpeakerArrStereoSide
#define kSpeakerArrStereoCLfe             fstPlaceholder_kSpeakerArrStereoCLfe
#define kSpeakerArr30Cine                 fstPlaceholder_kSpeakerArr30Cine
#define kSpeakerArr30Music                fstPlaceholder_kSpeakerArr30Music
#define kSpeakerArr31Cine                 fstPlaceholder_kSpeakerArr31Cine
#define kSpeakerArr31Music                fstPlaceholder_kSpeakerArr31Music
#define kSpeakerArr40Cine                 fstPlaceholder_kSpeakerArr40Cine
#define kSpeakerArr40Music                fstPlaceholder_kSpeakerArr40Music
#define kSpeakerArr41Cine                 fstPlaceholder_kSpeakerArr41Cine
#define kSpeakerArr41Music                fstPlaceholder_kSpeakerArr41Music
#define kSpeakerArr50                     fstPlaceholder_kSpeakerArr50
#define kSpeakerArr51                     fstPlaceholder_kSpeakerArr51
#define kSpeakerArr60Cine                 fstPlaceholder_kSpeakerArr60Cine
#define kSpeakerArr60Music                fstPlaceholder_kSpeakerArr60Music
#define kSpeakerArr61Cine                 fstPlaceholder_kSpeakerArr61Cine
#define kSpeakerArr61Music                fstPlaceholder_kSpeakerArr61Music
#define kSpeakerArr70Cine                 fstPlaceholder_kSpeakerArr70Cine
#define kSpeakerArr70Music                fstPlaceholder_kSpeakerArr70Music
#define kSpeakerArr71Cine                 fstPlaceholder_kSpeakerArr71Cine
#define kSpeakerArr71Music                fstPlaceholder_kSpeakerArr71Music
#define kSpeakerArr80Cine                 fstPlaceholder_kSpeakerArr80Cine
#define kSpeakerArr80Music                fstPlaceholder_kSpeakerArr80Music
#define kSpeakerArr81Cine                 fstPlaceholder_kSpeakerArr81Cine
#define kSpeakerArr81Music                fstPlaceholder_kSpeakerArr81Music
#define kSpeakerC                         fstPlaceholder_kSpeakerC
#define kSpeakerLfe                       fstPlaceholder_kSpeakerLfe
#define kSpeakerLs                        fstPlaceholder_kSpeakerLs
#define kSpeakerRs                        fstPlaceholder_kSpeakerRs
#define kSpeakerLc                        fstPlaceholder_kSpeakerLc
#define kSpeakerRc                        fstPlaceholder_kSpeakerRc
#define kSpeakerS                         fstPlaceholder_kSpeakerS
#define kSpeakerSl                        fstPlaceholder_kSpeakerSl
#define kSpeakerSr                        fstPlaceholder_kSpeakerSr
#define kSpeakerTm                        fstPlaceholder_kSpeakerTm
#define kSpeakerTfl                       fstPlaceholder_kSpeakerTfl
#define kSpeakerTfc                       fstPlaceholder_kSpeakerTfc
#define kSpeakerTfr                       fstPlaceholder_kSpeakerTfr
#define kSpeakerTrl                       fstPlaceholder_kSpeakerTrl
#define kSpeakerTrc                       fstPlaceholder_kSpeakerTrc
#define kSpeakerTrr                       fstPlaceholder_kSpeakerTrr
#define kSpeakerLfe2                      fstPlaceholder_kSpeakerLfe2
// FST's time info puts the SMPTE fields after the flags, past the end of the 88 bytes a host
// hands over; its own definition goes under another name too.
#define VstTimeInfo                       fstPlaceholder_VstTimeInfo

#include <pluginterfaces/fst/aeffectx.h>

#undef audioMasterIOChanged
#undef audioMasterVendorSpecific
#undef audioMasterUpdateDisplay
#undef effSetBypass
#undef effGetTailSize
#undef effKeysRequired
#undef effGetNumMidiInputChannels
#undef effGetNumMidiOutputChannels
#undef kVstPinIsActive
#undef kVstPinIsStereo
#undef kVstPinUseSpeaker
#undef kVstSmpte24fps
#undef kVstSmpte25fps
#undef kVstSmpte2997fps
#undef kVstSmpte30fps
#undef kVstSmpte2997dfps
#undef kVstSmpte30dfps
#undef kVstSmpteFilm16mm
#undef kVstSmpteFilm35mm
#undef kVstSmpte239fps
#undef kVstSmpte249fps
#undef kVstSmpte599fps
#undef kVstSmpte60fps
#undef kSpeakerArrStereoSurround
#undef kSpeakerArrStereoCenter
#undef kSpeakerArrStereoSide
#undef kSpeakerArrStereoCLfe
#undef kSpeakerArr30Cine
#undef kSpeakerArr30Music
#undef kSpeakerArr31Cine
#undef kSpeakerArr31Music
#undef kSpeakerArr40Cine
#undef kSpeakerArr40Music
#undef kSpeakerArr41Cine
#undef kSpeakerArr41Music
#undef kSpeakerArr50
#undef kSpeakerArr51
#undef kSpeakerArr60Cine
#undef kSpeakerArr60Music
#undef kSpeakerArr61Cine
#undef kSpeakerArr61Music
#undef kSpeakerArr70Cine
#undef kSpeakerArr70Music
#undef kSpeakerArr71Cine
#undef kSpeakerArr71Music
#undef kSpeakerArr80Cine
#undef kSpeakerArr80Music
#undef kSpeakerArr81Cine
#undef kSpeakerArr81Music
#undef kSpeakerC
#undef kSpeakerLfe
#undef kSpeakerLs
#undef kSpeakerRs
#undef kSpeakerLc
#undef kSpeakerRc
#undef kSpeakerS
#undef kSpeakerSl
#undef kSpeakerSr
#undef kSpeakerTm
#undef kSpeakerTfl
#undef kSpeakerTfc
#undef kSpeakerTfr
#undef kSpeakerTrl
#undef kSpeakerTrc
#undef kSpeakerTrr
#undef kSpeakerLfe2
#undef VstTimeInfo

/** What the host reports of its transport when asked (audioMasterGetTime), in the layout hosts
    fill: 88 bytes on 64-bit systems. */
struct VstTimeInfo
{
    double samplePos;        // samples since the song start
    double sampleRate;       // Hz
    double nanoSeconds;      // system time
    double ppqPos;           // quarter notes since the song start
    double tempo;            // BPM
    double barStartPos;      // quarter notes, at the last bar start
    double cycleStartPos;    // quarter notes, loop start
    double cycleEndPos;      // quarter notes, loop end
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;        // 80ths of a frame
    VstInt32 smpteFrameRate;     // one of kVstSmpte...
    VstInt32 samplesToNextClock;
    VstInt32 flags;              // kVst...Valid and kVstTransport... bits
};

//==============================================================================
// The published numbers. A completed name is defined from its row after checking that FST still
// leaves it unknown (a number of FST's own must be compared with the row, and the row dropped);
// a name that FST numbers is checked against its row.

#define TARVOLIN_COMPLETED(type, name, number)                                                    \
    static_assert (fstPlaceholder_##name >= 100000,                                               \
                   "FST now numbers " #name ": compare it with " #number " and drop the row");    \
    constexpr type name = (type) (number);

#define TARVOLIN_COMPLETED_FLAG(name, number)                                                     \
    static_assert (fstPlaceholder_##name == 0,                                                    \
                   "FST now numbers " #name ": compare it with " #number " and drop the row");    \
    constexpr VstInt32 name = (number);

#define TARVOLIN_PUBLISHED(name, number) \
    static_assert ((name) == (number), #name " is not " #number ", the number hosts use");

#if defined(__GNUC__) || defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wdeprecated-declarations"   // FST marks its placeholders deprecated
#endif

// Requests to the host that FST leaves unknown.
TARVOLIN_COMPLETED (AudioMasterOpcodesX, audioMasterIOChanged, 13)       // latency or I/O changed
TARVOLIN_COMPLETED (AudioMasterOpcodesX, audioMasterVendorSpecific, 35)
TARVOLIN_COMPLETED (AudioMasterOpcodesX, audioMasterUpdateDisplay, 42)   // refresh; hosts that track
                                                                         // unsaved changes take it as one

// Requests from the host that FST leaves unknown.
TARVOLIN_COMPLETED (t_fstPluginOpcode, effSetBypass, 44)                 // value 1: bypass, 0: process
TARVOLIN_COMPLETED (t_fstPluginOpcode, effGetTailSize, 52)               // returns the tail in samples
TARVOLIN_COMPLETED (t_fstPluginOpcode, effKeysRequired, 57)
TARVOLIN_COMPLETED (t_fstPluginOpcode, effGetNumMidiInputChannels, 78)
TARVOLIN_COMPLETED (t_fstPluginOpcode, effGetNumMidiOutputChannels, 79)

// Pin properties flags (effGetInputProperties, effGetOutputProperties).
TARVOLIN_COMPLETED_FLAG (kVstPinIsActive, 1 << 0)
TARVOLIN_COMPLETED_FLAG (kVstPinIsStereo, 1 << 1)
TARVOLIN_COMPLETED_FLAG (kVstPinUseSpeaker, 1 << 2)

// SMPTE frame rates (VstTimeInfo::smpteFrameRate).
TARVOLIN_COMPLETED (VstInt32, kVstSmpte24fps, 0)
TARVOLIN_COMPLETED (VstInt32, kVstSmpte25fps, 1)
TARVOLIN_COMPLETED (VstInt32, kVstSmpte2997fps, 2)
TARVOLIN_COMPLETED (VstInt32, kVstSmpte30fps, 3)
TARVOLIN_COMPLETED (VstInt32, kVstSmpte2997dfps, 4)
TARVOLIN_COMPLETED (VstInt32, kVstSmpte30dfps, 5)
TARVOLIN_COMPLETED (VstInt32, kVstSmpteFilm16mm, 6)
TARVOLIN_COMPLETED (VstInt32, kVstSmpteFilm35mm, 7)
TARVOLIN_COMPLETED (VstInt32, kVstSmpte239fps, 10)
TARVOLIN_COMPLETED (VstInt32, kVstSmpte249fps, 11)
TARVOLIN_COMPLETED (VstInt32, kVstSmpte599fps, 12)
TARVOLIN_COMPLETED (VstInt32, kVstSmpte60fps, 13)

// Speaker arrangement types (VstSpeakerArrangement::type, VstPinProperties::arrangementType).
TARVOLIN_COMPLETED (VstInt32, kSpeakerArrStereoSurround, 2)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArrStereoCenter, 3)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArrStereoSide, 4)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArrStereoCLfe, 5)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr30Cine, 6)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr30Music, 7)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr31Cine, 8)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr31Music, 9)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr40Cine, 10)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr40Music, 11)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr41Cine, 12)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr41Music, 13)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr50, 14)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr51, 15)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr60Cine, 16)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr60Music, 17)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr61Cine, 18)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr61Music, 19)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr70Cine, 20)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr70Music, 21)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr71Cine, 22)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr71Music, 23)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr80Cine, 24)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr80Music, 25)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr81Cine, 26)
TARVOLIN_COMPLETED (VstInt32, kSpeakerArr81Music, 27)

// Speaker types (VstSpeakerProperties::type).
TARVOLIN_COMPLETED (VstInt32, kSpeakerC, 3)
TARVOLIN_COMPLETED (VstInt32, kSpeakerLfe, 4)
TARVOLIN_COMPLETED (VstInt32, kSpeakerLs, 5)
TARVOLIN_COMPLETED (VstInt32, kSpeakerRs, 6)
TARVOLIN_COMPLETED (VstInt32, kSpeakerLc, 7)
TARVOLIN_COMPLETED (VstInt32, kSpeakerRc, 8)
TARVOLIN_COMPLETED (VstInt32, kSpeakerS, 9)
TARVOLIN_COMPLETED (VstInt32, kSpeakerSl, 10)
TARVOLIN_COMPLETED (VstInt32, kSpeakerSr, 11)
TARVOLIN_COMPLETED (VstInt32, kSpeakerTm, 12)
TARVOLIN_COMPLETED (VstInt32, kSpeakerTfl, 13)
TARVOLIN_COMPLETED (VstInt32, kSpeakerTfc, 14)
TARVOLIN_COMPLETED (VstInt32, kSpeakerTfr, 15)
TARVOLIN_COMPLETED (VstInt32, kSpeakerTrl, 16)
TARVOLIN_COMPLETED (VstInt32, kSpeakerTrc, 17)
TARVOLIN_COMPLETED (VstInt32, kSpeakerTrr, 18)
TARVOLIN_COMPLETED (VstInt32, kSpeakerLfe2, 19)

#if defined(__GNUC__) || defined(__clang__)
 #pragma GCC diagnostic pop
#endif

TARVOLIN_PUBLISHED (kVstVersion, 2400)

// Requests to the host that FST numbers.
TARVOLIN_PUBLISHED (audioMasterAutomate, 0)
TARVOLIN_PUBLISHED (audioMasterVersion, 1)
TARVOLIN_PUBLISHED (audioMasterWantMidi, 6)
TARVOLIN_PUBLISHED (audioMasterGetTime, 7)
TARVOLIN_PUBLISHED (audioMasterProcessEvents, 8)
TARVOLIN_PUBLISHED (audioMasterSizeWindow, 15)
TARVOLIN_PUBLISHED (audioMasterGetCurrentProcessLevel, 23)
TARVOLIN_PUBLISHED (audioMasterCanDo, 37)
TARVOLIN_PUBLISHED (audioMasterBeginEdit, 43)
TARVOLIN_PUBLISHED (audioMasterEndEdit, 44)

// Requests from the host that FST numbers.
TARVOLIN_PUBLISHED (effOpen, 0)
TARVOLIN_PUBLISHED (effClose, 1)
TARVOLIN_PUBLISHED (effSetProgram, 2)
TARVOLIN_PUBLISHED (effGetProgram, 3)
TARVOLIN_PUBLISHED (effSetProgramName, 4)
TARVOLIN_PUBLISHED (effGetProgramName, 5)
TARVOLIN_PUBLISHED (effGetParamLabel, 6)
TARVOLIN_PUBLISHED (effGetParamDisplay, 7)
TARVOLIN_PUBLISHED (effGetParamName, 8)
TARVOLIN_PUBLISHED (effSetSampleRate, 10)
TARVOLIN_PUBLISHED (effSetBlockSize, 11)
TARVOLIN_PUBLISHED (effMainsChanged, 12)
TARVOLIN_PUBLISHED (effEditGetRect, 13)
TARVOLIN_PUBLISHED (effEditOpen, 14)
TARVOLIN_PUBLISHED (effEditClose, 15)
TARVOLIN_PUBLISHED (effEditIdle, 19)
TARVOLIN_PUBLISHED (effIdentify, 22)
TARVOLIN_PUBLISHED (effGetChunk, 23)
TARVOLIN_PUBLISHED (effSetChunk, 24)
TARVOLIN_PUBLISHED (effProcessEvents, 25)
TARVOLIN_PUBLISHED (effCanBeAutomated, 26)
TARVOLIN_PUBLISHED (effString2Parameter, 27)
TARVOLIN_PUBLISHED (effGetProgramNameIndexed, 29)
TARVOLIN_PUBLISHED (effGetInputProperties, 33)
TARVOLIN_PUBLISHED (effGetOutputProperties, 34)
TARVOLIN_PUBLISHED (effGetPlugCategory, 35)
TARVOLIN_PUBLISHED (effSetSpeakerArrangement, 42)
TARVOLIN_PUBLISHED (effGetEffectName, 45)
TARVOLIN_PUBLISHED (effGetVendorString, 47)
TARVOLIN_PUBLISHED (effGetProductString, 48)
TARVOLIN_PUBLISHED (effGetVendorVersion, 49)
TARVOLIN_PUBLISHED (effVendorSpecific, 50)
TARVOLIN_PUBLISHED (effCanDo, 51)
TARVOLIN_PUBLISHED (effGetVstVersion, 58)
TARVOLIN_PUBLISHED (effGetCurrentMidiProgram, 63)
TARVOLIN_PUBLISHED (effGetSpeakerArrangement, 69)
TARVOLIN_PUBLISHED (effSetTotalSampleToProcess, 73)
TARVOLIN_PUBLISHED (effSetProcessPrecision, 77)

// Values that FST numbers.
TARVOLIN_PUBLISHED (effFlagsHasEditor, 1 << 0)
TARVOLIN_PUBLISHED (effFlagsCanReplacing, 1 << 4)
TARVOLIN_PUBLISHED (effFlagsProgramChunks, 1 << 5)
TARVOLIN_PUBLISHED (effFlagsIsSynth, 1 << 8)
TARVOLIN_PUBLISHED (effFlagsNoSoundInStop, 1 << 9)
TARVOLIN_PUBLISHED (effFlagsCanDoubleReplacing, 1 << 12)
TARVOLIN_PUBLISHED (kPlugCategEffect, 1)
TARVOLIN_PUBLISHED (kVstTransportPlaying, 1 << 1)
TARVOLIN_PUBLISHED (kVstTransportCycleActive, 1 << 2)
TARVOLIN_PUBLISHED (kVstTransportRecording, 1 << 3)
TARVOLIN_PUBLISHED (kVstNanosValid, 1 << 8)
TARVOLIN_PUBLISHED (kVstPpqPosValid, 1 << 9)
TARVOLIN_PUBLISHED (kVstTempoValid, 1 << 10)
TARVOLIN_PUBLISHED (kVstBarsValid, 1 << 11)
TARVOLIN_PUBLISHED (kVstCyclePosValid, 1 << 12)
TARVOLIN_PUBLISHED (kVstTimeSigValid, 1 << 13)
TARVOLIN_PUBLISHED (kVstSmpteValid, 1 << 14)
TARVOLIN_PUBLISHED (kVstClockValid, 1 << 15)
TARVOLIN_PUBLISHED (kVstMaxLabelLen, 64)
TARVOLIN_PUBLISHED (kVstMaxShortLabelLen, 8)
TARVOLIN_PUBLISHED (kVstProcessPrecision64, 1)
TARVOLIN_PUBLISHED (kVstMidiType, 1)
TARVOLIN_PUBLISHED (kVstSysExType, 6)
TARVOLIN_PUBLISHED (kSpeakerArrUserDefined, -2)
TARVOLIN_PUBLISHED (kSpeakerArrEmpty, -1)
TARVOLIN_PUBLISHED (kSpeakerArrMono, 0)
TARVOLIN_PUBLISHED (kSpeakerArrStereo, 1)
TARVOLIN_PUBLISHED (kSpeakerArr102, 28)
TARVOLIN_PUBLISHED (kSpeakerL, 1)
TARVOLIN_PUBLISHED (kSpeakerR, 2)

// The layouts the client fills for the host or reads from it, as hosts lay them out on 64-bit
// systems. Only offsets are checked where the client never relies on the size: it writes the
// fields of a host's pin properties one by one, sizes its speaker arrangements by the offset of
// the speaker list, and owns its AEffect, whose published tail of reserved bytes no host reads.
// The MIDI event structures stay as FST has them: this plug-in neither takes nor sends MIDI, so
// the client never reads or writes them. They would not do for one that does (FST's sysex event
// has a pointer-sized byte count where hosts write 32 bits), hence the stop below.
#if defined(JucePlugin_WantsMidiInput) \
    && (JucePlugin_WantsMidiInput || JucePlugin_ProducesMidiOutput || JucePlugin_IsMidiEffect)
 #error "MIDI through the 2.4 client needs the MIDI event layouts checked and completed here"
#endif
#define TARVOLIN_PUBLISHED_OFFSET(type, field, offset) \
    static_assert (__builtin_offsetof (type, field) == (offset), #type "::" #field " is not at byte " #offset);

static_assert (sizeof (void*) == 8, "the layouts below are checked for 64-bit builds only");

TARVOLIN_PUBLISHED_OFFSET (AEffect, magic, 0)
TARVOLIN_PUBLISHED_OFFSET (AEffect, dispatcher, 8)
TARVOLIN_PUBLISHED_OFFSET (AEffect, process, 16)
TARVOLIN_PUBLISHED_OFFSET (AEffect, setParameter, 24)
TARVOLIN_PUBLISHED_OFFSET (AEffect, getParameter, 32)
TARVOLIN_PUBLISHED_OFFSET (AEffect, numPrograms, 40)
TARVOLIN_PUBLISHED_OFFSET (AEffect, numParams, 44)
TARVOLIN_PUBLISHED_OFFSET (AEffect, numInputs, 48)
TARVOLIN_PUBLISHED_OFFSET (AEffect, numOutputs, 52)
TARVOLIN_PUBLISHED_OFFSET (AEffect, flags, 56)
TARVOLIN_PUBLISHED_OFFSET (AEffect, initialDelay, 80)
TARVOLIN_PUBLISHED_OFFSET (AEffect, object, 96)
TARVOLIN_PUBLISHED_OFFSET (AEffect, user, 104)
TARVOLIN_PUBLISHED_OFFSET (AEffect, uniqueID, 112)
TARVOLIN_PUBLISHED_OFFSET (AEffect, version, 116)
TARVOLIN_PUBLISHED_OFFSET (AEffect, processReplacing, 120)
TARVOLIN_PUBLISHED_OFFSET (AEffect, processDoubleReplacing, 128)

TARVOLIN_PUBLISHED_OFFSET (ERect, top, 0)
TARVOLIN_PUBLISHED_OFFSET (ERect, left, 2)
TARVOLIN_PUBLISHED_OFFSET (ERect, bottom, 4)
TARVOLIN_PUBLISHED_OFFSET (ERect, right, 6)

TARVOLIN_PUBLISHED_OFFSET (VstPinProperties, label, 0)
TARVOLIN_PUBLISHED_OFFSET (VstPinProperties, flags, 64)
TARVOLIN_PUBLISHED_OFFSET (VstPinProperties, arrangementType, 68)
TARVOLIN_PUBLISHED_OFFSET (VstPinProperties, shortLabel, 72)

TARVOLIN_PUBLISHED_OFFSET (VstSpeakerProperties, type, 80)
static_assert (sizeof (VstSpeakerProperties) == 112, "a speaker's properties are not 112 bytes");
TARVOLIN_PUBLISHED_OFFSET (VstSpeakerArrangement, type, 0)
TARVOLIN_PUBLISHED_OFFSET (VstSpeakerArrangement, numChannels, 4)
TARVOLIN_PUBLISHED_OFFSET (VstSpeakerArrangement, speakers, 8)

TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, samplePos, 0)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, sampleRate, 8)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, nanoSeconds, 16)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, ppqPos, 24)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, tempo, 32)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, barStartPos, 40)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, cycleStartPos, 48)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, cycleEndPos, 56)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, timeSigNumerator, 64)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, timeSigDenominator, 68)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, smpteOffset, 72)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, smpteFrameRate, 76)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, samplesToNextClock, 80)
TARVOLIN_PUBLISHED_OFFSET (VstTimeInfo, flags, 84)
static_assert (sizeof (VstTimeInfo) == 88, "the time info is not the 88 bytes a host hands over");

#undef TARVOLIN_COMPLETED
#undef TARVOLIN_COMPLETED_FLAG
#undef TARVOLIN_PUBLISHED
#undef TARVOLIN_PUBLISHED_OFFSET
