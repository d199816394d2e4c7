// Draws the editor's five pictures into resources/ (or the folder given):
//
//   TL_Default_BG.png   650 x 650 RGB   the panel with the dice at rest
//   TL_Pushed_BG.png    650 x 650 RGB   the same panel with the dice pressed in and lit
//   TL_Bypased_01.png   650 x 650 RGB   the panel darkened, with the bypass notice
//   TL_LogoAnim.png     330 x 750 RGBA  the logotype, 25 frames of 330 x 30 stacked from the top
//   TL_Mix_Handle.png    20 x 20  RGBA  the slider's thumb ring
//
// Everything is drawn in the editor's design units (a 325 x 325 square) at twice their size, so
// the features the controls sit on are placed with the same numbers the editor uses. Change
// the palette or the drawing below and run the tool again to restyle the panel:
//
//   out/tools/artwork/tarvolin-artwork [OUTPUT_FOLDER]
//
// The two fonts are read from the resources folder of the source tree.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
using juce::Colour;
using juce::Rectangle;

//==============================================================================
// Palette.
const Colour panelTop { 0xff1d1f25 };
const Colour panelBottom { 0xff111216 };
const Colour panelGlow { 0xff2a2e38 };
const Colour topBar { 0xff0b0c0f };
const Colour rim { 0xff2c2f38 };
const Colour rimLight { 0xff3d414c };
const Colour slot { 0xff060709 };
const Colour textDim { 0xff5f6370 };
const Colour textMid { 0xff9b9fab };
const Colour textLight { 0xffebe9f2 };
const Colour textCaption { 0xffa9acb8 };  // the small captions
const Colour labelColour { 0xffd4d1dc };  // the names of the controls: POWER, MIX
const Colour accent { 0xffe092f3 };       // the slider's glow
const Colour accentDeep { 0xffa552c7 };
const Colour diceFaceTop { 0xfff4f2ee };
const Colour diceFaceLeft { 0xffd9d6cf };
const Colour diceFaceRight { 0xffbdb9b1 };
const Colour diceEdge { 0xff8e8a83 };
const Colour pip { 0xff1c1d22 };

//==============================================================================
// Where the controls sit, in design units (the editor places them with the same numbers).
const Rectangle<float> logoArea { 79, 42, 165, 15 };
const Rectangle<float> diceArea { 104, 104, 119, 119 };
const Rectangle<float> meterLeft { 12, 65, 6, 194 };
const Rectangle<float> meterRight { 307, 65, 6, 194 };
const Rectangle<float> sliderArea { 63, 299, 200, 20 };
const Rectangle<float> powerBadge { 104, 8, 119, 14 };
constexpr float topBarHeight = 30.0f;
constexpr float design = 325.0f;
constexpr float pixelsPerUnit = 2.0f;
constexpr int logoFrames = 25;

// The panel's lettering must read at scale 1, where a design unit is one pixel. The small
// captions (SPACE + ECHO, DICE PATCH, L, R, DRY, WET) and POWER have capitals 6 units tall, as
// tall as "SPACE + ECHO" can be in the top bar's corner beside the power badge; MIX, the name
// of the slider, 7. Their baselines lie on whole units, and the outlines are drawn a little
// bolder (Jura's stems are thinner than a pixel at this size), so that they stay crisp and
// bright at scale 1 instead of smearing into grey.
constexpr float captionCapHeight = 6.0f;
constexpr float captionTracking = 0.12f;
constexpr float captionWeight = 0.3f;
constexpr float mixCapHeight = 7.0f;

struct Fonts
{
    juce::Font display;   // Jura Medium
    juce::Font text;      // Lato Regular
};

juce::Font loadFont (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
    {
        std::cerr << "cannot read " << file.getFullPathName() << "\n";
        return {};
    }
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()));
}

