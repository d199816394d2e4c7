/*
 * Plays the logo animation from a vertical strip image: each timer tick advances one frame and
 * repaints, and paint copies that frame's slice of the strip scaled into the logo's bounds.
 */
#include "editor/ProductLogo2.h"

#include "BinaryData.h"

ProductLogo2::ProductLogo2()
    : strip (juce::ImageCache::getFromMemory (BinaryData::TL_LogoAnim_png, BinaryData::TL_LogoAnim_pngSize))
{
}

ProductLogo2::~ProductLogo2()
{
    stopTimer();
}

void ProductLogo2::paint (juce::Graphics& g)
{
    if (! strip.isValid())
        return;

    // The strip holds each frame at twice the logo's size in design units.
    const int frameHeight = strip.getHeight() / numFrames;
    g.drawImage (strip, 0, 0, getWidth(), getHeight(),
                 0, frame * frameHeight, 2 * getWidth(), 2 * getHeight(), false);
}

void ProductLogo2::timerCallback()
{
    ++frame;
    // After frame 24 the counter reaches 25, so the timer stops and frame 0 is shown.
    if (frame >= numFrames)
    {
        stopTimer();
        frame = 0;
    }
    repaint();
}
