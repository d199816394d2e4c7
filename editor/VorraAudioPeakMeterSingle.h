#pragma once

#include "dsp/MeterDataSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A column of thin segments showing one channel's level: every segment dim, those below the
    level bright yellow. Reads the level from its source each time it paints. */
class VorraAudioPeakMeterSingle : public juce::Component
{
public:
    /** What the meter asks for the level of a channel, 0 to 1. */
    using DataSource = MeterDataSource;

    /** The source is not owned and must outlive the meter. */
    VorraAudioPeakMeterSingle (DataSource* source, int channel);

    void paint (juce::Graphics&) override;

    /** The level drawn at the last paint, 0 to 1. */
    float getLevel() const noexcept { return level; }

private:
    DataSource* source;
    int channel;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorraAudioPeakMeterSingle)
};