/** Text drawn as outlines, so it can be filled, stroked and clipped like any shape. */
juce::Path textPath (const juce::String& text, const juce::Font& font, Rectangle<float> area,
                     juce::Justification justification = juce::Justification::centred)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);

    // Centre on the letters' own outline rather than the font's line box.
    const auto bounds = path.getBounds();
    auto placed = bounds.withPosition (area.getX(), area.getY());
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        placed.setX (area.getCentreX() - bounds.getWidth() / 2.0f);
    else if (justification.testFlags (juce::Justification::right))
        placed.setX (area.getRight() - bounds.getWidth());
    placed.setY (area.getCentreY() - bounds.getHeight() / 2.0f);

    path.applyTransform (juce::AffineTransform::translation (placed.getX() - bounds.getX(),
                                                             placed.getY() - bounds.getY()));
    return path;
}

void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font, Rectangle<float> area,
               Colour colour, juce::Justification justification = juce::Justification::centred)
{
    g.setColour (colour);
    g.fillPath (textPath (text, font, area, justification));
}

/** The font with its capitals `capHeight` units tall. */
juce::Font withCapHeight (const juce::Font& font, float capHeight)
{
    constexpr float probe = 100.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font.withHeight (probe), "H", 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return font.withHeight (probe * capHeight / path.getBounds().getHeight());
}

/** A line of capitals with its baseline at `baseline` and, by the justification, its left
    edge, centre or right edge at x. Give a whole number of units for the baseline and the
    font a whole number of units of capital height: at scale 1, where a unit is a pixel, the
    letters' flat tops and feet then fall on whole pixel rows instead of smearing over two.
    `weight` strokes the outlines that much thicker, so that thin stems still fill a pixel. */
void drawCaption (juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float baseline,
                  Colour colour, juce::Justification justification, float weight = 0.0f)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);

    const auto bounds = path.getBounds();
    float left = x;
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        left = x - bounds.getWidth() / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        left = x - bounds.getWidth();

    path.applyTransform (juce::AffineTransform::translation (left - bounds.getX(), baseline));
    g.setColour (colour);
    g.fillPath (path);
    if (weight > 0.0f)
        g.strokePath (path, juce::PathStrokeType (weight, juce::PathStrokeType::mitered));
}

/** The power symbol: an open ring with a bar through its gap. */
juce::Path powerSymbol (juce::Point<float> centre, float radius)
{
    juce::Path p;
    const float gap = 0.7f;
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, gap, juce::MathConstants<float>::twoPi - gap, true);
    p.startNewSubPath (centre.x, centre.y - radius * 1.15f);
    p.lineTo (centre.x, centre.y - radius * 0.25f);
    return p;
}

