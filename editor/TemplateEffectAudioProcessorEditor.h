#pragma once

#include "editor/HarrowinEditorComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TemplateEffectAudioProcessor;

/** The plug-in window: shows the 325 x 325 panel scaled by 1 to 3, lets the host and the user
    resize it (325 to 975 pixels, square), keeps the scale in the state so a project reopens at
    the size it was left at, and refreshes the panel every 40 ms. */
class TemplateEffectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                           private juce::Timer
{
public:
    explicit TemplateEffectAudioProcessorEditor (TemplateEffectAudioProcessor&);
    ~TemplateEffectAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** The index of the host parameter a control stands for (its own or its direct parent's
        "COMP_PARAM_ID"), or -1. */
    int getControlParameterIndex (juce::Component&) override;

    HarrowinEditorComponent& getMainComponent() noexcept { return mainComponent; }

    /** Smallest and largest scale of the panel. */
    static constexpr float minimumScale = 1.0f;
    static constexpr float maximumScale = 3.0f;
    /** Period of the panel's refresh (bypass screen and meters), in ms. */
    static constexpr int refreshIntervalMs = 40;

private:
    void timerCallback() override;

    juce::Identifier scaleFactorId { "scale_fac_id" };
    // Shadows the base's processor reference on purpose: the editor needs the full type.
    TemplateEffectAudioProcessor& processor;
    int baseWidth = 325;
    int baseHeight = 325;
    HarrowinEditorComponent mainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemplateEffectAudioProcessorEditor)
};
