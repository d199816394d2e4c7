/*
 * Implements the two halves of the power control: BypassScreen covers the panel while the power
 * parameter reads off and sets it to 1 when clicked, while OpenBypass sets it to 0 when clicked.
 * Both tag themselves with the parameter's identifier so the editor can map them to a host
 * parameter, and both do nothing without a parameter manager. Clicks only write the parameter; the
 * screen's visibility follows it through updateVisibility, which the panel's refresh calls on
 * every editor tick.
 */
#include "editor/BypassScreen.h"

#include "editor/EmbeddedFonts.h"
#include "processor/StateProperties.h"

namespace
{
    // A power value of exactly 0.5 matches neither test in updateVisibility, so the screen keeps
    // whatever state it had.
    constexpr float onThreshold = 0.5f;
    constexpr float versionTextHeight = 10.0f;
    constexpr int versionTextDrop = 50;   // the text's centre lies this far below the screen's
}

BypassScreen::BypassScreen (ParameterManager* manager, ParameterSpec spec, juce::Image picture)
    : image (std::move (picture)),
      parameterManager (manager),
      powerSpec (std::move (spec)),
      font (EmbeddedFonts::versionText().withHeight (versionTextHeight))
{
    // Lets the editor's getControlParameterIndex find the host parameter behind this screen.
    getProperties().set (compParamIdProperty, powerSpec.paramID);
}

juce::String BypassScreen::getVersionText()
{
    return juce::String ("v") + JucePlugin_VersionString;
}

void BypassScreen::updateVisibility()
{
    if (parameterManager == nullptr)
        return;

    const float power = parameterManager->getRawValue (powerSpec.paramID);

    // setVisible is called only when visibility disagrees with the power value, so a steady poll
    // changes nothing.
    if (! isVisible() && power < onThreshold)
        setVisible (true);
    else if (isVisible() && power > onThreshold)
        setVisible (false);
}

void BypassScreen::mouseUp (const juce::MouseEvent&)
{
    // The screen is not hidden here; the next refresh hides it once the parameter reads on.
    if (parameterManager != nullptr)
        parameterManager->setParameterValue (powerSpec.paramID, 1.0f);
}

void BypassScreen::paint (juce::Graphics& g)
{
    // The picture holds the screen at twice its size in design units.
    if (image.isValid())
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, 2 * getWidth(), 2 * getHeight(), false);

    g.setFont (font);
    g.setColour (juce::Colour::fromString ("ff8f8f8f"));
    g.drawFittedText (getVersionText(), juce::Rectangle<int> (0, versionTextDrop, getWidth(), getHeight()),
                      juce::Justification::centred, 1, 0.0f);
}

OpenBypass::OpenBypass (ParameterManager* manager, ParameterSpec spec)
    : parameterManager (manager), powerSpec (std::move (spec))
{
    // Same tagging as the screen, so the host can link the switch to the power parameter too.
    getProperties().set (compParamIdProperty, powerSpec.paramID);
}

void OpenBypass::mouseUp (const juce::MouseEvent&)
{
    // The bypass screen then appears on the next refresh, covering this switch.
    if (parameterManager != nullptr)
        parameterManager->setParameterValue (powerSpec.paramID, 0.0f);
}
