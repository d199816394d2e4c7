#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Reading a saved state defensively: a host hands over whatever a project file holds, and
    JUCE's XML reader has faults that damaged text can reach. */
namespace StateBlob
{
    /** The most elements a state text may hold. Ours has a root and a few PARAM children. The XML
        reader and the tree recurse once per level of nesting, so a damaged blob nested thousands
        deep would overflow the stack of whatever thread the host loads state on. */
    constexpr int maximumElements = 256;

    /** The blob's XML ("VC2!", the text's length, the text, as copyXmlToBinary writes it), or
        nothing when the text is not valid UTF-8, holds more than maximumElements elements or a
        document type, or would trip a fault of JUCE's reader. */
    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

    /** The elements a loaded tree saves as, the host parameters' PARAM children included. */
    int countSavedElements (const juce::ValueTree& root, const juce::AudioProcessor& processor);

    /** Keeps the first copy of each property a damaged blob repeats, the one a save writes. */
    void dropRepeatedProperties (juce::ValueTree node);

    /** Drops a stored parameter value that is not a number, so the parameter loads its default. */
    void dropValueThatIsNotANumber (juce::ValueTree parameter);
}
