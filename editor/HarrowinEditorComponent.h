#pragma once

#include "editor/BypassScreen.h"
#include "editor/ProductLogo2.h"
#include "editor/SmoothSlider.h"
#include "editor/VorraAudioPeakMeterSingle.h"
#include "editor/ZulBigDiceButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TemplateEffectAudioProcessor;

/** The whole user interface, laid out in a square of 325 x 325 design units: the panel
    picture with the controls placed over its features. The dice writes a new seed into the
    state, which makes the processor draw a new patch. */
class HarrowinEditorComponent : public juce::Component
{
public:
    /** The dice caption; a plain label. */
    class VorraLabel : public juce::Label
    {
    public:
        using juce::Label::Label;
    };

    explicit HarrowinEditorComponent (TemplateEffectAudioProcessor& processor);
    ~HarrowinEditorComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows or hides the bypass screen from the power parameter and repaints the meters.
        Called every 40 ms by the editor. */
    void refresh();

    /** The dice is pressed: shows the pressed panel and starts the logo's animation. */
    void showDicePressed();
    /** The dice was clicked: shows the panel at rest, writes a new seed into the state and tells
        the host that the project changed. */
    void rollDice();

    /** Side of the design square. */
    static constexpr int designSize = 325;
    /** Where the dice caption shows: centred under the dice. */
    static constexpr int captionX = 118, captionY = 231, captionWidth = 90, captionHeight = 20;

    bool isDicePressed() const noexcept { return pressed; }

    ProductLogo2& getLogo() noexcept { return logo; }
    ZulBigDiceButton& getDiceButton() noexcept { return diceButton; }
    juce::Label& getCaption() noexcept { return hoverLabel; }
    BypassScreen& getBypassScreen() noexcept { return bypassScreen; }
    OpenBypass& getPowerSwitch() noexcept { return openBypass; }
    VorraAudioPeakMeterSingle& getMeter (int channel) noexcept { return channel == 0 ? meterLeft : meterRight; }
    SmoothSlider& getMixSlider() noexcept { return mixSlider; }

private:
    TemplateEffectAudioProcessor& processor;
    juce::Image defaultBackground;
    juce::Image pushedBackground;
    ProductLogo2 logo;
    ZulBigDiceButton diceButton;
    VorraLabel hoverLabel;
    BypassScreen bypassScreen;
    OpenBypass openBypass;
    VorraAudioPeakMeterSingle meterLeft;
    VorraAudioPeakMeterSingle meterRight;
    SmoothSlider mixSlider;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarrowinEditorComponent)
};
