/*
 * Loads the plug-in under test from its shared library in either the 2.4 or the VST3 format and
 * drives it through one HostedPlugin interface. PluginLibrary::load picks the format, the library
 * object resolves the entry points, and createInstance builds instances that each hold a
 * shared_ptr to their library, so the module is unloaded only after its last instance is gone.
 * Each instance is set up in a host's order: channel layout, sample rate and block size, then
 * activation, then processing, state save and restore, and an editor embedded in an X window.
 * withDiceSeed rewrites a saved state blob so that it carries a seed.
 */
#include "HostedPlugin.h"
#include "PublishedNumbers.h"
#include "Vst3HostObjects.h"

#include <dlfcn.h>
#include <poll.h>

#include <pluginterfaces/fst/aeffectx.h>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace
{
void require (bool condition, const std::string& what)
{
    if (! condition)
        throw std::runtime_error (what);
}

void* openLibrary (const char* path)
{
    // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here with dlerror's
    // text rather than at a later call.
    void* handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw std::runtime_error (dlerror());
    return handle;
}

//==============================================================================
// The 2.4 interface.

// Counts each instance's display-refresh requests in the std::atomic<int> that the effect's
// `user` field (the host's own) points to; the plug-in may call from any of its threads.
VstIntPtr hostCallback (AEffect* effect, int opcode, int, VstIntPtr, void*, float)
{
    // Only audioMasterUpdateDisplay is counted, and only after Vst2Plugin has set user, so calls
    // made inside VSTPluginMain are ignored. audioMasterVersion gets 2400, and every other opcode
    // gets 0.
    if (opcode == published::audioMasterUpdateDisplay && effect != nullptr && effect->user != nullptr)
        ++*static_cast<std::atomic<int>*> (effect->user);

    return opcode == audioMasterVersion ? 2400 : 0;
}

using Vst2Entry = AEffect* (*) (audioMasterCallback);

/** A speaker arrangement of one or two channels. FST declares the speaker list as a flexible
    array, so the storage is sized here for the channels it describes. */
class SpeakerArrangement
{
public:
    explicit SpeakerArrangement (int numChannels)
    {
        // The size is rounded up to whole max_align_t elements. If the fields before speakers took
        // 8 bytes and each speaker took 96, two channels would need 200 bytes, and (200 + 15) / 16
        // gives 13 sixteen-byte elements, which is 208 bytes. The vector value-initialises them,
        // so every speaker entry starts zeroed.
        const auto bytes = offsetof (VstSpeakerArrangement, speakers) + (size_t) numChannels * sizeof (VstSpeakerProperties);
        storage.resize ((bytes + sizeof (std::max_align_t) - 1) / sizeof (std::max_align_t));

        auto* arrangement = get();
        // Any count other than 1 is described as stereo.
        arrangement->type = numChannels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
        arrangement->numChannels = numChannels;
    }

    VstSpeakerArrangement* get() { return reinterpret_cast<VstSpeakerArrangement*> (storage.data()); }

private:
    std::vector<std::max_align_t> storage;
};

class Vst2Library;

class Vst2Plugin final : public HostedPlugin
{
public:
    // Members initialise in declaration order, so the library is held before VSTPluginMain runs.
    // user points at this instance's counter before effOpen, so display updates are counted from
    // then on.
    Vst2Plugin (std::shared_ptr<Vst2Library> libraryIn, Vst2Entry entry)
        : library (std::move (libraryIn)), effect (entry (hostCallback))
    {
        require (effect != nullptr && effect->magic == kEffectMagic, "VSTPluginMain made no plug-in");
        effect->user = &updateDisplays;
        dispatch (effOpen);
    }

    ~Vst2Plugin() override
    {
        // Setup is undone in reverse: the editor closes and the plug-in is suspended before
        // effClose. library is a member and is released only after this body, so the module stays
        // mapped through effClose.
        if (editorOpen)
            closeEditor();
        if (resumed)
            dispatch (effMainsChanged, 0, 0);
        dispatch (effClose);   // the plug-in deletes itself here
    }

    void start (int numChannels, int maxBlockSize) override
    {
        SpeakerArrangement in (numChannels), out (numChannels);
        // The arrangements live only for this call, and the plug-in must answer 1. Sample rate and
        // block size follow, then effMainsChanged with 1 resumes the plug-in; the destructor
        // undoes that with 0.
        require (dispatch (effSetSpeakerArrangement, 0, (VstIntPtr) in.get(), out.get()) == 1,
                 "the plug-in refused " + std::to_string (numChannels) + " channels");
        dispatch (effSetSampleRate, 0, 0, nullptr, (float) hostSampleRate);
        dispatch (effSetBlockSize, 0, maxBlockSize);
        dispatch (effMainsChanged, 0, 1);
        resumed = true;
    }

    bool process (float* const* in, float* const* out, int numSamples) override
    {
        // The audio routine is called directly, not through the dispatcher. It returns nothing, so
        // the block always counts as processed.
        effect->processReplacing (effect, const_cast<float**> (in), const_cast<float**> (out), numSamples);
        return true;
    }

    void writeState (std::vector<char>& state) override
    {
        void* chunk = nullptr;
        // The answer is the byte count, and chunk points at memory the plug-in keeps, so the bytes
        // are copied out at once.
        const auto size = dispatch (effGetChunk, 0, 0, &chunk);
        require (size > 0 && chunk != nullptr, "effGetChunk returned no state");
        state.assign (static_cast<const char*> (chunk), static_cast<const char*> (chunk) + size);
    }

    std::int64_t tailSamples() override
    {
        const auto samples = dispatch (published::effGetTailSize);
        // A tail at or above 2^31 - 1 samples is read as endless; a tail of 48000 stays 48000.
        return samples >= std::numeric_limits<std::int32_t>::max() ? endlessTail : (std::int64_t) samples;
    }

    std::intptr_t request (int opcode, int index, std::intptr_t value, void* ptr, float opt) override
    {
        return dispatch (opcode, index, value, ptr, opt);
    }

    void loadState (const std::vector<char>& state) override
    {
        dispatch (effSetChunk, 0, (VstIntPtr) state.size(), const_cast<char*> (state.data()));
    }

    void openEditor (unsigned long xWindow) override
    {
        require ((effect->flags & effFlagsHasEditor) != 0, "the plug-in has no editor");
        // The X window id travels as the pointer argument, and an answer of zero means the plug-in
        // declined.
        require (dispatch (effEditOpen, 0, 0, reinterpret_cast<void*> (xWindow)) != 0, "effEditOpen failed");
        editorOpen = true;
    }

    std::pair<int, int> editorSize() override
    {
        ERect* rect = nullptr;
        // The plug-in hands back a pointer to its own rectangle. For example, left 0, right 400,
        // top 0 and bottom 300 give 400 by 300.
        dispatch (effEditGetRect, 0, 0, &rect);
        require (rect != nullptr, "effEditGetRect gave no size");
        return { rect->right - rect->left, rect->bottom - rect->top };
    }

    void idle() override { dispatch (effEditIdle); }

    void closeEditor() override
    {
        dispatch (effEditClose);
        editorOpen = false;
    }

    int projectChangeNotices() const override { return updateDisplays.load(); }

private:
    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    std::shared_ptr<Vst2Library> library;
    std::atomic<int> updateDisplays { 0 };   // the host callback counts into it
    AEffect* effect = nullptr;
    bool resumed = false, editorOpen = false;
};

class Vst2Library final : public PluginLibrary, public std::enable_shared_from_this<Vst2Library>
{
public:
    Vst2Library()
    {
        handle = openLibrary (TARVOLIN_VST2_LIBRARY);
        entry = reinterpret_cast<Vst2Entry> (dlsym (handle, "VSTPluginMain"));
        require (entry != nullptr, "VSTPluginMain is not exported");
    }

    ~Vst2Library() override { dlclose (handle); }

    std::unique_ptr<HostedPlugin> createInstance() override
    {
        return std::make_unique<Vst2Plugin> (shared_from_this(), entry);
    }

private:
    void* handle = nullptr;
    Vst2Entry entry = nullptr;
};

//==============================================================================
// VST3.

using namespace vst3host;

/** The host's window frame around a plug-in view, with the run loop a Linux host lends the
    plug-in: the plug-in registers file descriptors (and may register timers), and the host
    calls them back from its own event loop when they are ready or due. */
class PlugFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // A single object answers for both interfaces, so a view that is given the frame can query
        // it for the run loop.
        return answerQuery (*this, iid, obj, { { IPlugFrame_iid, static_cast<IPlugFrame*> (this) },
                                               { Linux::IRunLoop_iid, static_cast<Linux::IRunLoop*> (this) } });
    }
    // The counts never free anything: the frame is a member of Vst3Plugin and lives exactly as
    // long as that object.
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        // Every request is granted by passing the new size straight to the view; the host window
        // itself is not resized.
        return view->onSize (newSize);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        // Registering the same handler again adds another entry, and unregistering removes every
        // entry for that handler.
        descriptors.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        descriptors.erase (std::remove_if (descriptors.begin(), descriptors.end(),
                                           [handler] (const auto& d) { return d.handler == handler; }),
                           descriptors.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        // Intervals under 1 ms become 1 ms, so a timer's next due time always advances. The first
        // call comes one interval after registration.
        const auto interval = std::chrono::milliseconds (std::max<Linux::TimerInterval> (milliseconds, 1));
        timers.push_back ({ handler, interval, Clock::now() + interval });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(),
                                      [handler] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    /** One turn of the host's event loop: calls the handlers of the descriptors that are ready
        and the timers that are due. Handlers may register and unregister while it runs. */
    void serve()
    {
        std::vector<pollfd> polled;
        for (const auto& d : descriptors)
            polled.push_back ({ d.fd, POLLIN, 0 });

        // A zero timeout means a turn never blocks. The handlers are walked over a copy, so they
        // can change the list, and isRegistered skips an entry that an earlier handler in the same
        // turn removed.
        if (! polled.empty() && poll (polled.data(), polled.size(), 0) > 0)
        {
            const auto registered = descriptors;
            for (const auto& p : polled)
                if ((p.revents & POLLIN) != 0)
                    for (const auto& d : registered)
                        if (d.fd == p.fd && isRegistered (d))
                            d.handler->onFDIsSet (d.fd);
        }

        const auto now = Clock::now();
        // The next due time is set from this turn's time before the callback runs. A 50 ms timer
        // served 20 ms late is next due 50 ms after this turn, so late turns cause no catch-up
        // calls. Timers registered during the turn wait for the next one.
        for (const auto& timer : std::vector<Timer> (timers))
            if (timer.due <= now)
            {
                for (auto& t : timers)
                    if (t.handler == timer.handler)
                        t.due = now + t.interval;
                timer.handler->onTimer();
            }
    }

    // Only descriptors count, not timers; openEditor requires at least one.
    bool hasHandlers() const { return ! descriptors.empty(); }

private:
    using Clock = std::chrono::steady_clock;

    struct Descriptor
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    bool isRegistered (const Descriptor& d) const
    {
        return std::any_of (descriptors.begin(), descriptors.end(),
                            [&d] (const auto& r) { return r.handler == d.handler && r.fd == d.fd; });
    }

    std::vector<Descriptor> descriptors;
    std::vector<Timer> timers;
    // The count starts at 1, for the Vst3Plugin that owns the frame.
    std::atomic<uint32> refs { 1 };
};

