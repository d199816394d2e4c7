// Loads the two built plug-in libraries with dlopen and drives them through their binary
// interfaces only, as a host does: the 2.4 interface through FST's definitions (and
// PublishedNumbers.h where FST leaves a number unknown) and VST3 through the interface headers
// that ship inside JUCE.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include "PublishedNumbers.h"
#include "Vst3HostObjects.h"

#include <pluginterfaces/fst/aeffectx.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// The identity the plug-in must report in both formats: the 2.4 name, product and vendor strings,
// the VST3 factory vendor and class name, and the version as text and as a number.
constexpr const char* productName = "Tarvolin";
constexpr const char* vendorName = "Tarvolin Audio";
constexpr const char* versionString = "1.0.0";
// Compared with both the 2.4 version field and the effGetVendorVersion answer; versionString is
// the same version as the VST3 factory gives it in text.
constexpr int versionCode = 0x010000;

// The stream settings the host announces in every test here. numChannels fixes the ToneRun buffers
// and pointer arrays at two, matching the stereo buses the tests expect.
constexpr double sampleRate = 48000.0;
// Announced to both formats as the maximum block. The ToneRun buffers hold eight times this, 2048
// samples, so the 1024-sample block in the irregular pattern still fits.
constexpr int blockSize = 256;
constexpr int numChannels = 2;
constexpr double twoPi = 6.283185307179586;

//==============================================================================
// A stereo tone through a plug-in: every output sample must be written and finite, and
// once the fade-in is long over the output must carry signal that is not the bare input.

struct ToneRun
{
    bool allWritten = true;      // no output sample left at the NaN the host pre-filled
    bool allFinite = true;
    double tailRms = 0.0;        // over the last half second
    double tailMaxChange = 0.0;  // largest |out - in| over the last half second
};

using ProcessFn = std::function<void (float* const* in, float* const* out, int numSamples)>;

// Feeds the tone in blocks whose sizes cycle through blockSizes, with the last block cut to what
// remains, and gathers statistics per sample. With the pattern { 256, 13 } and 300 samples, the
// calls are 256, 13, then 31. blockSizes must not be empty, and no entry may exceed the
// 2048-sample buffers.
ToneRun runTone (const ProcessFn& process, const std::vector<int>& blockSizes, int totalSamples)
{
    // Samples at or after this index form the last half second: for 1.5 s at 48 kHz that is 72000
    // - 24000 = 48000. A run shorter than half a second gives a negative start, so every sample
    // counts.
    const int tailStart = totalSamples - (int) (0.5 * sampleRate);
    // A NaN marker: any sample still NaN after the call was never written, although a plug-in that
    // writes NaN itself looks the same.
    const float notWritten = std::numeric_limits<float>::quiet_NaN();

    std::array<std::vector<float>, numChannels> in, out;
    for (int c = 0; c < numChannels; ++c)
    {
        // Sized once for the largest block; each block fills only the first n input samples.
        in[(size_t) c].resize ((size_t) blockSize * 8);
        out[(size_t) c].resize ((size_t) blockSize * 8);
    }

    ToneRun run;
    double tailSquares = 0.0;
    long tailCount = 0;
    int done = 0;

    // b counts blocks to walk the size pattern; the loop ends once the running total reaches
    // totalSamples.
    for (size_t b = 0; done < totalSamples; ++b)
    {
        const int n = std::min (blockSizes[b % blockSizes.size()], totalSamples - done);
        float* inPtrs[numChannels];
        float* outPtrs[numChannels];

        for (int c = 0; c < numChannels; ++c)
        {
            // Different frequencies per channel make a left-right swap show up as a change from
            // the input. The phase uses done + i, so the sine continues across block boundaries.
            const double freq = c == 0 ? 440.0 : 660.0;
            for (int i = 0; i < n; ++i)
                in[(size_t) c][(size_t) i] = (float) (0.5 * std::sin (twoPi * freq * (done + i) / sampleRate));
            // The whole buffer, not just n samples, is refilled with the marker each block, so
            // values left by an earlier, longer block cannot pass as written.
            std::fill (out[(size_t) c].begin(), out[(size_t) c].end(), notWritten);
            inPtrs[c] = in[(size_t) c].data();
            outPtrs[c] = out[(size_t) c].data();
        }

        process (inPtrs, outPtrs, n);

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < n; ++i)
            {
                const float y = out[(size_t) c][(size_t) i];
                // An unwritten sample clears allWritten here. Since NaN is not finite, it also
                // clears allFinite just below.
                if (std::isnan (y))
                    run.allWritten = false;
                if (! std::isfinite (y))
                {
                    run.allFinite = false;
                    // Non-finite samples are kept out of the tail statistics, so the RMS and the
                    // largest change stay finite numbers.
                    continue;
                }
                if (done + i >= tailStart)
                {
                    tailSquares += (double) y * y;
                    ++tailCount;
                    // Compared with the input at the same index, so a plug-in that passes its
                    // input through untouched leaves this near zero.
                    run.tailMaxChange = std::max (run.tailMaxChange,
                                                  (double) std::abs (y - in[(size_t) c][(size_t) i]));
                }
            }
        }

        done += n;
    }

    // Zero when no finite tail sample was seen, which then fails the RMS check in
    // expectAudibleEffectOutput.
    run.tailRms = tailCount > 0 ? std::sqrt (tailSquares / (double) tailCount) : 0.0;
    return run;
}

