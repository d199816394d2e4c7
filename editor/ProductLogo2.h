#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The logotype: frame 0 of a 25-frame strip at rest; once its timer is started it steps
    through frames 1 to 24 and comes back to rest on frame 0. */
class ProductLogo2 : public juce::Component,
                     public juce::Timer
{
public:
    ProductLogo2();
    ~ProductLogo2() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** The frame shown: 0 at rest. */
    int getFrame() const noexcept { return frame; }

private:
    int frame = 0;
    int numFrames = 25;
    juce::Image strip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductLogo2)
};