class Vst3Library;

class Vst3Plugin final : public HostedPlugin
{
public:
    Vst3Plugin (std::shared_ptr<Vst3Library> libraryIn, IPluginFactory& factory, TestHostApplication& host);

    ~Vst3Plugin() override
    {
        // Teardown runs in reverse of setup: the view closes, processing stops, the component
        // deactivates, both connections are cut, and then the controller and the component
        // terminate. The Refs are released after that. The library member goes last, so the module
        // outlives them.
        if (view)
            closeEditor();
        if (processing)
            processor->setProcessing (false);
        if (active)
            component->setActive (false);
        componentPoint->disconnect (controllerPoint.get());
        controllerPoint->disconnect (componentPoint.get());
        componentPoint.reset();
        controllerPoint.reset();
        controller->terminate();
        component->terminate();
        processor.reset();
        controller.reset();
        component.reset();
    }

    void start (int numChannels, int maxBlockSize) override
    {
        auto arrangement = numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        auto in = arrangement, out = arrangement;
        require (processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue,
                 "the plug-in refused " + std::to_string (numChannels) + " channels");

        // The setup is real-time and uses 32-bit float samples. It follows setBusArrangements and
        // comes before the buses are activated and the component is switched on.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, hostSampleRate };
        require (processor->setupProcessing (setup) == kResultOk, "setupProcessing failed");
        require (component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
                     && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk,
                 "activateBus failed");
        require (component->setActive (true) == kResultOk, "setActive failed");
        active = true;
        processor->setProcessing (true);   // may answer kNotImplemented
        processing = true;
        // process hands this count to processBlock.
        channels = numChannels;
    }

