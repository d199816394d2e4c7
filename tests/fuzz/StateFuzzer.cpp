// Hostile saved state: whatever bytes a host hands setStateInformation, the plug-in must not
// crash, must keep its audio finite, and must ignore a blob that is not its own.
//
// The first byte of an input picks how the rest becomes a blob:
//   0  the bytes themselves, as a host might pass a damaged or foreign chunk;
//   1  the bytes as XML text in a well-formed blob ("VC2!", length, text, zero byte);
//   2  a state document built from the bytes: seed and scale attributes with hostile values,
//      missing or repeated PARAM children, deep nesting, very long attributes.
//
// Built with libFuzzer (TARVOLIN_FUZZING, clang) this is the fuzz target; built without it,
// ReplayMain.cpp runs it over the seed corpus. A broken property aborts with a message.

#include "processor/StateBlob.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* stateTag = "SpaceProgram_1d";
// The lowest rate a host may run keeps each input cheap: what is fuzzed here is the loading,
// and the host-conditions test covers the rates.
constexpr double sampleRate = 8000.0;
constexpr int blockSize = 64;
// A loaded seed's regeneration (fade out, draw, fade in) takes about 6 blocks; room to spare.
constexpr int maxBlocksAfterLoad = 100;

const juce::MemoryBlock* currentBlob = nullptr;   // the input's blob, for the failure report

void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);

    if (currentBlob != nullptr)
    {
        std::fprintf (stderr, "blob (%d bytes): ", (int) currentBlob->getSize());
        const auto* bytes = static_cast<const unsigned char*> (currentBlob->getData());
        for (size_t i = 0; i < juce::jmin (currentBlob->getSize(), (size_t) 4000); ++i)
            std::fprintf (stderr, bytes[i] >= 32 && bytes[i] < 127 ? "%c" : "\\x%02x", bytes[i]);
        std::fprintf (stderr, "\n");
    }

    std::abort();
}

void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

/** JUCE 7.0.5's assertions that hostile state reaches by design, each with what JUCE then does. */
const char* const expectedAssertions[] = {
    // The XML reader takes any run of name characters as a tag or attribute name ("7value");
    // XmlElement asserts that the name is valid XML, and keeps it.
    "juce_XmlElement.cpp:66", "juce_XmlElement.cpp:72", "juce_XmlElement.cpp:79", "juce_XmlElement.cpp:85",
    "juce_XmlElement.cpp:91", "juce_XmlElement.cpp:97", "juce_XmlElement.cpp:103",
    // The reader asserts that a declared encoding is UTF; it reads the text as UTF-8 anyway.
    "juce_XmlDocument.cpp:254",
    // ValueTree::fromXml asserts on text between elements, which a tree cannot hold; it drops it.
    "juce_ValueTree.cpp:1014",
};

/** Any other JUCE assertion while loading hostile state is a finding. */
class AbortingLogger : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        for (auto* expected : expectedAssertions)
            if (message == juce::String ("JUCE Assertion failure in ") + expected)
                return;

        std::fprintf (stderr, "%s\n", message.toRawUTF8());

        if (message.startsWith ("JUCE Assertion failure"))
            fail ("JUCE assertion");
    }
};

/** Reads the input front to back; past the end every read returns zero. */
struct ByteReader
{
    const std::uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool empty() const noexcept { return pos >= size; }
    std::uint8_t byte() noexcept { return pos < size ? data[pos++] : 0; }
    int upTo (int n) noexcept { return n <= 0 ? 0 : byte() % (n + 1); }
    int word() noexcept { return byte() | (byte() << 8); }

    double number() noexcept
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= (std::uint64_t) byte() << (8 * i);
        double d;
        std::memcpy (&d, &bits, sizeof (d));
        return d;
    }

    /** Up to `maxLength` raw bytes, valid UTF-8 or not. */
    std::string text (int maxLength)
    {
        const auto start = std::min (pos, size);
        const auto length = std::min ((size_t) upTo (maxLength), size - start);
        pos = start + length;
        return std::string (reinterpret_cast<const char*> (data) + start, length);
    }
};