// The shared pass criteria for a long tone run: every sample written, all finite, loud enough and
// changed by the effect.
void expectAudibleEffectOutput (const ToneRun& run)
{
    EXPECT_TRUE (run.allWritten) << "some output samples were never written";
    EXPECT_TRUE (run.allFinite);
    // The input tone is at about -9 dBFS RMS; the default 40 % mix keeps it clearly audible.
    EXPECT_GT (run.tailRms, 0.02);
    // 1e-3 is -60 dBFS, far below the 0.5 peak of the tone.
    EXPECT_GT (run.tailMaxChange, 1.0e-3) << "output is the input unchanged";
}

//==============================================================================
// The 2.4 interface.

// The transport the host reports when the plug-in asks (audioMasterGetTime); none while null.
std::atomic<published::VstTimeInfo*> hostTime { nullptr };

// Called by the plug-in on any of its threads.
VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    // Hands out whatever hostTime holds, so a null pointer tells the plug-in that no time info is
    // available.
    if (opcode == audioMasterGetTime)
        return reinterpret_cast<VstIntPtr> (hostTime.load());
    // Reports a 2.4 host to the version query; every other request is answered with 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

/** The host's time info placed so that its 88 bytes end where readable memory ends: a plug-in
    that reads past them faults at once instead of reading whatever lies there. */
class TimeInfoAtPageEnd
{
public:
    // Maps two pages and makes the second unreadable. The time info is then constructed so that
    // its last byte is the last byte of the first page.
    TimeInfoAtPageEnd()
    {
        pageSize = (size_t) sysconf (_SC_PAGESIZE);
        void* pages = mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::runtime_error ("mmap failed");
        base = static_cast<char*> (pages);
        // The guard page: any access past the struct lands here and faults.
        if (mprotect (base + pageSize, pageSize, PROT_NONE) != 0)
            throw std::runtime_error ("mprotect failed");
        // Placement new with {} value-initialises every field to zero; the test then sets only the
        // fields it reports.
        info = new (base + pageSize - sizeof (published::VstTimeInfo)) published::VstTimeInfo {};
    }

    ~TimeInfoAtPageEnd()
    {
        // Cleared before unmapping, so the host callback can no longer hand the plug-in a pointer
        // into memory that is about to be released.
        hostTime = nullptr;
        munmap (base, 2 * pageSize);
    }

    published::VstTimeInfo* info = nullptr;

private:
    char* base = nullptr;
    size_t pageSize = 0;
};

using Vst2Entry = AEffect* (*) (audioMasterCallback);

