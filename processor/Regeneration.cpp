// The audio thread's side of the dice: serving generation requests and drawing a patch.

#include "processor/ParameterText.h"
#include "processor/TemplateEffectAudioProcessor.h"

using PatchGenerator::Target;

// Steps one dice request forward and is called only when the stream position is a multiple of
// regenerationGrid. A request goes from Requested to FadingOut, and stays there across calls until
// the fade has reached silence and the engine reports itself fully bypassed. Then the patch is
// drawn, the engine is cleared, and power goes back to what the host parameter says.
void TemplateEffectAudioProcessor::runPendingGamble()
{
    // A request already in progress keeps its seed; newer requests wait in the queue until it is
    // Done.
    if (pendingGamble.state == Done)
    {
        if (gambleQueue.getNumReady() == 0)
            return;

        // Requests that waited together are served once, with the newest seed.
        while (gambleQueue.pop (pendingGamble))
        {
        }
    }

    // If nothing was taken from the queue, the state is still Done and the call ends here.
    if (pendingGamble.state != Requested && pendingGamble.state != FadingOut)
        return;

    // Repeated at every block end while the request waits, so a host switching the plug-in on
    // at the start of a block cannot keep the engine sounding.
    effect.pluginPower = false;
    fadeRequested = true;
    pendingGamble.state = FadingOut;

    // fadedOut is set in processFrame once the fade gain drops below 0.001, so the new patch is
    // set only while neither the engine nor the wet path can be heard.
    if (! effect.fullyBypassed || ! fadedOut)
        return;

    // fadeRequested is cleared before drawing, so the next block fades the engine back in on the
    // new patch.
    pendingGamble.state = Done;
    fadeRequested = false;
    generatePatch (pendingGamble.seed);
    // Clears what the engine built up under the old patch; pluginPower is then set again from its
    // host parameter, which undoes the forced power-off above.
    effect.reset();
    pluginPower.onChange (parameterManager.getRawValue (pluginPower.paramID));
    updateTailLength();
}

void TemplateEffectAudioProcessor::applyDraw (const ParameterSpec& entry, float proportion)
{
    entry.onChange (entry.range.convertFrom0to1 (proportion));
}

// Sets the engine through each entry's own handler, in draw order, and leaves every host parameter
// untouched.
void TemplateEffectAudioProcessor::generatePatch (float seed)
{
    for (const auto& draw : PatchGenerator::draw (seed))
    {
        const auto& entry = drawnEntry (draw.target);

        if (draw.path == PatchGenerator::Path::Range)
            applyDraw (entry, draw.value);
        else
            entry.onChange (draw.value);
    }
}

// Gives the same values generatePatch would hand to the handlers, each paired with its entry,
// without touching the engine.
std::array<TemplateEffectAudioProcessor::PatchValue, PatchGenerator::numDraws>
TemplateEffectAudioProcessor::drawPatch (float seed) const
{
    std::array<PatchValue, PatchGenerator::numDraws> values {};
    const auto draws = PatchGenerator::draw (seed);

    for (size_t i = 0; i < draws.size(); ++i)
    {
        const auto& entry = drawnEntry (draws[i].target);
        const bool mapped = draws[i].path == PatchGenerator::Path::Range;
        values[i] = { &entry, mapped ? entry.range.convertFrom0to1 (draws[i].value) : draws[i].value };
    }

    return values;
}

namespace
{
    // echoTab0 to echoTab15 are consecutive in Target, so an offset from 0 to 15 covers all
    // sixteen steps.
    bool selectsFromList (Target target) noexcept
    {
        const int step = (int) target - (int) Target::echoTab0;

        return (step >= 0 && step < 16) || target == Target::spaceProgram || target == Target::echoMode
            || target == Target::echoFlavor || target == Target::echoWidthMode;
    }

    bool isOnOff (Target target) noexcept
    {
        return target == Target::echoReverse || target == Target::glueCompressor || target == Target::mainSync;
    }
}

// Draws the seed twice, once mapped and once raw; PatchGenerator::draw is pure, so both agree draw
// for draw.
juce::StringArray TemplateEffectAudioProcessor::describePatch (float seed) const
{
    const auto values = drawPatch (seed);
    const auto draws = PatchGenerator::draw (seed);
    juce::StringArray lines;

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto target = draws[i].target;
        const auto& entry = *values[i].entry;
        const float v = values[i].value;
        juce::String text;

        if (target == Target::spacePostEffectSelected)
        {
            // The two post-effect entries act crosswise: the intensity entry's whole number
            // picks the effect (0 to 3, anything else none) ...
            const int selector = wholeNumber (spacePostEffectIntensity.range.convertFrom0to1 (draws[i + 1].value));
            text = juce::isPositiveAndBelow (selector, 4) ? entry.valueToText ((float) selector, 100)
                                                          : "NONE (selector " + juce::String (selector) + ")";
        }
        else if (target == Target::spacePostEffectIntensity)
        {
            // ... and the selection entry's value is its amount in percent.
            text = ParameterText::formatWithOneDecimal (std::abs (values[i - 1].value), "%");
        }
        else if (isOnOff (target))
            text = ParameterText::onOffToText (v, 100);
        else if (selectsFromList (target))
            text = entry.valueToText ((float) wholeNumber (v), 100);
        else
            text = ParameterText::formatWithOneDecimal (v, entry.label);

        lines.add (entry.name + ": " + text);
    }

    return lines;
}

const ParameterSpec& TemplateEffectAudioProcessor::drawnEntry (Target target) const
{
    // Sixteen consecutive step targets resolve by offset into echoTab before the switch is
    // reached.
    const int step = (int) target - (int) Target::echoTab0;

    if (step >= 0 && step < 16)
        return echoTab[step];

    switch (target)
    {
        case Target::spaceProgram:             return spaceProgram;
        case Target::spaceLength:              return spaceLength;
        case Target::spacePostEffectSelected:  return spacePostEffectSelected;
        case Target::spacePostEffectIntensity: return spacePostEffectIntensity;
        case Target::spaceDampHi:              return spaceDampHi;
        case Target::spaceDampLo:              return spaceDampLo;
        case Target::spacePreDelay:            return spacePreDelay;
        case Target::spaceShimmer:             return spaceShimmer;
        case Target::spaceTighten:             return spaceTighten;
        case Target::spaceWidth:               return spaceWidth;
        case Target::echoFlavor:               return echoFlavor;
        case Target::echoFeedback:             return echoFeedback;
        case Target::echoVolumeDecay:          return echoVolumeDecay;
        case Target::echoMode:                 return echoMode;
        case Target::echoReverse:              return echoReverse;
        case Target::echoWidthMode:            return echoWidthMode;
        case Target::echoFilterLo:             return echoFilterLo;
        case Target::echoFilterHi:             return echoFilterHi;
        case Target::spaceEchoEmphasis:        return spaceEchoEmphasis;
        case Target::glueCompressor:           return glueCompressor;
        case Target::mainDucker:               return mainDucker;
        case Target::mainSync:                 return mainSync;
        case Target::spaceHsShimGain:          return spaceHsShimGain;
        default:                               break;
    }

    jassertfalse;   // every target above has an entry
    return spaceProgram;
}
