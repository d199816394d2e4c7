#include "processor/StateBlob.h"

#include <cmath>
#include <unordered_set>
#include <vector>

namespace StateBlob
{
    /** A blob's XML, read as getXmlFromBinary reads the layout copyXmlToBinary writes ("VC2!",
        the text's length, the text), or nothing when the text is not valid UTF-8, or holds more
        elements than maximumElements or a document type (whose entities the reader would
        expand), or would trip one of the reader's faults listed below. */
    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magic = 0x21324356;

        if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        const auto* bytes = static_cast<const char*> (data) + 8;
        const int numBytes = juce::jmin (sizeInBytes - 8, length);

        // JUCE's XML reader steps over a malformed multi-byte character differently in different
        // places, and can step past the end of the text and read on through memory.
        if (! juce::CharPointer_UTF8::isValidString (bytes, numBytes))
            return {};

        const auto text = juce::String::fromUTF8 (bytes, numBytes);
        int elements = 0;

        // Every element the reader makes starts at a '<' of the text that does not open a closing
        // tag or a processing instruction, as does a document type.
        // JUCE 7.0.5's reader also has two faults refused here: it loops forever on a processing
        // instruction followed by text inside an element (<a><?p?>t</a>), so only the declaration
        // at the start is taken; and it steps past the end of a text that ends inside a hex
        // character reference ("&#x4"), reading on through memory.
        for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        {
            if (*c == '&' && c[1] == '#' && (c[2] == 'x' || c[2] == 'X'))
            {
                auto digits = c + 3;

                while (juce::CharacterFunctions::getHexDigitValue (*digits) >= 0)
                    ++digits;

                if (digits.isEmpty())
                    return {};
            }

            if (*c != '<')
                continue;

            if ((c[1] != '/' && c[1] != '?' && ++elements > maximumElements)
                || (c[1] == '?' && c != text.getCharPointer())
                || juce::CharacterFunctions::compareIgnoreCaseUpTo (c, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
                return {};
        }

        return juce::parseXML (text);
    }

    /** The elements a loaded tree saves as: its own, plus a PARAM child for every host
        parameter that no child of the root names by its "id" (the parameter tree adds those,
        matching the id text exactly). A blob is taken only if this stays within
        maximumElements, so that its save loads again. */
    int countSavedElements (const juce::ValueTree& root, const juce::AudioProcessor& processor)
    {
        int count = 0;
        std::vector<juce::ValueTree> pending { root };

        while (! pending.empty())
        {
            const auto node = pending.back();
            pending.pop_back();
            ++count;

            for (const auto& child : node)
                pending.push_back (child);
        }

        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
                if (! root.getChildWithProperty ("id", withId->paramID).isValid())
                    ++count;

        return count;
    }

    /** A damaged blob can repeat an attribute. The tree would then hold every copy and read the
        first, while a save writes only one of them, so a reloaded project could play another
        seed or mix than the one it was saved with. Keeps the first copy of each property. */
    void dropRepeatedProperties (juce::ValueTree node)
    {
        std::unordered_set<juce::String> names;
        std::vector<std::pair<juce::Identifier, juce::var>> firsts;

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);

            if (names.insert (name.toString()).second)
                firsts.emplace_back (name, node.getProperty (name));
        }

        if ((int) firsts.size() == node.getNumProperties())
            return;

        node.removeAllProperties (nullptr);

        for (const auto& [name, value] : firsts)
            node.setProperty (name, value, nullptr);
    }

    /** A stored parameter value that reads as not-a-number ("nan") would pass the parameter's
        range unclamped and reach the engine, which then outputs NaN. Such a value is dropped,
        so the parameter loads its default, as from a PARAM without a value. */
    void dropValueThatIsNotANumber (juce::ValueTree parameter)
    {
        static const juce::Identifier valueProperty { "value" };

        if (parameter.hasProperty (valueProperty) && std::isnan ((float) parameter.getProperty (valueProperty)))
            parameter.removeProperty (valueProperty, nullptr);
    }
}
