#pragma once

// The host's side of the VST3 interfaces that the host tests share: reference ownership, the
// host application object, a memory stream for saved states and a process call.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <algorithm>
#include <atomic>
#include <cstring>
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

/** Lives on the test's stack, so reference counting only needs to be consistent. */
class TestHostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IHostApplication_iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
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

class MemoryStream final : public IBStream
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, IBStream_iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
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