// Each test gets a freshly loaded library and a new effect from its entry point. An ASSERT failure
// in SetUp returns early and leaves later members null, which is why TearDown checks each one.
class Vst2Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW makes an unresolved symbol fail the load here rather than on first use;
        // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
        library = dlopen (TARVOLIN_VST2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();

        auto entry = reinterpret_cast<Vst2Entry> (dlsym (library, "VSTPluginMain"));
        ASSERT_NE (entry, nullptr) << "VSTPluginMain is not exported";

        // The plug-in keeps hostCallback for its own requests, which may come from any of its
        // threads; this is why the callback reads the shared time pointer through an atomic.
        effect = entry (hostCallback);
        ASSERT_NE (effect, nullptr);
        // The magic number identifies a 2.4 AEffect; a mismatch means this host cannot read the
        // returned struct.
        ASSERT_EQ (effect->magic, kEffectMagic);
    }

    void TearDown() override
    {
        if (effect != nullptr)
        {
            // A resumed plug-in is suspended before it is closed, in the order a host shuts down.
            if (resumed)
                dispatch (effMainsChanged, 0, 0);
            // After this call effect is no longer valid. dlclose must come after it, because the
            // dispatcher's code lives in the library.
            dispatch (effClose);   // the plug-in deletes itself here
        }

        if (library != nullptr)
        {
            EXPECT_EQ (dlclose (library), 0);
        }
    }

    // Every request goes through the effect's own dispatcher with the effect as its first
    // argument; the default arguments fill unused slots with zero.
    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    // Text requests write a NUL-terminated string into the buffer. The buffer is zero-filled, so a
    // plug-in that writes nothing yields an empty string.
    std::string text (int opcode, int index = 0)
    {
        char buffer[256] = {};
        dispatch (opcode, index, 0, buffer);
        return buffer;
    }

    // Follows a host's order: open, then the sample rate (in the float argument) and the maximum
    // block size (in the value argument), then resume. resumed tells TearDown to suspend the
    // plug-in again.
    void openAndResume()
    {
        dispatch (effOpen);
        dispatch (effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
        dispatch (effSetBlockSize, 0, blockSize);
        dispatch (effMainsChanged, 0, 1);
        resumed = true;
    }

    ToneRun processTone (const std::vector<int>& blockSizes, int totalSamples)
    {
        return runTone ([this] (float* const* in, float* const* out, int n)
                        {
                            // processReplacing takes non-const float**, so the const from the
                            // ProcessFn signature is cast away.
                            effect->processReplacing (effect, const_cast<float**> (in), const_cast<float**> (out), n);
                        },
                        blockSizes, totalSamples);
    }

    void* library = nullptr;
    AEffect* effect = nullptr;
    bool resumed = false;
};

