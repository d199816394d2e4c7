/*
 * Draws the mix slider by hand: geometryFor turns the slider's value and size into the line's ends
 * and the thumb's centre, and both paint and getThumbCentreX use it, so the reported thumb
 * position matches the drawn one. A value-tree attachment created in the constructor ties the
 * slider to its parameter and is released in the destructor, and the component carries the
 * parameter identifier for the host lookup.
 */
#include "editor/SmoothSlider.h"

#include "processor/StateProperties.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
    constexpr float inset = 5.0f;           // the drawing area lies this far inside the bounds
    constexpr float lineGapToThumb = 6.0f;  // the line stops this far short of the thumb centre
    const juce::Colour glow { 0xffe092f3u };

    struct Geometry
    {
        float startX, thumbX, endX, centreY, top, height;
    };

    Geometry geometryFor (const juce::Slider& s)
    {
        // A zero-width range gives a non-finite proportion, which the thumb position below treats
        // as 0.
        const auto proportion = (float) ((s.getValue() - s.getMinimum()) / (s.getMaximum() - s.getMinimum()));
        // Width and height inside the inset, floored at 0 when the bounds are smaller than twice
        // the inset.
        const float w = juce::jmax ((float) s.getWidth() - 2.0f * inset, 0.0f);
        const float h = juce::jmax ((float) s.getHeight() - 2.0f * inset, 0.0f);

        Geometry g;
        g.top = inset;
        g.height = h;
        g.startX = inset + h / 2.0f;
        // The thumb travels over w - h from startX, so the ring stays inside the area at both
        // ends; a 200 x 20 slider gives w = 190, h = 10, startX = 10, and at proportion 0.5 thumbX
        // = 180 × 0.5 + 10 = 100.
        g.thumbX = (w - h) * (std::isfinite (proportion) ? proportion : 0.0f) + g.startX;
        // The jmin keeps endX from falling before startX when the thumb is within 6 units of the
        // start; in the example above endX = 94.
        g.endX = g.thumbX - juce::jmin (g.thumbX - g.startX, lineGapToThumb);
        g.centreY = inset + h / 2.0f;
        return g;
    }
}

SmoothSlider::SmoothSlider (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterID, *this);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    handleImage = juce::ImageCache::getFromMemory (BinaryData::TL_Mix_Handle_png, BinaryData::TL_Mix_Handle_pngSize);
    getProperties().set (compParamIdProperty, parameterID);
}

SmoothSlider::~SmoothSlider()
{
    attachment.reset();
}

float SmoothSlider::getThumbCentreX() const
{
    return geometryFor (*this).thumbX;
}

void SmoothSlider::paint (juce::Graphics& g)
{
    const auto geo = geometryFor (*this);
    const float radius = geo.height / 2.0f;
    // Reduces to centreY + 0.25, putting the lines a quarter unit below the area's centre.
    const float base = ((geo.centreY - radius) + 0.25f) + radius;

    struct Line { juce::uint32 argb; double offset; float thickness; };
    // A bright centre line with two fainter pairs at ±1.5 and ±2.5 units around the base forms the
    // glow.
    constexpr Line lines[] = {
        { 0xffe092f3u,  0.0, 1.5f },
        { 0x66e092f3u, -1.5, 1.0f },
        { 0x66e092f3u,  1.5, 1.0f },
        { 0x33e092f3u, -2.5, 1.0f },
        { 0x33e092f3u,  2.5, 1.0f },
    };

    for (const auto& line : lines)
    {
        const auto y = (float) ((double) base + line.offset);
        g.setColour (juce::Colour (line.argb));
        g.drawLine (geo.startX, y, geo.endX, y, line.thickness);
    }

    g.setColour (glow);

    if (handleImage.isValid())
    {
        // The ring is drawn at half its pixel size in a square as high as the line's area.
        const juce::Rectangle<float> thumb (geo.thumbX - radius, geo.top, geo.height, geo.height);
        // Scales the handle picture uniformly to fit the thumb square and centres it on thumbX.
        const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                             .getTransformToFit (handleImage.getBounds().toFloat(), thumb);
        g.drawImageTransformed (handleImage, fit, false);
    }
}