void strokeWithGlow (juce::Graphics& g, const juce::Path& path, float thickness, Colour colour, float glow)
{
    for (int i = 3; i >= 1; --i)
    {
        g.setColour (colour.withAlpha (0.08f * glow));
        g.strokePath (path, juce::PathStrokeType (thickness + (float) i * 1.2f, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** A recessed slot: dark fill, a shadow along its top edge, a light lip along its bottom. */
void drawRecess (juce::Graphics& g, Rectangle<float> r, float corner)
{
    g.setColour (slot);
    g.fillRoundedRectangle (r, corner);

    g.saveState();
    juce::Path clip;
    clip.addRoundedRectangle (r, corner);
    g.reduceClipRegion (clip);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.6f), r.getX(), r.getY(),
                                             juce::Colours::transparentBlack, r.getX(), r.getY() + 3.0f, false));
    g.fillRect (r);
    g.restoreState();

    g.setColour (rim);
    g.drawRoundedRectangle (r, corner, 0.6f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawLine (r.getX() + corner, r.getBottom() + 0.6f, r.getRight() - corner, r.getBottom() + 0.6f, 0.5f);
}

//==============================================================================
// The dice: a cube seen from above one corner, three faces showing 5, 6 and 3.

/** Maps the unit square onto one face of the cube. */
juce::AffineTransform faceTransform (juce::Point<float> origin, juce::Point<float> u, juce::Point<float> v)
{
    return juce::AffineTransform (u.x, v.x, origin.x, u.y, v.y, origin.y);
}

const std::vector<juce::Point<float>>& pipLayout (int count)
{
    static const std::vector<juce::Point<float>> layouts[] = {
        {},
        { { 0.5f, 0.5f } },
        { { 0.27f, 0.27f }, { 0.73f, 0.73f } },
        { { 0.26f, 0.26f }, { 0.5f, 0.5f }, { 0.74f, 0.74f } },
        { { 0.27f, 0.27f }, { 0.73f, 0.27f }, { 0.27f, 0.73f }, { 0.73f, 0.73f } },
        { { 0.26f, 0.26f }, { 0.74f, 0.26f }, { 0.5f, 0.5f }, { 0.26f, 0.74f }, { 0.74f, 0.74f } },
        { { 0.27f, 0.24f }, { 0.73f, 0.24f }, { 0.27f, 0.5f }, { 0.73f, 0.5f }, { 0.27f, 0.76f }, { 0.73f, 0.76f } },
    };
    return layouts[juce::jlimit (0, 6, count)];
}

void drawFace (juce::Graphics& g, const juce::AffineTransform& face, Colour fill, int pips, Colour pipColour,
               float pipGlow)
{
    juce::Path body;
    body.addRoundedRectangle (0.04f, 0.04f, 0.92f, 0.92f, 0.16f);
    body.applyTransform (face);

    const auto bounds = body.getBounds();
    g.setGradientFill (juce::ColourGradient (fill.brighter (0.06f), bounds.getX(), bounds.getY(),
                                             fill.darker (0.08f), bounds.getRight(), bounds.getBottom(), false));
    g.fillPath (body);

    for (auto centre : pipLayout (pips))
    {
        const float radius = 0.095f;
        if (pipGlow > 0.0f)
        {
            for (int i = 3; i >= 1; --i)
            {
                juce::Path halo;
                const float r = radius + 0.035f * (float) i;
                halo.addEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
                halo.applyTransform (face);
                g.setColour (pipColour.withAlpha (0.16f * pipGlow));
                g.fillPath (halo);
            }
        }

        juce::Path dot;
        dot.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
        dot.applyTransform (face);
        g.setColour (pipColour);
        g.fillPath (dot);

        // A soft shine on the lower lip of each pip, as if drilled into the face.
        juce::Path lip;
        lip.addCentredArc (centre.x, centre.y, radius * 0.8f, radius * 0.8f, 0.0f, 2.0f, 4.3f, true);
        lip.applyTransform (face);
        g.setColour (juce::Colours::white.withAlpha (pipGlow > 0.0f ? 0.5f : 0.22f));
        g.strokePath (lip, juce::PathStrokeType (0.5f));
    }
}

void drawDice (juce::Graphics& g, juce::Point<float> centre, float edge, bool lit)
{
    const float c = std::cos (juce::MathConstants<float>::pi / 6.0f) * edge;
    const float half = edge / 2.0f;

    const juce::Point<float> top { centre.x, centre.y - edge };
    const juce::Point<float> left { centre.x - c, centre.y - half };
    const juce::Point<float> right { centre.x + c, centre.y - half };
    const juce::Point<float> middle = centre;
    const juce::Point<float> down { 0.0f, edge };

    // Shadow on the key beneath the cube.
    for (int i = 0; i < 6; ++i)
    {
        const float grow = (float) i * 2.5f;
        g.setColour (juce::Colours::black.withAlpha (0.10f));
        g.fillEllipse (centre.x - c - 4.0f - grow, centre.y + edge * 0.55f - grow * 0.4f,
                       2.0f * (c + 4.0f + grow), edge * 0.55f + grow * 0.8f);
    }

    // The cube's silhouette in the edge colour: the gaps between the faces read as its
    // rounded edges.
    juce::Path outline;
    outline.startNewSubPath (top);
    outline.lineTo (right);
    outline.lineTo (right + down);
    outline.lineTo (middle + down);
    outline.lineTo (left + down);
    outline.lineTo (left);
    outline.closeSubPath();
    const auto rounded = outline.createPathWithRoundedCorners (edge * 0.14f);

    if (lit)
    {
        for (int i = 6; i >= 1; --i)
        {
            g.setColour (accent.withAlpha (0.055f));
            g.strokePath (rounded, juce::PathStrokeType ((float) i * 2.6f, juce::PathStrokeType::curved));
        }
    }

    g.setColour (diceEdge);
    g.fillPath (rounded);

    const auto tint = [lit] (Colour face) { return lit ? face.interpolatedWith (accent, 0.10f) : face; };
    const auto pipColour = lit ? accentDeep : pip;
    const float glow = lit ? 1.0f : 0.0f;

    drawFace (g, faceTransform (left, top - left, middle - left), tint (diceFaceTop), 5, pipColour, glow);
    drawFace (g, faceTransform (left, middle - left, down), tint (diceFaceLeft), 6, pipColour, glow);
    drawFace (g, faceTransform (middle, right - middle, down), tint (diceFaceRight), 3, pipColour, glow);

    if (lit)
    {
        g.setColour (accent.withAlpha (0.7f));
        g.strokePath (rounded, juce::PathStrokeType (0.8f));
    }
}

//==============================================================================
// The panel.

void drawPanel (juce::Graphics& g, const Fonts& fonts, bool dicePressed)
{
    // Body: a dark vertical gradient, a soft light behind the dice, faint brushed lines.
    g.setGradientFill (juce::ColourGradient (panelTop, 0, 0, panelBottom, 0, design, false));
    g.fillRect (0.0f, 0.0f, design, design);

    g.setGradientFill (juce::ColourGradient (panelGlow.withAlpha (0.85f), diceArea.getCentreX(), diceArea.getCentreY(),
                                             panelGlow.withAlpha (0.0f), diceArea.getCentreX(), diceArea.getCentreY() + 150.0f,
                                             true));
    g.fillRect (0.0f, 0.0f, design, design);

    juce::Random grain (20240917);
    for (float y = topBarHeight + 1.0f; y < design; y += 0.5f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.006f + 0.010f * grain.nextFloat()));
        g.fillRect (0.0f, y, design, 0.5f);
    }

    // Top bar with the power badge in its centre.
    g.setColour (topBar);
    g.fillRect (0.0f, 0.0f, design, topBarHeight);
    g.setColour (rim);
    g.fillRect (0.0f, topBarHeight, design, 0.6f);
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.fillRect (0.0f, topBarHeight + 0.6f, design, 0.5f);

    const float badgeCorner = powerBadge.getHeight() / 2.0f;
    g.setGradientFill (juce::ColourGradient (Colour (0xff262932), 0, powerBadge.getY(),
                                             Colour (0xff1a1c22), 0, powerBadge.getBottom(), false));
    g.fillRoundedRectangle (powerBadge, badgeCorner);
    g.setColour (rimLight);
    g.drawRoundedRectangle (powerBadge.reduced (0.3f), badgeCorner, 0.6f);

    const juce::Point<float> iconCentre { powerBadge.getX() + 13.0f, powerBadge.getCentreY() + 0.4f };
    strokeWithGlow (g, powerSymbol (iconCentre, 3.6f), 1.1f, accent, 1.0f);
    const auto powerLabel = powerBadge.withTrimmedLeft (22.0f).withTrimmedRight (18.0f);
    drawCaption (g, "POWER", withCapHeight (fonts.display, captionCapHeight).withExtraKerningFactor (0.3f),
                 powerLabel.getCentreX(), powerBadge.getCentreY() + captionCapHeight / 2.0f, labelColour, juce::Justification::horizontallyCentred,
                 captionWeight);

    const juce::Point<float> led { powerBadge.getRight() - 10.0f, powerBadge.getCentreY() };
    for (int i = 3; i >= 1; --i)
    {
        const float r = 1.4f + (float) i * 0.9f;
        g.setColour (accent.withAlpha (0.12f));
        g.fillEllipse (led.x - r, led.y - r, 2.0f * r, 2.0f * r);
    }
    g.setColour (accent.brighter (0.3f));
    g.fillEllipse (led.x - 1.5f, led.y - 1.5f, 3.0f, 3.0f);

    // The logo's area stays plain: the logotype is drawn over it.

    // Meter slots at both edges (their channel letters come with the captions, below).
    for (auto meter : { meterLeft, meterRight })
        drawRecess (g, meter.expanded (2.0f, 2.0f), 2.5f);

    // The dice key: a rounded well with the dice sitting in it.
    const auto well = diceArea.reduced (3.0f);
    const float wellCorner = 20.0f;
    g.setGradientFill (juce::ColourGradient (Colour (0xff0d0e12), 0, well.getY(), Colour (0xff16181d), 0, well.getBottom(), false));
    g.fillRoundedRectangle (well, wellCorner);
    g.setColour (dicePressed ? accent.withAlpha (0.85f) : rim);
    g.drawRoundedRectangle (well, wellCorner, dicePressed ? 1.0f : 0.7f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRoundedRectangle (well.expanded (1.0f), wellCorner + 1.0f, 0.5f);

    if (dicePressed)
    {
        for (int i = 5; i >= 1; --i)
        {
            g.setColour (accent.withAlpha (0.05f));
            g.drawRoundedRectangle (well.reduced ((float) i * 1.6f), wellCorner - (float) i * 1.6f, 3.0f);
        }
    }

    const float edge = dicePressed ? 43.0f : 45.0f;
    const juce::Point<float> diceCentre { diceArea.getCentreX(), diceArea.getCentreY() + (dicePressed ? 3.0f : 0.5f) };
    drawDice (g, diceCentre, edge, dicePressed);

    // The mix slider's bar (its name above and its ends come with the captions, below).
    const float lineY = sliderArea.getY() + 10.25f;

    const auto bar = Rectangle<float> (sliderArea.getX() + 2.0f, lineY - 6.25f, sliderArea.getWidth() - 4.0f, 12.5f);
    drawRecess (g, bar, 6.25f);

    // Ticks under the bar every 10 % of the slider's travel (10 to 190 units inside it).
    for (int i = 0; i <= 10; ++i)
    {
        const float x = sliderArea.getX() + 10.0f + 18.0f * (float) i;
        g.setColour (i % 5 == 0 ? textMid.withAlpha (0.6f) : textDim.withAlpha (0.6f));
        g.fillRect (x - 0.25f, bar.getBottom() + 1.5f, 0.5f, i % 5 == 0 ? 2.5f : 1.5f);
    }

    // A darker rim around the whole window.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, design / 2.0f, design / 2.0f,
                                             juce::Colours::black.withAlpha (0.35f), 0.0f, 0.0f, true));
    g.fillRect (0.0f, topBarHeight, design, design - topBarHeight);

    // The small captions, over that rim so that it does not dim them: the product and the
    // patch in the top bar's corners, the channel letters under the meters, the slider's ends.
    const auto caption = withCapHeight (fonts.display, captionCapHeight).withExtraKerningFactor (captionTracking);
    const auto captionAt = [&] (const char* text, float x, float baseline, juce::Justification justification)
    {
        drawCaption (g, text, caption, x, baseline, textCaption, justification, captionWeight);
    };
    const float topBaseline = powerBadge.getCentreY() + captionCapHeight / 2.0f;       // level with POWER
    captionAt ("SPACE + ECHO", 12.0f, topBaseline, juce::Justification::left);
    captionAt ("DICE PATCH", design - 12.0f, topBaseline, juce::Justification::right);
    captionAt ("L", meterLeft.getCentreX(), meterLeft.getBottom() + 12.0f, juce::Justification::horizontallyCentred);
    captionAt ("R", meterRight.getCentreX(), meterRight.getBottom() + 12.0f, juce::Justification::horizontallyCentred);
    const float sliderBaseline = std::round (lineY + captionCapHeight / 2.0f);       // centred on the bar
    captionAt ("DRY", sliderArea.getX() - 5.0f, sliderBaseline, juce::Justification::right);
    captionAt ("WET", sliderArea.getRight() + 5.0f, sliderBaseline, juce::Justification::left);

    // The slider's name, larger and lighter than the captions around it.
    drawCaption (g, "MIX", withCapHeight (fonts.display, mixCapHeight).withExtraKerningFactor (0.35f), sliderArea.getCentreX(),
                 sliderArea.getY() - 8.0f, labelColour, juce::Justification::horizontallyCentred, captionWeight);

    g.setColour (rim);
    g.drawRect (0.0f, 0.0f, design, design, 0.6f);
}

