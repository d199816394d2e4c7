#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The dry/wet slider: a horizontal slider on one host parameter, drawn as a glowing line from
    the start of its travel to a small ring, the thumb. */
class SmoothSlider : public juce::Slider
{
public:
    /** Attaches to the parameter `parameterID` of `tree`. */
    SmoothSlider (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);
    ~SmoothSlider() override;

    void paint (juce::Graphics&) override;

    /** Where `paint` puts the thumb's centre, in the slider's own units. */
    float getThumbCentreX() const;

private:
    juce::Image handleImage;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmoothSlider)
};