TEST_F (Vst2Host, ReportsIdentityChannelsAndCategory)
{
    // The unique ID is the four characters packed by CCONST into one 32-bit number.
    EXPECT_EQ (effect->uniqueID, CCONST ('T', 'r', '0', 'v'));
    EXPECT_EQ (effect->version, versionCode);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    // Replacing processing must be advertised and the synth flag absent, as for an effect.
    EXPECT_NE (effect->flags & effFlagsCanReplacing, 0);
    EXPECT_EQ (effect->flags & effFlagsIsSynth, 0);
    EXPECT_NE (effect->processReplacing, nullptr);

    // The category, version and name queries are sent after effOpen, as a host sends them.
    dispatch (effOpen);
    EXPECT_EQ (dispatch (effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ (dispatch (effGetVstVersion), 2400);
    EXPECT_EQ (dispatch (effGetVendorVersion), versionCode);
    EXPECT_EQ (text (effGetEffectName), productName);
    EXPECT_EQ (text (effGetProductString), productName);
    EXPECT_EQ (text (effGetVendorString), vendorName);

    char receiveMidi[] = "receiveVstMidiEvent";
    // effCanDo answers 1 for yes, -1 for no and 0 for don't know; any answer not above 0 passes.
    EXPECT_LE (dispatch (effCanDo, 0, 0, receiveMidi), 0) << "an effect without MIDI input";
}

TEST_F (Vst2Host, DescribesEachPinAsActiveAndTheLeftAsTheFirstOfAStereoPair)
{
    dispatch (effOpen);
    // Each pin must be active and placed on a speaker; only pin 0 also carries the stereo flag,
    // marking it as the first of the pair.
    constexpr auto activeSpeaker = published::kVstPinIsActive | published::kVstPinUseSpeaker;

    struct Pin { int opcode; int index; std::int32_t flags; };
    const Pin pins[] = { { effGetInputProperties, 0, activeSpeaker | published::kVstPinIsStereo },
                         { effGetInputProperties, 1, activeSpeaker },
                         { effGetOutputProperties, 0, activeSpeaker | published::kVstPinIsStereo },
                         { effGetOutputProperties, 1, activeSpeaker } };

    for (const auto& pin : pins)
    {
        SCOPED_TRACE ((pin.opcode == effGetInputProperties ? "input " : "output ") + std::to_string (pin.index));
        published::VstPinProperties properties {};
        // The pin query returns 1 when it filled properties. Any other answer stops the checks for
        // this pin.
        ASSERT_EQ (dispatch (pin.opcode, pin.index, 0, &properties), 1);
        EXPECT_EQ (properties.flags, pin.flags);
        EXPECT_EQ (properties.arrangementType, published::kSpeakerArrStereo);
    }
}

TEST_F (Vst2Host, ReadsTheHostsTimeInfoWithinItsEightyEightBytes)
{
    // Everything a host can report, SMPTE included, at 90 BPM while playing.
    TimeInfoAtPageEnd time;
    // Fields left unset stay zero from the value-initialisation in TimeInfoAtPageEnd.
    auto& info = *time.info;
    info.sampleRate = sampleRate;
    info.tempo = 90.0;
    info.timeSigNumerator = 3;
    info.timeSigDenominator = 4;
    info.cycleEndPos = 16.0;
    info.smpteFrameRate = published::kVstSmpte25fps;
    // Every validity flag is set, so the plug-in has a reason to read each field up to the
    // struct's last bytes.
    info.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid
               | kVstCyclePosValid | kVstTimeSigValid | kVstSmpteValid | kVstClockValid;
    // Published to the callback before the plug-in is resumed, so its first time query already
    // finds it.
    hostTime = time.info;
    openAndResume();

    // A read past the 88 bytes kills the process: only this test's own process, which must then
    // exit normally having played the tone.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child exits with code 0 only if the tone ran through and was changed. A fault on the
    // guard page ends the child by a signal, which ExitedWithCode (0) rejects. _Exit skips
    // destructors and atexit handlers in the child.
    EXPECT_EXIT ({
                     const auto run = processTone ({ blockSize }, (int) (0.6 * sampleRate));
                     std::_Exit (run.allWritten && run.allFinite && run.tailMaxChange > 1.0e-3 ? 0 : 1);
                 },
                 ::testing::ExitedWithCode (0), "");
}

TEST_F (Vst2Host, PublishesTwoParametersWithNamesDefaultsAndText)
{
    dispatch (effOpen);
    ASSERT_EQ (effect->numParams, 2);

    struct Expected { const char* name; float defaultValue; const char* defaultText; };
    const Expected expected[] = { { "Plugin Active", 1.0f, "ON" },
                                  { "Dry/Wet Mix", 0.4f, "40.0%" } };

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (text (effGetParamName, i), expected[i].name);
        // getParameter returns the normalised 0 to 1 value, so the 40 % mix default reads 0.4.
        EXPECT_NEAR (effect->getParameter (effect, i), expected[i].defaultValue, 1.0e-4);
        EXPECT_EQ (text (effGetParamDisplay, i), expected[i].defaultText);
        EXPECT_NE (dispatch (effCanBeAutomated, i), 0);
    }

    // A host-written value reads back and shows in the parameter's text.
    effect->setParameter (effect, 1, 0.75f);
    // The display follows the new value: 0.75 shows as 75.0%, with one decimal as in the default
    // 40.0%.
    EXPECT_NEAR (effect->getParameter (effect, 1), 0.75f, 1.0e-4);
    EXPECT_EQ (text (effGetParamDisplay, 1), "75.0%");

    // 0 switches the active parameter off, and its text then reads OFF.
    effect->setParameter (effect, 0, 0.0f);
    EXPECT_EQ (text (effGetParamDisplay, 0), "OFF");
}

TEST_F (Vst2Host, ProcessesAStereoToneAfterResume)
{
    openAndResume();

    // Full blocks, short and single-sample blocks as hosts send at loop points, and one
    // block longer than announced.
    const auto run = processTone ({ 256, 256, 13, 1, 256, 100, 1024, 256 }, (int) (1.5 * sampleRate));
    expectAudibleEffectOutput (run);
}

TEST_F (Vst2Host, StateChunkRoundTrips)
{
    openAndResume();
    // Without effFlagsProgramChunks a host would not use the chunk requests, so the test stops
    // here.
    ASSERT_NE (effect->flags & effFlagsProgramChunks, 0) << "no chunk opcodes";

    effect->setParameter (effect, 1, 0.75f);

    void* chunk = nullptr;
    // effGetChunk stores a pointer to the plug-in's own buffer in chunk and returns its size. The
    // bytes are copied at once, since that buffer belongs to the plug-in.
    const auto size = dispatch (effGetChunk, 0, 0, &chunk);
    ASSERT_GE (size, 0);
    std::vector<char> saved;
    if (size > 0)
    {
        ASSERT_NE (chunk, nullptr);
        saved.assign (static_cast<const char*> (chunk), static_cast<const char*> (chunk) + size);
    }

    // The mix is moved away from the saved 0.75, so reading 0.75 after effSetChunk shows that the
    // chunk restored it.
    effect->setParameter (effect, 1, 0.1f);
    // The size goes in the value argument; index 0 marks the chunk as a bank rather than a single
    // program.
    dispatch (effSetChunk, 0, (VstIntPtr) saved.size(), saved.empty() ? nullptr : saved.data());

    // An empty chunk carries nothing to restore, so only a non-empty one is checked.
    if (! saved.empty())
    {
        EXPECT_NEAR (effect->getParameter (effect, 1), 0.75f, 1.0e-4) << "the mix is not restored from the chunk";
    }

    // Still processes after the restore.
    const auto run = processTone ({ blockSize }, (int) (0.6 * sampleRate));
    EXPECT_TRUE (run.allWritten);
    EXPECT_TRUE (run.allFinite);
}

//==============================================================================
// VST3.

using namespace Steinberg;
using namespace vst3host;

// Reduces a NUL-terminated UTF-16 title to ASCII for comparison; any character at or above 128
// becomes '?'.
std::string narrow (const Vst::TChar* s)
{
    std::string result;
    for (; *s != 0; ++s)
        result += *s < 128 ? (char) *s : '?';
    return result;
}

class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = dlopen (TARVOLIN_VST3_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();

        // All three module exports must be present before any of them is called.
        auto entry = reinterpret_cast<ModuleEntryProc> (dlsym (library, "ModuleEntry"));
        moduleExit = reinterpret_cast<ModuleExitProc> (dlsym (library, "ModuleExit"));
        auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (library, "GetPluginFactory"));
        ASSERT_NE (entry, nullptr);
        ASSERT_NE (moduleExit, nullptr);
        ASSERT_NE (getFactory, nullptr);

        // ModuleEntry gets the library handle. entered records its success, so TearDown calls
        // ModuleExit only to match it.
        ASSERT_TRUE (entry (library));
        entered = true;

        factory = Ref<IPluginFactory> (getFactory());
        ASSERT_TRUE (factory);

        // The host context is given only when the factory offers IPluginFactory3; otherwise the
        // factory is used without it.
        if (auto factory3 = query<IPluginFactory3> (factory.get(), IPluginFactory3_iid))
            factory3->setHostContext (&hostApplication);
    }

    void TearDown() override
    {
        // Undoes setup in reverse: stop processing, deactivate, disconnect both ways, terminate
        // the controller and then the component, and release every reference. Only after that come
        // ModuleExit and dlclose, because the code of all these objects lives in the library. Each
        // step is guarded, since an ASSERT may have stopped setup part way.
        if (processor && processing)
            processor->setProcessing (false);
        if (component && active)
            component->setActive (false);
        if (componentPoint && controllerPoint)
        {
            componentPoint->disconnect (controllerPoint.get());
            controllerPoint->disconnect (componentPoint.get());
        }
        componentPoint.reset();
        controllerPoint.reset();
        if (controller)
            controller->terminate();
        if (component)
            component->terminate();
        processor.reset();
        controller.reset();
        component.reset();
        factory.reset();

        if (entered)
        {
            EXPECT_TRUE (moduleExit());
        }
        if (library != nullptr)
        {
            EXPECT_EQ (dlclose (library), 0);
        }
    }

    /** The index of the first class of the given category, or -1. */
    int32 findClass (const char* category, PClassInfo& info)
    {
        // Returns the first match. On -1, info holds whichever class was read last, so callers
        // check the index first.
        for (int32 i = 0; i < factory->countClasses(); ++i)
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
                return i;
        return -1;
    }

    /** Creates and initialises the audio component and its processor interface. */
    void createComponent()
    {
        PClassInfo info;
        ASSERT_GE (findClass (kVstAudioEffectClass, info), 0);

        void* object = nullptr;
        ASSERT_EQ (factory->createInstance (info.cid, Vst::IComponent_iid, &object), kResultOk);
        component = Ref<Vst::IComponent> (static_cast<Vst::IComponent*> (object));
        // initialize receives the host application object, which the component may query for host
        // services.
        ASSERT_EQ (component->initialize (&hostApplication), kResultOk);

        processor = query<Vst::IAudioProcessor> (component.get(), Vst::IAudioProcessor_iid);
        // Fails if the component does not offer IAudioProcessor.
        ASSERT_TRUE (processor);
    }

    /** Creates the edit controller the component names and connects the two. */
    void createController()
    {
        TUID controllerId;
        // The component names its controller by class id, and the factory creates the controller
        // as a separate instance.
        ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);

        void* object = nullptr;
        ASSERT_EQ (factory->createInstance (controllerId, Vst::IEditController_iid, &object), kResultOk);
        controller = Ref<Vst::IEditController> (static_cast<Vst::IEditController*> (object));
        ASSERT_EQ (controller->initialize (&hostApplication), kResultOk);

        componentPoint = query<Vst::IConnectionPoint> (component.get(), Vst::IConnectionPoint_iid);
        controllerPoint = query<Vst::IConnectionPoint> (controller.get(), Vst::IConnectionPoint_iid);
        ASSERT_TRUE (componentPoint);
        ASSERT_TRUE (controllerPoint);
        // Connected in both directions, as a host does, so messages can pass each way.
        ASSERT_EQ (componentPoint->connect (controllerPoint.get()), kResultOk);
        ASSERT_EQ (controllerPoint->connect (componentPoint.get()), kResultOk);
    }

    void startProcessing()
    {
        // Realtime mode, 32-bit samples, at most 256 samples per block, 48 kHz. setupProcessing
        // must come before setActive.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        ASSERT_EQ (processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
        ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
        // Bus 0 is the single main bus each way; the buses are activated before the component
        // itself.
        ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultOk);
        ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultOk);
        ASSERT_EQ (component->setActive (true), kResultOk);
        active = true;
        processor->setProcessing (true);   // may answer kNotImplemented
        // Set whatever the answer, so TearDown always sends the matching setProcessing (false).
        processing = true;
    }

    ToneRun processTone (int totalSamples)
    {
        // Fixed 256-sample blocks only, and every process call must return kResultOk.
        return runTone ([this] (float* const* in, float* const* out, int n)
                        {
                            EXPECT_EQ (processBlock (*processor.get(), numChannels, in, out, n), kResultOk);
                        },
                        { blockSize }, totalSamples);
    }

    void* library = nullptr;
    ModuleExitProc moduleExit = nullptr;
    bool entered = false, active = false, processing = false;
    TestHostApplication hostApplication;
    Ref<IPluginFactory> factory;
    Ref<Vst::IComponent> component;
    Ref<Vst::IAudioProcessor> processor;
    Ref<Vst::IEditController> controller;
    Ref<Vst::IConnectionPoint> componentPoint, controllerPoint;
};

