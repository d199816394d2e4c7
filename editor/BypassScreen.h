#pragma once

#include "processor/ParameterManager.h"
#include "processor/ParameterSpec.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The overlay shown while the plug-in is switched off: the bypass picture with the version
    text. A click anywhere on it switches the plug-in on again. */
class BypassScreen : public juce::Component
{
public:
    /** `powerSpec` is the power entry of the parameter table; only its identifier is used. */
    BypassScreen (ParameterManager* parameterManager, ParameterSpec powerSpec, juce::Image image);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Shows the screen while the power parameter is off, hides it while it is on. */
    void updateVisibility();

    /** The text drawn under the notice: "v" and the plug-in's version. */
    static juce::String getVersionText();

private:
    juce::Image image;
    ParameterManager* parameterManager;
    ParameterSpec powerSpec;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassScreen)
};

/** The power switch: an invisible area over the badge of the top bar. A click switches the
    plug-in off. */
class OpenBypass : public juce::Component
{
public:
    OpenBypass (ParameterManager* parameterManager, ParameterSpec powerSpec);

    void mouseUp (const juce::MouseEvent&) override;

private:
    ParameterManager* parameterManager;
    ParameterSpec powerSpec;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenBypass)
};