    bool process (float* const* in, float* const* out, int numSamples) override
    {
        // A block counts as processed only when the plug-in answers kResultOk.
        return processBlock (*processor.get(), channels, in, out, numSamples) == kResultOk;
    }

    std::int64_t tailSamples() override
    {
        const auto samples = processor->getTailSamples();
        // Only kInfiniteTail maps to endless; every other value is returned as it stands.
        return samples == Vst::kInfiniteTail ? endlessTail : (std::int64_t) samples;
    }

    void writeState (std::vector<char>& state) override
    {
        MemoryStream stream;
        // The caller's vector is lent to the stream and swapped back before the result is checked,
        // so the caller keeps its buffer even when getState fails and require throws.
        stream.bytes.swap (state);   // the caller's room
        stream.bytes.clear();
        const auto result = component->getState (&stream);
        stream.bytes.swap (state);
        require (result == kResultOk, "getState failed");
    }

    void loadState (const std::vector<char>& state) override
    {
        // A host hands the component its state, then the controller the same stream.
        MemoryStream stream;
        stream.bytes = state;
        require (component->setState (&stream) == kResultOk, "setState failed");
        // Rewinding lets the controller read the same bytes from the start; its answer is not
        // checked.
        stream.position = 0;
        controller->setComponentState (&stream);
    }