juce::Image panelPicture (const Fonts& fonts, bool dicePressed)
{
    juce::Image image (juce::Image::RGB, (int) (design * pixelsPerUnit), (int) (design * pixelsPerUnit), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (pixelsPerUnit));
    drawPanel (g, fonts, dicePressed);
    return image;
}

//==============================================================================
// The logotype strip.

void drawLogoFrame (juce::Graphics& g, const Fonts& fonts, int frame)
{
    const Rectangle<float> area { 0, 0, logoArea.getWidth(), logoArea.getHeight() };
    const auto letters = textPath ("TARVOLIN", fonts.display.withHeight (14.5f).withExtraKerningFactor (0.42f), area);

    g.setGradientFill (juce::ColourGradient (textLight, 0, 1.5f, Colour (0xffbdb8cc), 0, 13.5f, false));
    g.fillPath (letters);
    g.strokePath (letters, juce::PathStrokeType (0.5f));

    if (frame == 0)
        return;

    // Frames 1 to 24: a band of light sweeps across the letters from left to right.
    const float t = (float) (frame - 1) / (float) (logoFrames - 2);
    const float x = -20.0f + t * (area.getWidth() + 40.0f);
    const float fade = juce::jmax (0.0f, std::sin (t * juce::MathConstants<float>::pi));   // no jump at either end

    juce::ColourGradient band (accent.withAlpha (0.0f), x - 26.0f, 0, accent.withAlpha (0.0f), x + 26.0f, 0, false);
    band.addColour (0.5, accent.withAlpha (0.95f * fade + 0.05f));
    band.addColour (0.42, accent.withAlpha (0.55f * fade));
    band.addColour (0.58, accent.withAlpha (0.55f * fade));

    g.saveState();
    g.reduceClipRegion (Rectangle<int> ((int) (x - 28.0f), 0, 56, (int) area.getHeight()));
    g.setGradientFill (band);
    g.strokePath (letters, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillPath (letters);
    g.restoreState();

    juce::ColourGradient core (juce::Colours::white.withAlpha (0.0f), x - 8.0f, 0, juce::Colours::white.withAlpha (0.0f), x + 8.0f, 0, false);
    core.addColour (0.5, juce::Colours::white.withAlpha (0.9f * fade));
    g.setGradientFill (core);
    g.fillPath (letters);
}

juce::Image logoStrip (const Fonts& fonts)
{
    const int frameWidth = (int) (logoArea.getWidth() * pixelsPerUnit);
    const int frameHeight = (int) (logoArea.getHeight() * pixelsPerUnit);
    juce::Image image (juce::Image::ARGB, frameWidth, frameHeight * logoFrames, true);
    juce::Graphics g (image);

    for (int frame = 0; frame < logoFrames; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, frame * frameHeight, frameWidth, frameHeight);
        g.addTransform (juce::AffineTransform::scale (pixelsPerUnit).translated (0.0f, (float) (frame * frameHeight)));
        drawLogoFrame (g, fonts, frame);
    }
    return image;
}