TEST_F (Vst3Host, FactoryDescribesOneAudioEffectAndItsController)
{
    PFactoryInfo factoryInfo;
    ASSERT_EQ (factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, vendorName);

    PClassInfo effectInfo, controllerInfo;
    const auto effectIndex = findClass (kVstAudioEffectClass, effectInfo);
    ASSERT_GE (effectIndex, 0) << "no class of category " << kVstAudioEffectClass;
    EXPECT_STREQ (effectInfo.name, productName);
    EXPECT_EQ (effectInfo.cardinality, PClassInfo::kManyInstances);
    ASSERT_GE (findClass (kVstComponentControllerClass, controllerInfo), 0);

    // The class id carries the manufacturer and plug-in codes, so saved projects find it again.
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (effectInfo.cid) + 8, 8), "Vr7aTr0v");

    auto factory2 = query<IPluginFactory2> (factory.get(), IPluginFactory2_iid);
    ASSERT_TRUE (factory2);
    PClassInfo2 info2;
    ASSERT_EQ (factory2->getClassInfo2 (effectIndex, &info2), kResultOk);
    EXPECT_STREQ (info2.name, productName);
    EXPECT_STREQ (info2.vendor, vendorName);
    EXPECT_STREQ (info2.version, versionString);

    // Sub-categories are '|'-separated; an effect lists "Fx" and not "Instrument".
    std::vector<std::string> subCategories;
    // Splits on '|' and keeps empty pieces. For "Fx|Delay" it pushes "Fx", then "Delay"; start
    // then becomes 9 and the loop ends. An empty string gives one empty piece.
    std::string all = info2.subCategories;
    for (size_t start = 0; start <= all.size();)
    {
        // find returns npos when no '|' is left, and min clamps it to the string's end, so the
        // last piece runs to the end.
        const auto end = std::min (all.find ('|', start), all.size());
        subCategories.push_back (all.substr (start, end - start));
        start = end + 1;
    }
    EXPECT_NE (std::find (subCategories.begin(), subCategories.end(), "Fx"), subCategories.end()) << all;
    EXPECT_EQ (std::find (subCategories.begin(), subCategories.end(), "Instrument"), subCategories.end()) << all;
}