/** Attribute values a loader is likely to choke on. */
const char* const hostileValues[] = {
    "", "0", "-1", "1", "40", "63273", "-63273", "1.5", "-0", "1e308", "-1e308", "1e39", "-1e39",
    "1e-320", "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "abc", "12abc", "  42  ", "0x7fffffff",
    "9223372036854775807", "9223372036854775808", "-9223372036854775809", "4294967296",
    "18446744073709551616", "1e19", "3.4028235e38", "7636624384", "true", "&amp;", "\xc3\xa9",
};

const char* const attributeNames[] = { "gamble_id", "scale_fac_id", "PRESET_NAME", "id", "value", "GAMBLE_ID", "x" };
const char* const parameterIds[] = { "spaceEchoMix", "pluginPower", "spaceLength", "", "SPACEECHOMIX", "nope" };
const char* const rootTags[] = { stateTag, "spaceprogram_1d", "SPACEPROGRAM_1D", "OtherPlugin", "PARAM" };

template <typename T, size_t N>
const T& pick (ByteReader& in, const T (&table)[N])
{
    return table[in.upTo ((int) N - 1)];
}

/** The text as an attribute value: the characters XML reserves escaped, all else as it is. */
std::string escaped (const std::string& text)
{
    std::string result;
    for (char c : text)
    {
        switch (c)
        {
            case '&': result += "&amp;"; break;
            case '<': result += "&lt;"; break;
            case '>': result += "&gt;"; break;
            case '"': result += "&quot;"; break;
            default:  result += c; break;
        }
    }
    return result;
}

std::string hostileValue (ByteReader& in)
{
    switch (in.upTo (3))
    {
        case 0:  return in.text (24);
        case 1:  return juce::String (in.number(), in.upTo (20)).toStdString();
        default: return pick (in, hostileValues);
    }
}

std::string repeated (const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

/** A state document from the input's bytes, written as text so that any depth is possible. */
std::string buildDocument (ByteReader& in)
{
    const std::string tag = in.byte() % 8 < 5 ? stateTag : pick (in, rootTags);
    std::string attributes, children;
    int nesting = 0;

    while (! in.empty())
    {
        switch (in.upTo (6))
        {
            case 0:   // the seed or the scale, or another attribute, with a hostile value
            case 1:
                attributes += std::string (" ") + pick (in, attributeNames) + "=\"" + escaped (hostileValue (in)) + "\"";
                break;

            case 2:   // a PARAM child, possibly without id or value, possibly repeated
            {
                const int copies = 1 + in.upTo (3);
                std::string child = "<PARAM";
                if (in.byte() % 4 != 0)
                    child += std::string (" id=\"") + pick (in, parameterIds) + "\"";
                if (in.byte() % 4 != 0)
                    child += " value=\"" + escaped (hostileValue (in)) + "\"";
                children += repeated (child + "/>", copies);
                break;
            }

            case 3:   // elements nested inside each other: mostly within what loads, up to 65535
                nesting = std::max (nesting, in.byte() % 2 == 0 ? (int) in.byte() : in.word());
                break;

            case 4:   // a very long attribute value
                attributes += std::string (" ") + pick (in, attributeNames) + "=\"" + std::string (1 + (size_t) in.word(), '9') + "\"";
                break;

            case 5:   // free text between the children
                children += in.text (64);
                break;

            default:  // an element of another kind
                children += "<X" + std::to_string (in.upTo (9)) + " a=\"" + escaped (hostileValue (in)) + "\"/>";
                break;
        }
    }

    return "<" + tag + attributes + ">" + children + repeated ("<n>", nesting) + repeated ("</n>", nesting) + "</" + tag + ">";
}

/** The blob layout hosts store: "VC2!", the text's length with its zero byte, the text, zero. */
juce::MemoryBlock wrap (const std::string& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.size() + 1);
    out.write (xmlText.data(), xmlText.size());
    out.writeByte (0);
    out.flush();
    return block;
}