//==============================================================================
// The thumb ring (drawn in pixels; the slider shows it at half size).

juce::Image handleRing()
{
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);
    const float c = 10.0f;

    g.setColour (accent.withAlpha (0.18f));
    g.drawEllipse (c - 8.0f, c - 8.0f, 16.0f, 16.0f, 3.0f);
    g.setColour (Colour (0xff15161b));
    g.fillEllipse (c - 5.2f, c - 5.2f, 10.4f, 10.4f);
    g.setColour (accent);
    g.drawEllipse (c - 6.2f, c - 6.2f, 12.4f, 12.4f, 2.6f);

    juce::Path shine;
    shine.addCentredArc (c, c, 6.2f, 6.2f, 0.0f, -1.2f, 0.6f, true);
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.strokePath (shine, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

//==============================================================================
// The bypass picture: the panel blurred and darkened, with the notice in the middle.

juce::Image bypassPicture (const Fonts& fonts, const juce::Image& panel, const juce::Image& strip)
{
    juce::Image image = panel.createCopy();
    {
        juce::Graphics g (image);
        const int frameHeight = strip.getHeight() / logoFrames;
        g.drawImage (strip, (int) (logoArea.getX() * pixelsPerUnit), (int) (logoArea.getY() * pixelsPerUnit),
                     strip.getWidth(), frameHeight, 0, 0, strip.getWidth(), frameHeight);
    }

    juce::ImageConvolutionKernel blur (13);
    blur.createGaussianBlur (5.0f);
    blur.applyToImage (image, image.createCopy(), image.getBounds());

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (pixelsPerUnit));
    g.setColour (juce::Colours::black.withAlpha (0.74f));
    g.fillRect (0.0f, 0.0f, design, design);

    const juce::Point<float> centre { design / 2.0f, 120.0f };
    strokeWithGlow (g, powerSymbol (centre, 13.0f), 2.4f, textMid, 0.6f);

    drawText (g, "BYPASSED", fonts.display.withHeight (22.0f).withExtraKerningFactor (0.3f),
              { 0, 147, design, 24 }, textLight);
    drawText (g, "The effect is off. Click anywhere to continue.", fonts.text.withHeight (9.5f),
              { 0, 180, design, 12 }, textMid);

    g.setColour (rim);
    g.fillRect (design / 2.0f - 30.0f, 200.0f, 60.0f, 0.5f);
    return image;
}

