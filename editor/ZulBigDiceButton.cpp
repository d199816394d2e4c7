/*
 * An invisible hit area that shows its caption while hovered, calls onPress on each mouse-down and
 * calls onClick once, clickDelayMs after the latest release, because each release restarts the
 * timer.
 */
#include "editor/ZulBigDiceButton.h"

ZulBigDiceButton::ZulBigDiceButton (juce::Label* caption)
    : label (caption)
{
}

ZulBigDiceButton::~ZulBigDiceButton()
{
    stopTimer();
}

void ZulBigDiceButton::mouseEnter (const juce::MouseEvent&)
{
    repaint();
    if (label != nullptr)
        label->setVisible (true);
}

void ZulBigDiceButton::mouseExit (const juce::MouseEvent&)
{
    repaint();
    if (label != nullptr)
        label->setVisible (false);
}

void ZulBigDiceButton::mouseDown (const juce::MouseEvent&)
{
    if (onPress)
        onPress();
    repaint();
}

void ZulBigDiceButton::mouseUp (const juce::MouseEvent&)
{
    // Restarting a running timer starts its countdown again, so only the last release clicks.
    startTimer (clickDelayMs);
    repaint();
}

void ZulBigDiceButton::timerCallback()
{
    // Stopping first makes each release produce one click, not a repeating one.
    stopTimer();
    if (onClick)
        onClick();
    repaint();
}