juce::MemoryBlock blobFor (const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return {};

    ByteReader in { data + 1, size - 1 };

    switch (data[0] % 3)
    {
        case 0:  return juce::MemoryBlock (data + 1, size - 1);
        case 1:  return wrap (std::string (reinterpret_cast<const char*> (data) + 1, size - 1));
        default: return wrap (buildDocument (in));
    }
}

/** Opening tags: '<' that starts neither a closing tag nor a processing instruction. */
int countOpeningTags (const std::string& text)
{
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '<' && (i + 1 == text.size() || (text[i + 1] != '/' && text[i + 1] != '?')))
            ++count;
    return count;
}

/** Whether the plug-in should take the blob. Its text must be valid UTF-8, hold at most 256
    opening tags, no document type, no processing instruction but the declaration at the start,
    and not end inside a hex character reference; it must parse, have our root tag in any case,
    and make a tree that saves as at most 256 elements (so that the save loads again). The text
    is looked at before JUCE parses it, as JUCE's reader would fail on those texts here as in
    the plug-in: run past the end of the text, overflow the stack, or loop forever. */
bool isOurs (const juce::MemoryBlock& blob, const TemplateEffectAudioProcessor& processor)
{
    const auto* bytes = static_cast<const char*> (blob.getData());
    const auto size = (int) blob.getSize();

    if (size <= 8 || std::memcmp (bytes, "VC2!", 4) != 0)
        return false;

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return false;

    const int numBytes = juce::jmin (size - 8, length);
    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, numBytes))
        return false;

    const auto text = juce::String::fromUTF8 (bytes + 8, numBytes);
    const std::string raw = text.toStdString();   // up to the first zero byte, where reading stops
    std::string lower = raw;
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (char c) { return (char) std::tolower ((unsigned char) c); });

    if (countOpeningTags (raw) > 256 || lower.find ("<!doctype") != std::string::npos
        || raw.find ("<?", 1) != std::string::npos)
        return false;

    for (auto ref = lower.find ("&#x"); ref != std::string::npos; ref = lower.find ("&#x", ref + 1))
        if (lower.find_first_not_of ("0123456789abcdef", ref + 3) == std::string::npos)
            return false;   // the text ends inside a hex character reference

    const auto xml = juce::parseXML (text);
    return xml != nullptr && xml->getTagName().equalsIgnoreCase (stateTag)
        && StateBlob::countSavedElements (juce::ValueTree::fromXml (*xml), processor) <= StateBlob::maximumElements;
}