TEST_F (Vst3Host, ComponentHasOneStereoBusEachWayAndTheTwoLayouts)
{
    createComponent();

    // Audio buses only, with no event buses, matching an effect without MIDI.
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);

    for (auto direction : { Vst::kInput, Vst::kOutput })
    {
        Vst::BusInfo bus {};
        ASSERT_EQ (component->getBusInfo (Vst::kAudio, direction, 0, bus), kResultOk);
        EXPECT_EQ (bus.channelCount, 2);
        EXPECT_EQ (bus.busType, Vst::kMain);
    }

    struct Layout { Vst::SpeakerArrangement in, out; bool accepted; };
    // Only matching mono or stereo pairs are accepted; mixed widths and 5.1 are refused. The last
    // accepted layout is stereo to stereo.
    const Layout layouts[] = { { Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, true },
                               { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono, false },
                               { Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, false },
                               { Vst::SpeakerArr::k51, Vst::SpeakerArr::k51, false },
                               { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, true } };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (testing::Message() << "in " << layout.in << " out " << layout.out);
        // Copied because setBusArrangements takes non-const pointers.
        auto in = layout.in, out = layout.out;
        // Only kResultTrue counts as accepted; any other result counts as refused.
        EXPECT_EQ (processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue, layout.accepted);

        // After an accepted change, the output bus must report the new arrangement.
        if (layout.accepted)
        {
            Vst::SpeakerArrangement current = 0;
            ASSERT_EQ (processor->getBusArrangement (Vst::kOutput, 0, current), kResultOk);
            EXPECT_EQ (current, layout.out);
        }
    }
}

