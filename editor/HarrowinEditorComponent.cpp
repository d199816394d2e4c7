/*
 * Builds and lays out the panel: backgrounds, logo, mix slider, dice, caption, level meters, power
 * switch and bypass screen, each at fixed design-unit positions. The dice drives a two-step
 * sequence: a press swaps in the pushed background and starts the logo animation, and a click
 * restores the resting background and writes a random seed into the processor's state. The power
 * switch and bypass screen are added last so they sit above the other controls, and the screen
 * covers everything while it is visible.
 */
#include "editor/HarrowinEditorComponent.h"

#include "editor/EmbeddedFonts.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include "BinaryData.h"

namespace
{
    // Timer period of the logo animation: 25 ticks of 27 ms, about 675 ms, before the logo rests
    // on frame 0 again.
    constexpr int logoFrameMs = 27;
    constexpr float captionHeightUnits = 10.0f;
    // nextFloat returns values from 0 up to but not including 1, so seeds fall in [0, 1000000).
    constexpr float largestSeed = 1000000.0f;
    const juce::Colour captionColour { 0xff808080u };

    // Loaded through the image cache; an image that cannot be decoded comes back invalid, which
    // paint checks before drawing.
    juce::Image picture (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }
}

HarrowinEditorComponent::HarrowinEditorComponent (TemplateEffectAudioProcessor& p)
    : processor (p),
      diceButton (&hoverLabel),
      hoverLabel (juce::String(), juce::String()),
      bypassScreen (&p.parameterManager, p.pluginPower,
                    picture (BinaryData::TL_Bypased_01_png, BinaryData::TL_Bypased_01_pngSize)),
      openBypass (&p.parameterManager, p.pluginPower),
      meterLeft (&p.effect, 0),
      meterRight (&p.effect, 1),
      mixSlider (*p.parameterManager.getValueTreeState(), p.spaceEchoMix.paramID)
{
    setWantsKeyboardFocus (true);

    defaultBackground = picture (BinaryData::TL_Default_BG_png, BinaryData::TL_Default_BG_pngSize);
    pushedBackground = picture (BinaryData::TL_Pushed_BG_png, BinaryData::TL_Pushed_BG_pngSize);

    addAndMakeVisible (logo);
    addAndMakeVisible (mixSlider);
    addAndMakeVisible (diceButton);

    // The pushed background shows from the press until rollDice clears the flag on the click.
    diceButton.onPress = [this] { showDicePressed(); };
    diceButton.onClick = [this] { rollDice(); };

    addAndMakeVisible (meterLeft);
    addAndMakeVisible (meterRight);

    // The caption shows under the dice while the pointer is over it; it never takes the
    // pointer itself, so it cannot steal the dice's hover.
    hoverLabel.setColour (juce::Label::textColourId, captionColour);
    hoverLabel.setFont (EmbeddedFonts::caption().withHeight (captionHeightUnits));
    hoverLabel.setJustificationType (juce::Justification::centred);
    hoverLabel.setText ("GENERATE", juce::dontSendNotification);
    hoverLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (hoverLabel);
    hoverLabel.setVisible (false);

    // Added last, in this order, so the bypass screen lies above the power switch and every other
    // control and takes all clicks while visible.
    addAndMakeVisible (openBypass);
    addAndMakeVisible (bypassScreen);

    // Sets the bypass screen from the current power value before the first timer tick.
    refresh();
}

HarrowinEditorComponent::~HarrowinEditorComponent() = default;

void HarrowinEditorComponent::resized()
{
    // Positions are in units of the 325-unit design square; the editor scales this whole component
    // with a transform, so these never change with the window size.
    logo.setBounds (79, 42, 165, 15);
    mixSlider.setBounds (63, 299, 200, 20);
    diceButton.setBounds (104, 104, 119, 119);
    meterLeft.setBounds (12, 65, 6, 194);
    meterRight.setBounds (307, 65, 6, 194);
    hoverLabel.setBounds (captionX, captionY, captionWidth, captionHeight);
    openBypass.setBounds (104, 8, 119, 14);
    // The screen covers the whole panel, so no control beneath it can be reached while power is
    // off.
    bypassScreen.setBounds (getLocalBounds());
}

void HarrowinEditorComponent::paint (juce::Graphics& g)
{
    // The pressed flag, set and cleared by the dice callbacks, picks the picture.
    const auto& background = pressed ? pushedBackground : defaultBackground;

    // Centred placement scales the picture uniformly to fit and centres it.
    if (background.isValid())
        g.drawImageWithin (background, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred, false);
}

void HarrowinEditorComponent::refresh()
{
    bypassScreen.updateVisibility();
    meterLeft.repaint();
    meterRight.repaint();
}

void HarrowinEditorComponent::showDicePressed()
{
    // A press during a running animation leaves the timer alone, so the run is not restarted or
    // delayed.
    if (! logo.isTimerRunning())
        logo.startTimer (logoFrameMs);

    pressed = true;
    repaint();
}

void HarrowinEditorComponent::rollDice()
{
    pressed = false;
    repaint();

    juce::Random random;
    random.setSeedRandomly();
    const float seed = random.nextFloat() * largestSeed;

    // Writing the seed makes the processor queue a new patch. The seed is saved with the project
    // but is no host parameter, so the host learns of the change only when told.
    processor.setStateProperty (gambleIdProperty, (double) seed);
    processor.reportProjectChanged();
}
