#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The dice: an invisible area over the dice key of the background. Reports a press at once
    and a click 50 ms after the last release, and shows its caption while the pointer is over it. */
class ZulBigDiceButton : public juce::Component,
                         private juce::Timer
{
public:
    /** The caption is not owned and may be null. */
    explicit ZulBigDiceButton (juce::Label* caption);
    ~ZulBigDiceButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** True from a release until its click has been reported. */
    bool isClickPending() const { return isTimerRunning(); }

    std::function<void()> onPress;
    std::function<void()> onClick;

    /** Delay from the release to the click, in ms. */
    static constexpr int clickDelayMs = 50;

private:
    void timerCallback() override;

    juce::Label* label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZulBigDiceButton)
};
