#include "processor/TemplateEffectAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::MemoryBlock save (TemplateEffectAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A blob in the saved layout: "VC2!", the text length, the XML text, a zero byte. */
juce::MemoryBlock blobFor (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8() + 1);
    out.writeString (xmlText);
    out.flush();
    return block;
}

/** The same layout around bytes that need not be valid UTF-8. */
template <size_t N>
juce::MemoryBlock blobForBytes (const char (&text)[N])
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) N);
    out.write (text, N);   // with the literal's zero byte
    out.flush();
    return block;
}

void load (TemplateEffectAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}
}

TEST (ProcessorState, FreshInstanceSavesItsDefaults)
{
    TemplateEffectAudioProcessor p;
    const auto blob = save (p);
    ASSERT_GT (blob.getSize(), 9u);

    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) length);
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SpaceProgram_1d");
    EXPECT_EQ (xml->getStringAttribute ("PRESET_NAME"), "CLEAN START");
    EXPECT_FALSE (xml->hasAttribute ("gamble_id"));

    std::map<juce::String, double> values;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    EXPECT_EQ (values, (std::map<juce::String, double> { { "pluginPower", 1.0 }, { "spaceEchoMix", 40.0 } }));
}

TEST (ProcessorState, RoundTripRestoresHostParametersAndPresetName)
{
    TemplateEffectAudioProcessor source;
    source.parameterManager.setParameterValue ("spaceEchoMix", 75.0f);
    source.parameterManager.setParameterValue ("pluginPower", 0.0f);
    const auto blob = save (source);

    TemplateEffectAudioProcessor target;
    load (target, blob);
    EXPECT_EQ (target.parameterManager.getRawValue ("spaceEchoMix"), 75.0f);
    EXPECT_EQ (target.parameterManager.getRawValue ("pluginPower"), 0.0f);
    EXPECT_EQ (target.getPresetName(), "CLEAN START");

    // The restored values reach the engine at the next drain.
    target.prepareToPlay (44100.0, 128);
    EXPECT_DOUBLE_EQ (target.effect.mix, 0.75);
    EXPECT_FALSE (target.effect.pluginPower);

    // The preset name is not left behind as a property of the tree.
    EXPECT_FALSE (target.parameterManager.getValueTreeState()->state.hasProperty ("PRESET_NAME"));
}

TEST (ProcessorState, ForeignOrBrokenBlobsChangeNothing)
{
    const char garbage[] = "VC2!\xff\xff\xff\x7fnot xml at all";
    struct Case { const char* what; juce::MemoryBlock blob; };
    const Case cases[] = {
        { "other root tag", blobFor ("<OtherPlugin PRESET_NAME=\"X\"><PARAM id=\"spaceEchoMix\" value=\"5\"/></OtherPlugin>") },
        { "not xml", blobFor ("this is not xml") },
        { "too short", juce::MemoryBlock ("VC2!", 4) },
        { "absurd length", juce::MemoryBlock (garbage, sizeof (garbage)) },
        { "wrong magic", juce::MemoryBlock ("ABCD\x05\x00\x00\x00<a/>\0", 14) },
        // Reading a nesting this deep recursed until the loading thread's stack overflowed.
        { "nested 100000 deep", blobFor ("<SpaceProgram_1d>" + juce::String::repeatedString ("<n>", 100000)
                                         + juce::String::repeatedString ("</n>", 100000) + "</SpaceProgram_1d>") },
        // JUCE's reader counted the four bytes as four characters, then stepped over each as the
        // start of a four-byte one, past the end of the text.
        { "invalid UTF-8", blobForBytes ("<SpaceProgram_1d><PARAM id=\"spaceEchoMix\" value=\"5\"/><?\xff\xff\xff\xff?>") },
        // JUCE's reader looped forever on a processing instruction followed by text.
        { "processing instruction inside", blobFor ("<SpaceProgram_1d><PARAM id=\"spaceEchoMix\" value=\"5\"/><?p?>text</SpaceProgram_1d>") },
        // JUCE's reader stepped over the end of the text after an unfinished character reference.
        { "ends in a character reference", blobForBytes ("<SpaceProgram_1d><PARAM id=\"spaceEchoMix\" value=\"5\"/>&#x4") },
        { "ends in an upper-case character reference", blobForBytes ("<SpaceProgram_1d><PARAM id=\"spaceEchoMix\" value=\"5\"/>&#X4") },
        { "document type", blobFor ("<!DOCTYPE SpaceProgram_1d [<!ENTITY e \"<PARAM/>\">]>"
                                    "<SpaceProgram_1d><PARAM id=\"spaceEchoMix\" value=\"5\"/>&e;</SpaceProgram_1d>") },
    };

    for (const auto& c : cases)
    {
        TemplateEffectAudioProcessor p;
        p.parameterManager.setParameterValue ("spaceEchoMix", 33.0f);
        load (p, c.blob);
        EXPECT_EQ (p.parameterManager.getRawValue ("spaceEchoMix"), 33.0f) << c.what;
        EXPECT_EQ (p.getPresetName(), "CLEAN START") << c.what;
    }

    TemplateEffectAudioProcessor p;
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (p.parameterManager.getRawValue ("spaceEchoMix"), 40.0f);
}

