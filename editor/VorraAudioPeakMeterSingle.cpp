#include "editor/VorraAudioPeakMeterSingle.h"

#include <cmath>

namespace
{
    constexpr int numSegments = 30;       // the last one falls below the meter and is clipped away
    constexpr float segmentSteps = 28.0f; // steps between the top row and the bottom row
    const juce::Colour dimSegment { 0x33ffffffu };
    const juce::Colour litSegment { 0xffecfa00u };

    /** Nearest integer, halves to even. */
    int nearest (float v) noexcept { return (int) std::nearbyint (v); }
}

VorraAudioPeakMeterSingle::VorraAudioPeakMeterSingle (DataSource* s, int c)
    : source (s), channel (c)
{
}

void VorraAudioPeakMeterSingle::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (isEnabled() && source != nullptr)
    {
        const float read = source->getLevel (channel);
        level = std::isfinite (read) ? juce::jlimit (0.0f, 1.0f, read) : 0.0f;
    }

    const float step = (h - 1.0f) / segmentSteps;

    g.setColour (dimSegment);
    for (int i = 0; i < numSegments; ++i)
        g.fillRect (0.0f, (float) i * step, w, 1.0f);

    const float top = (1.0f - level) * h;
    g.reduceClipRegion (0, nearest (top), nearest (w), nearest (juce::jmax (0.0f, h - top)));

    g.setColour (litSegment);
    for (int i = 0; i < numSegments; ++i)
        g.fillRect (0.0f, (float) i * step, w, 1.0f);
}
