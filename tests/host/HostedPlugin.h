#pragma once

// One host driver for both built formats, so that a test written once runs against each: the
// VST3 bundle through the interface headers inside JUCE, the 2.4 library through FST's
// definitions and, where FST leaves a number unknown, PublishedNumbers.h. Neither brings JUCE
// into the test program.

#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

enum class PluginFormat { vst3, twoFour };

std::string formatName (PluginFormat format);

/** Names the format in test output. */
inline void PrintTo (PluginFormat format, std::ostream* os) { *os << formatName (format); }

constexpr double hostSampleRate = 48000.0;

/** One instance of the plug-in, created, started and torn down the way a host does it.
    Failures in setting up throw std::runtime_error, which the test reports as a failure. */
class HostedPlugin
{
public:
    virtual ~HostedPlugin() = default;

    /** Mono or stereo both ways at 48 kHz, blocks of at most maxBlockSize; then processing starts. */
    virtual void start (int numChannels, int maxBlockSize) = 0;

    /** One process call with the channel count given to start(). Touches no heap in the host's
        part: only the plug-in's own heap calls are seen by a counter around it. False if the
        plug-in reports an error. */
    virtual bool process (float* const* in, float* const* out, int numSamples) = 0;

    /** Replaces `state` with what a host stores in a project, in the format's own container.
        The host's part allocates nothing while `state` has the room. */
    virtual void writeState (std::vector<char>& state) = 0;

    std::vector<char> saveState()
    {
        std::vector<char> state;
        state.reserve (1 << 16);
        writeState (state);
        return state;
    }

    /** How long the plug-in says it goes on sounding after its input stops, in samples at
        hostSampleRate, as the format reports it: endlessTail when it says its tail never ends. */
    virtual std::int64_t tailSamples() = 0;
    static constexpr std::int64_t endlessTail = std::numeric_limits<std::int64_t>::max();

    /** The tail in seconds (infinite when it never ends). */
    double tailSeconds()
    {
        const auto samples = tailSamples();
        return samples == endlessTail ? std::numeric_limits<double>::infinity() : (double) samples / hostSampleRate;
    }

    /** A request by its number, as a 2.4 host sends it to the plug-in's dispatcher; the answer is
        the plug-in's. Only the 2.4 format has numbered requests: the VST3 host throws. */
    virtual std::intptr_t request (int opcode, int index = 0, std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    /** Restores a state as a host loading a project does. */
    virtual void loadState (const std::vector<char>& state) = 0;

    /** Embeds the editor in the host's X window. */
    virtual void openEditor (unsigned long xWindow) = 0;
    /** The editor's size as the plug-in asks for it (width, height). */
    virtual std::pair<int, int> editorSize() = 0;
    /** The host's idle time while the editor is open: the 2.4 idle call, or for VST3 the run loop
        the host lends the plug-in, serving whatever is due. */
    virtual void idle() = 0;
    virtual void closeEditor() = 0;

    /** How many times the plug-in has told the host that its state changed outside the host
        parameters, so that the project needs saving: audioMasterUpdateDisplay in the 2.4 format,
        setDirty (true) on the component handler in VST3. May be called while the plug-in runs. */
    virtual int projectChangeNotices() const = 0;
};

/** A built plug-in library loaded with dlopen; it stays loaded while an instance lives. */
class PluginLibrary
{
public:
    static std::shared_ptr<PluginLibrary> load (PluginFormat format);

    virtual ~PluginLibrary() = default;
    virtual std::unique_ptr<HostedPlugin> createInstance() = 0;
};

/** A saved state with the dice seed set, as a project saved after a roll holds it: `seed` is
    written into the root element of the processor's state blob, which begins the state in both
    formats (the 2.4 chunk is the bare blob; the VST3 component state appends JUCE's trailer). */
std::vector<char> withDiceSeed (const std::vector<char>& state, const std::string& seed);
