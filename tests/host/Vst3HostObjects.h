#pragma once

// The host's side of the VST3 interfaces that the host tests share: reference ownership, the
// host application object, a memory stream for saved states and a process call.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace vst3host
{
using namespace Steinberg;

inline bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

/** Owns one reference to an interface. */
template <typename Interface>
class Ref
{
public:
    Ref() = default;
    explicit Ref (Interface* p) : ptr (p) {}
    Ref (Ref&& other) noexcept : ptr (other.ptr) { other.ptr = nullptr; }
    Ref& operator= (Ref&& other) noexcept { std::swap (ptr, other.ptr); return *this; }
    Ref (const Ref&) = delete;
    Ref& operator= (const Ref&) = delete;
    ~Ref() { reset(); }

    void reset() { if (ptr != nullptr) ptr->release(); ptr = nullptr; }
    Interface* get() const { return ptr; }
    Interface* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }

private:
    Interface* ptr = nullptr;
};

template <typename Interface>
Ref<Interface> query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object != nullptr && object->queryInterface (iid, &result) == kResultOk && result != nullptr)
        return Ref<Interface> (static_cast<Interface*> (result));
    return {};
}

/** One interface a host object offers: its iid, and the object as that interface. */
struct Offered
{
    const char* iid;
    void* object;
};

/** Answers a host object's queryInterface: hands out `self` as the interface asked for, if it is
    one of those offered (the first also stands for FUnknown), with a reference taken. */
template <typename Object>
tresult answerQuery (Object& self, const TUID iid, void** obj, std::initializer_list<Offered> offered)
{
    *obj = nullptr;
    if (sameIid (iid, FUnknown_iid))
        *obj = offered.begin()->object;
    for (const auto& o : offered)
        if (*obj == nullptr && sameIid (iid, o.iid))
            *obj = o.object;

    if (*obj == nullptr)
        return kNoInterface;
    self.addRef();
    return kResultOk;
}

/** Lives on the test's stack, so reference counting only needs to be consistent. */
class TestHostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery (*this, iid, obj, { { Vst::IHostApplication_iid, this } });
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; }

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char16_t hostName[] = u"Tarvolin load test";
        std::copy (std::begin (hostName), std::end (hostName), name);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }

private:
    std::atomic<uint32> refs { 1 };
};

/** The host's side of the edit controller: accepts every edit and restart, and counts the times
    the plug-in marks the project as changed. Lives as long as the controller it is handed to. */
class ComponentHandler final : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery (*this, iid, obj, { { Vst::IComponentHandler_iid, static_cast<Vst::IComponentHandler*> (this) },
                                               { Vst::IComponentHandler2_iid, static_cast<Vst::IComponentHandler2*> (this) } });
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    tresult PLUGIN_API setDirty (TBool state) override
    {
        if (state)
            ++dirty;
        return kResultOk;
    }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return kResultFalse; }
    tresult PLUGIN_API startGroupEdit() override { return kResultOk; }
    tresult PLUGIN_API finishGroupEdit() override { return kResultOk; }

    /** setDirty (true) calls so far; they may come from any of the plug-in's threads. */
    int dirtyMarks() const { return dirty.load(); }

private:
    std::atomic<uint32> refs { 1 };
    std::atomic<int> dirty { 0 };
};

class MemoryStream final : public IBStream
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery (*this, iid, obj, { { IBStream_iid, this } });
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (size_t) std::clamp<int64> ((int64) bytes.size() - position, 0, std::max (numBytes, 0));
        std::memcpy (buffer, bytes.data() + position, n);
        position += (int64) n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        if ((size_t) position + (size_t) numBytes > bytes.size())
            bytes.resize ((size_t) position + (size_t) numBytes);
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekCur ? position : (mode == kIBSeekEnd ? (int64) bytes.size() : 0);
        if (base + pos < 0)
            return kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }

    std::vector<char> bytes;
    int64 position = 0;

private:
    std::atomic<uint32> refs { 1 };
};

/** One realtime process call on one input and one output bus of 32-bit float channels. */
inline tresult processBlock (Vst::IAudioProcessor& processor, int numChannels, float* const* in, float* const* out,
                             int numSamples)
{
    Vst::AudioBusBuffers input, output;
    input.numChannels = numChannels;
    input.channelBuffers32 = const_cast<float**> (in);
    output.numChannels = numChannels;
    output.channelBuffers32 = const_cast<float**> (out);

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    return processor.process (data);
}

using GetFactoryProc = IPluginFactory* (PLUGIN_API*) ();
using ModuleEntryProc = bool (*) (void*);
using ModuleExitProc = bool (*) ();
} // namespace vst3host