juce::MemoryBlock save (TemplateEffectAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void load (TemplateEffectAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

void prepare (TemplateEffectAudioProcessor& p)
{
    p.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

/** Processes blocks of a decaying click train until any regeneration has finished; every
    output sample must be finite. */
void processUntilSettled (TemplateEffectAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < maxBlocksAfterLoad; ++block)
    {
        buffer.clear();
        if (block < 2)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, (block * 37 + c * 13) % blockSize, 0.8f);

        p.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                check (std::isfinite (buffer.getSample (c, i)), "non-finite output after a state load");

        if (block >= 1 && p.getPendingGamble().state == Done && p.getNumWaitingGambles() == 0)
            return;
    }

    fail ("a loaded seed did not regenerate");
}

void checkHostParametersInRange (TemplateEffectAudioProcessor& p)
{
    const float mix = p.parameterManager.getRawValue ("spaceEchoMix");
    const float power = p.parameterManager.getRawValue ("pluginPower");
    check (mix >= 0.0f && mix <= 100.0f, "spaceEchoMix outside 0..100 after a state load");
    check (power == 0.0f || power == 1.0f, "pluginPower neither 0 nor 1 after a state load");
}

/** What a state load hands the plug-in: host parameters, seed, window scale, preset name. */
struct LoadedValues
{
    float mix, power;
    juce::var seed, scale;
    juce::String presetName;

    explicit LoadedValues (const TemplateEffectAudioProcessor& p)
        : mix (p.parameterManager.getRawValue ("spaceEchoMix")),
          power (p.parameterManager.getRawValue ("pluginPower")),
          seed (p.getStateProperty (gambleIdProperty, {})),
          scale (p.getStateProperty ("scale_fac_id", {})),
          presetName (p.getPresetName())
    {
    }

    juce::String describe() const
    {
        return "mix " + juce::String (mix) + ", power " + juce::String (power) + ", seed \"" + seed.toString()
             + "\", scale \"" + scale.toString() + "\", preset \"" + presetName + "\"";
    }

    bool operator== (const LoadedValues& o) const
    {
        return mix == o.mix && power == o.power && seed.equalsWithSameType (o.seed)
            && scale.equalsWithSameType (o.scale) && presetName == o.presetName;
    }
};

/** The state every input starts from: not the defaults, and no seed. */
juce::MemoryBlock startingState()
{
    return wrap ("<SpaceProgram_1d PRESET_NAME=\"START\" scale_fac_id=\"1.25\">"
                 "<PARAM id=\"pluginPower\" value=\"1\"/><PARAM id=\"spaceEchoMix\" value=\"73\"/>"
                 "</SpaceProgram_1d>");
}

/** JUCE for the whole run, with assertions made fatal, and the two plug-in instances the
    inputs go through. Making and preparing an instance costs far more than an input, so they
    are kept, and each input starts by loading the same starting state. */
struct Session
{
    Session() { juce::Logger::setCurrentLogger (&logger); }
    ~Session() { juce::Logger::setCurrentLogger (nullptr); }

    AbortingLogger logger;
    juce::ScopedJuceInitialiser_GUI juce;
    TemplateEffectAudioProcessor plugin;
    TemplateEffectAudioProcessor reloaded;   // takes back what `plugin` saves
    const juce::MemoryBlock start = startingState();
};

Session* session = nullptr;

/** Shuts JUCE down at exit. Registered after the first input, so it runs before the exit-time
    destruction of the statics JUCE creates on first use (its shutdown still needs them). */
void endSession()
{
    delete session;
    session = nullptr;
}

void runOneInput (const std::uint8_t* data, size_t size)
{
    auto& p = session->plugin;
    const auto blob = blobFor (data, size);
    currentBlob = &blob;

    load (p, session->start);
    processUntilSettled (p);
    const auto before = save (p);

    load (p, blob);
    const auto after = save (p);

    if (! isOurs (blob, p))
    {
        check (after == before, "a rejected blob changed the saved state");
        check (p.getNumWaitingGambles() == 0, "a rejected blob queued a regeneration");
    }
    else
    {
        // Nothing taken is lost: another instance given the new save holds the same values.
        check (isOurs (after, p), "the state after a load does not save as ours");
        load (session->reloaded, after);
        const LoadedValues loaded (p), reloaded (session->reloaded);
        if (! (loaded == reloaded))
            std::fprintf (stderr, "loaded:   %s\nreloaded: %s\n", loaded.describe().toRawUTF8(), reloaded.describe().toRawUTF8());
        check (loaded == reloaded, "a loaded state does not survive a save and reload");
    }

    checkHostParametersInRange (p);
    processUntilSettled (p);
    checkHostParametersInRange (p);
    currentBlob = nullptr;
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    session = new Session();
    prepare (session->plugin);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    runOneInput (data, size);

    static const bool shutdownRegistered = std::atexit (endSession) == 0;
    check (shutdownRegistered, "could not register the shutdown");
    return 0;
}