    void openEditor (unsigned long xWindow) override
    {
        // The steps follow a host's order: platform check, frame, then attach. The frame comes
        // before attached because it is how the view reaches the run loop, and hasHandlers
        // confirms the editor registered a descriptor there.
        view = Ref<IPlugView> (controller->createView (Vst::ViewType::kEditor));
        require (static_cast<bool> (view), "createView made no editor");
        require (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) == kResultTrue,
                 "the editor does not embed in an X11 window");
        require (view->setFrame (&frame) == kResultOk, "setFrame failed");
        require (view->attached (reinterpret_cast<void*> (xWindow), kPlatformTypeX11EmbedWindowID) == kResultOk,
                 "attached failed");
        require (frame.hasHandlers(), "the editor registered nothing with the host's run loop");
    }

    std::pair<int, int> editorSize() override
    {
        ViewRect rect;
        require (view->getSize (&rect) == kResultOk, "getSize failed");
        return { rect.getWidth(), rect.getHeight() };
    }

    // Each idle call is one turn of the run loop, so the editor's descriptor and timer callbacks
    // run on the calling thread.
    void idle() override { frame.serve(); }

    void closeEditor() override
    {
        // The view is told it was removed before its frame is taken away, and it is then released.
        view->removed();
        view->setFrame (nullptr);
        view.reset();
    }

    int projectChangeNotices() const override { return componentHandler.dirtyMarks(); }

private:
    std::shared_ptr<Vst3Library> library;
    ComponentHandler componentHandler;   // outlives the controller that holds it
    Ref<Vst::IComponent> component;
    Ref<Vst::IAudioProcessor> processor;
    Ref<Vst::IEditController> controller;
    Ref<Vst::IConnectionPoint> componentPoint, controllerPoint;
    Ref<IPlugView> view;
    PlugFrame frame;
    int channels = 2;
    bool active = false, processing = false;
};

class Vst3Library final : public PluginLibrary, public std::enable_shared_from_this<Vst3Library>
{
public:
    Vst3Library()
    {
        handle = openLibrary (TARVOLIN_VST3_LIBRARY);

        auto entry = reinterpret_cast<ModuleEntryProc> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<ModuleExitProc> (dlsym (handle, "ModuleExit"));
        auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (handle, "GetPluginFactory"));
        require (entry != nullptr && moduleExit != nullptr && getFactory != nullptr, "a VST3 entry point is missing");
        // ModuleEntry receives the dlopen handle. entered records its success, so the destructor
        // calls ModuleExit only after a successful entry.
        require (entry (handle), "ModuleEntry failed");
        entered = true;

        factory = Ref<IPluginFactory> (getFactory());
        require (static_cast<bool> (factory), "GetPluginFactory gave no factory");
        // IPluginFactory3 is optional, and only a factory that offers it is given the host
        // context.
        if (auto factory3 = query<IPluginFactory3> (factory.get(), IPluginFactory3_iid))
            factory3->setHostContext (&hostApplication);
    }

    ~Vst3Library() override
    {
        // The factory is released before ModuleExit and dlclose, because its code lives in the
        // library.
        factory.reset();
        if (entered)
            moduleExit();
        dlclose (handle);
    }

    std::unique_ptr<HostedPlugin> createInstance() override
    {
        // shared_from_this requires the library to be owned by a shared_ptr, as load ensures
        // through make_shared.
        return std::make_unique<Vst3Plugin> (shared_from_this(), *factory.get(), hostApplication);
    }

private:
    void* handle = nullptr;
    ModuleExitProc moduleExit = nullptr;
    bool entered = false;
    TestHostApplication hostApplication;
    Ref<IPluginFactory> factory;
};