//==============================================================================

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    const bool ok = stream.openedOk() && png.writeImageToStream (image, stream);
    std::cout << (ok ? "wrote " : "FAILED to write ") << file.getFullPathName() << " ("
              << image.getWidth() << " x " << image.getHeight() << (image.hasAlphaChannel() ? ", RGBA)" : ", RGB)")
              << "\n";
    return ok;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File resources (TARVOLIN_RESOURCES_DIR);
    const juce::File output = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) : resources;

    if (! output.createDirectory())
    {
        std::cerr << "cannot create " << output.getFullPathName() << "\n";
        return 1;
    }

    const Fonts fonts { loadFont (resources.getChildFile ("Jura-Medium.otf")),
                        loadFont (resources.getChildFile ("Lato-Regular.ttf")) };

    const auto panel = panelPicture (fonts, false);
    const auto strip = logoStrip (fonts);

    bool ok = writePng (panel, output.getChildFile ("TL_Default_BG.png"));
    ok = writePng (panelPicture (fonts, true), output.getChildFile ("TL_Pushed_BG.png")) && ok;
    ok = writePng (bypassPicture (fonts, panel, strip), output.getChildFile ("TL_Bypased_01.png")) && ok;
    ok = writePng (strip, output.getChildFile ("TL_LogoAnim.png")) && ok;
    ok = writePng (handleRing(), output.getChildFile ("TL_Mix_Handle.png")) && ok;
    return ok ? 0 : 1;
}