TEST (ProcessorState, RootTagIsMatchedWithoutRegardToCase)
{
    TemplateEffectAudioProcessor p;
    load (p, blobFor ("<spaceprogram_1D><PARAM id=\"spaceEchoMix\" value=\"12\"/></spaceprogram_1D>"));
    EXPECT_EQ (p.parameterManager.getRawValue ("spaceEchoMix"), 12.0f);
    EXPECT_EQ (p.getPresetName(), "");   // no PRESET_NAME attribute in this blob
}

TEST (ProcessorState, OutOfRangeStoredValuesAreClamped)
{
    TemplateEffectAudioProcessor p;
    load (p, blobFor ("<SpaceProgram_1d><PARAM id=\"spaceEchoMix\" value=\"1e9\"/>"
                      "<PARAM id=\"pluginPower\" value=\"-7\"/></SpaceProgram_1d>"));
    EXPECT_EQ (p.parameterManager.getRawValue ("spaceEchoMix"), 100.0f);
    EXPECT_EQ (p.parameterManager.getRawValue ("pluginPower"), 0.0f);
}

TEST (ProcessorState, StoredValuesThatAreNotNumbersLoadTheDefaults)
{
    // "nan" passed the parameter's range unclamped: the engine output NaN and a save converted
    // NaN to an integer (undefined behaviour). It now counts as no value: the default.
    TemplateEffectAudioProcessor p;
    p.parameterManager.setParameterValue ("spaceEchoMix", 33.0f);
    load (p, blobFor ("<SpaceProgram_1d><PARAM id=\"spaceEchoMix\" value=\"nan\"/>"
                      "<PARAM id=\"pluginPower\" value=\"-NaN\"/></SpaceProgram_1d>"));
    EXPECT_EQ (p.parameterManager.getRawValue ("spaceEchoMix"), 40.0f);
    EXPECT_EQ (p.parameterManager.getRawValue ("pluginPower"), 1.0f);

    p.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_TRUE (std::isfinite (buffer.getSample (c, i)));

    TemplateEffectAudioProcessor reloaded;
    load (reloaded, save (p));
    EXPECT_EQ (reloaded.parameterManager.getRawValue ("spaceEchoMix"), 40.0f);
}

TEST (ProcessorState, RepeatedAttributesLoadAsTheyAreSaved)
{
    // A damaged blob may repeat an attribute; the copy that plays must be the one that is saved,
    // or the project sounds different after the next save and reload.
    TemplateEffectAudioProcessor p;
    load (p, blobFor ("<SpaceProgram_1d gamble_id=\"5\" gamble_id=\"7\">"
                      "<PARAM id=\"spaceEchoMix\" value=\"12\" value=\"90\"/></SpaceProgram_1d>"));
    EXPECT_EQ ((double) p.getStateProperty (gambleIdProperty, -1.0), 5.0);
    EXPECT_EQ (p.parameterManager.getRawValue ("spaceEchoMix"), 12.0f);

    TemplateEffectAudioProcessor reloaded;
    load (reloaded, save (p));
    EXPECT_EQ ((double) reloaded.getStateProperty (gambleIdProperty, -1.0), 5.0);
    EXPECT_EQ (reloaded.parameterManager.getRawValue ("spaceEchoMix"), 12.0f);
}

TEST (ProcessorState, AStateTakenNearTheElementLimitLoadsAgainFromItsSave)
{
    // The parameter tree adds a PARAM child for each host parameter a blob lacks. A blob at the
    // element limit without them was taken, and its save then held more elements than a load
    // accepts: the next reload dropped the seed.
    for (int extra = 250; extra <= 256; ++extra)
    {
        SCOPED_TRACE (extra);
        TemplateEffectAudioProcessor p;
        load (p, blobFor ("<SpaceProgram_1d gamble_id=\"5\">" + juce::String::repeatedString ("<n/>", extra)
                          + "</SpaceProgram_1d>"));

        TemplateEffectAudioProcessor reloaded;
        load (reloaded, save (p));
        EXPECT_EQ (reloaded.getStateProperty (gambleIdProperty, {}), p.getStateProperty (gambleIdProperty, {}));
    }
}