TEST_F (Vst3Host, ControllerListsTheHostParametersAndBypass)
{
    createComponent();
    createController();

    struct Expected { const char* title; const char* defaultText; bool bypass; };
    const Expected expected[] = { { "Plugin Active", "ON", false },
                                  { "Dry/Wet Mix", "40.0%", false },
                                  { "Bypass", nullptr, true } };

    // Three entries: the two host parameters the 2.4 test also sees, plus one parameter flagged
    // kIsBypass.
    ASSERT_EQ (controller->getParameterCount(), 3);

    for (int32 i = 0; i < 3; ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        const auto title = narrow (info.title);
        SCOPED_TRACE (title);
        EXPECT_EQ (title, expected[i].title);
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, expected[i].bypass);

        // The bypass entry has no text to compare. The other two must be automatable, show their
        // default text and start at their default value.
        if (expected[i].defaultText != nullptr)
        {
            EXPECT_NE (info.flags & Vst::ParameterInfo::kCanAutomate, 0);
            Vst::String128 shown {};
            ASSERT_EQ (controller->getParamStringByValue (info.id, info.defaultNormalizedValue, shown), kResultOk);
            EXPECT_EQ (narrow (shown), expected[i].defaultText);
            EXPECT_NEAR (controller->getParamNormalized (info.id), info.defaultNormalizedValue, 1.0e-6);
        }
    }
}

TEST_F (Vst3Host, ProcessesAStereoToneAndRestoresItsState)
{
    createComponent();
    startProcessing();

    expectAudibleEffectOutput (processTone ((int) (1.5 * sampleRate)));

    MemoryStream state;
    ASSERT_EQ (component->getState (&state), kResultOk);
    // Rewound so that setState reads the blob from its first byte, not from the end where getState
    // left the position.
    state.position = 0;
    EXPECT_EQ (component->setState (&state), kResultOk);

    // 2048 samples is under half a second, so every output sample enters the tail statistics; only
    // the written and finite checks apply here.
    const auto after = processTone (blockSize * 8);
    EXPECT_TRUE (after.allWritten);
    EXPECT_TRUE (after.allFinite);
}
} // namespace