Vst3Plugin::Vst3Plugin (std::shared_ptr<Vst3Library> libraryIn, IPluginFactory& factory, TestHostApplication& host)
    : library (std::move (libraryIn))
{
    TUID effectId {};
    bool found = false;
    // The first class whose category is the audio effect category is chosen, and the loop stops
    // there. Its cid is copied out because info is rebuilt on each turn.
    for (int32 i = 0; i < factory.countClasses() && ! found; ++i)
    {
        PClassInfo info;
        found = factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0;
        if (found)
            std::memcpy (effectId, info.cid, sizeof (TUID));
    }
    require (found, "no audio effect class");

    void* object = nullptr;
    require (factory.createInstance (effectId, Vst::IComponent_iid, &object) == kResultOk, "no component");
    component = Ref<Vst::IComponent> (static_cast<Vst::IComponent*> (object));
    // The component is initialised with the host context before it is queried for its processor
    // and its controller class.
    require (component->initialize (&host) == kResultOk, "the component failed to initialise");
    processor = query<Vst::IAudioProcessor> (component.get(), Vst::IAudioProcessor_iid);
    require (static_cast<bool> (processor), "no IAudioProcessor");

    TUID controllerId;
    require (component->getControllerClassId (controllerId) == kResultOk, "no controller class");
    object = nullptr;
    require (factory.createInstance (controllerId, Vst::IEditController_iid, &object) == kResultOk, "no controller");
    controller = Ref<Vst::IEditController> (static_cast<Vst::IEditController*> (object));
    require (controller->initialize (&host) == kResultOk, "the controller failed to initialise");
    require (controller->setComponentHandler (&componentHandler) == kResultOk, "setComponentHandler failed");

    componentPoint = query<Vst::IConnectionPoint> (component.get(), Vst::IConnectionPoint_iid);
    controllerPoint = query<Vst::IConnectionPoint> (controller.get(), Vst::IConnectionPoint_iid);
    require (componentPoint && controllerPoint, "no connection points");
    // The connections run both ways so either side can send messages, and the destructor
    // disconnects both before terminating.
    componentPoint->connect (controllerPoint.get());
    controllerPoint->connect (componentPoint.get());
}
} // namespace

//==============================================================================
std::string formatName (PluginFormat format)
{
    // Any format other than vst3 gets the 2.4 name, matching load's fallback.
    return format == PluginFormat::vst3 ? "Vst3" : "TwoFour";
}

std::intptr_t HostedPlugin::request (int, int, std::intptr_t, void*, float)
{
    // Only Vst2Plugin overrides this, so a VST3 instance always throws here.
    throw std::logic_error ("only the 2.4 format takes requests by number");
}

std::shared_ptr<PluginLibrary> PluginLibrary::load (PluginFormat format)
{
    if (format == PluginFormat::vst3)
        return std::make_shared<Vst3Library>();
    return std::make_shared<Vst2Library>();
}

std::vector<char> withDiceSeed (const std::vector<char>& state, const std::string& seed)
{
    // Example: header bytes 4 to 7 of 0x10 0x00 0x00 0x00 give a text length of 16, because byte 7
    // is shifted in first and ends up highest.
    constexpr size_t header = 8;   // "VC2!" and the text's length, little-endian
    require (state.size() > header && std::memcmp (state.data(), "VC2!", 4) == 0, "the state does not begin with the blob");

    uint32_t length = 0;
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | (uint8_t) state[4 + (size_t) i];
    // At least one byte must follow the text, so a text of length 16 needs a state of 25 bytes or
    // more.
    require (header + length + 1 <= state.size(), "the blob's length runs past the state");

    std::string xml (state.data() + header, length);
    const std::string root = "<SpaceProgram_1d";
    const auto at = xml.find (root);
    require (at != std::string::npos, "no state tree in the blob");
    // The attribute goes straight after the first occurrence of the root tag's name, and the seed
    // is inserted exactly as given. A seed of "7" adds 14 characters, so a length of 16 becomes
    // 30.
    xml.insert (at + root.size(), " gamble_id=\"" + seed + "\"");

    std::vector<char> seeded (state.begin(), state.begin() + 4);
    for (int i = 0; i < 4; ++i)
        seeded.push_back ((char) ((xml.size() >> (8 * i)) & 0xff));
    seeded.insert (seeded.end(), xml.begin(), xml.end());
    seeded.insert (seeded.end(), state.begin() + (std::ptrdiff_t) (header + length), state.end());   // the zero byte and any trailer
    return seeded;
}
