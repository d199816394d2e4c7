#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
juce::Image picture (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

float brightness (juce::Colour c)
{
    return c.getPerceivedBrightness();
}

/** The brightest pixel of an area given in design units (pictures are at 2 pixels a unit). */
float brightestIn (const juce::Image& image, juce::Rectangle<int> units)
{
    float most = 0.0f;
    const auto area = units * 2;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = juce::jmax (most, brightness (image.getPixelAt (x, y)));
    return most;
}

/** The picture as the editor shows it at scale 1: each 2 x 2 block of pixels averaged into one,
    which is what JUCE's renderer makes of a picture drawn at half its size. */
juce::Image atScaleOne (const juce::Image& image)
{
    juce::Image half (juce::Image::RGB, image.getWidth() / 2, image.getHeight() / 2, false);
    for (int y = 0; y < half.getHeight(); ++y)
        for (int x = 0; x < half.getWidth(); ++x)
        {
            int r = 0, g = 0, b = 0;
            for (auto [dx, dy] : { std::pair { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } })
            {
                const auto c = image.getPixelAt (2 * x + dx, 2 * y + dy);
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
            }
            half.setPixelAt (x, y, juce::Colour ((juce::uint8) ((r + 2) / 4), (juce::uint8) ((g + 2) / 4),
                                                 (juce::uint8) ((b + 2) / 4)));
        }
    return half;
}

/** WCAG 2 relative luminance of an sRGB colour, 0 (black) to 1 (white). */
double relativeLuminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

/** WCAG 2 contrast ratio of two relative luminances, 1 to 21. */
double contrastRatio (double a, double b)
{
    return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/** A caption as it reads at scale 1, measured from the pixels of its place on the panel. */
struct Lettering
{
    double contrast = 1.0;              // text against the surrounding background (WCAG ratio)
    int height = 0;                     // rows of lettering, in pixels at scale 1
    juce::Rectangle<int> ink;           // where the lettering lies, in pixels at scale 1
};

/** Measures the lettering in `place` (pixels of the scale-1 picture, which are design units).
    The place must hold the caption with some plain panel around it and nothing else.

    The background is the median luminance of the place (the lettering covers a minority of
    it). The ink is every pixel that lies at least half way from the background to the pixel
    that differs most from it, which is how far the eye reads a pixel as part of a letter; the
    text colour is the median luminance of the ink, so thin strokes that the scale-1 picture
    smears into grey count as grey, not as the colour they were drawn in. */
Lettering measureLettering (const juce::Image& scaleOne, juce::Rectangle<int> place)
{
    std::vector<double> all;
    for (int y = place.getY(); y < place.getBottom(); ++y)
        for (int x = place.getX(); x < place.getRight(); ++x)
            all.push_back (relativeLuminance (scaleOne.getPixelAt (x, y)));

    const double background = median (all);
    double extreme = background;
    for (auto l : all)
        if (std::abs (l - background) > std::abs (extreme - background))
            extreme = l;

    Lettering result;
    std::vector<double> ink;
    for (int y = place.getY(); y < place.getBottom(); ++y)
        for (int x = place.getX(); x < place.getRight(); ++x)
        {
            const double l = relativeLuminance (scaleOne.getPixelAt (x, y));
            if (extreme != background && (l - background) / (extreme - background) >= 0.5)
            {
                ink.push_back (l);
                result.ink = result.ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                  : result.ink.getUnion ({ x, y, 1, 1 });
            }
        }

    result.contrast = contrastRatio (median (ink), background);
    result.height = result.ink.getHeight();
    return result;
}
}

TEST (Resources, PicturesHaveTheSizesAndFormatsTheEditorDrawsThemAt)
{
    const struct { const char* name; const char* data; int size; int width; int height; bool alpha; } pictures[] = {
        { "default background", BinaryData::TL_Default_BG_png, BinaryData::TL_Default_BG_pngSize, 650, 650, false },
        { "pushed background", BinaryData::TL_Pushed_BG_png, BinaryData::TL_Pushed_BG_pngSize, 650, 650, false },
        { "bypass picture", BinaryData::TL_Bypased_01_png, BinaryData::TL_Bypased_01_pngSize, 650, 650, false },
        { "logo strip, 25 frames of 330 x 30", BinaryData::TL_LogoAnim_png, BinaryData::TL_LogoAnim_pngSize, 330, 750, true },
        { "thumb ring", BinaryData::TL_Mix_Handle_png, BinaryData::TL_Mix_Handle_pngSize, 20, 20, true },
    };

    for (const auto& p : pictures)
    {
        const auto image = picture (p.data, p.size);
        ASSERT_TRUE (image.isValid()) << p.name;
        EXPECT_EQ (image.getWidth(), p.width) << p.name;
        EXPECT_EQ (image.getHeight(), p.height) << p.name;
        EXPECT_EQ (image.hasAlphaChannel(), p.alpha) << p.name;
    }
}

TEST (Resources, FontsAreOpenTypeWithCffOutlinesAndTrueType)
{
    const struct { const char* name; const char* data; int size; const char* magic; const char* family; } fonts[] = {
        { "caption", BinaryData::JuraMedium_otf, BinaryData::JuraMedium_otfSize, "OTTO", "Jura" },
        { "version text", BinaryData::LatoRegular_ttf, BinaryData::LatoRegular_ttfSize, "\x00\x01\x00\x00", "Lato" },
    };

    for (const auto& f : fonts)
    {
        ASSERT_GT (f.size, 4) << f.name;
        EXPECT_EQ (std::memcmp (f.data, f.magic, 4), 0) << f.name;
        auto typeface = juce::Typeface::createSystemTypefaceFor (f.data, (size_t) f.size);
        ASSERT_NE (typeface, nullptr) << f.name;
        EXPECT_EQ (typeface->getName(), f.family) << f.name;
    }
}

TEST (Resources, PanelFeaturesLieUnderTheControls)
{
    const auto normal = picture (BinaryData::TL_Default_BG_png, BinaryData::TL_Default_BG_pngSize);
    const auto pushed = picture (BinaryData::TL_Pushed_BG_png, BinaryData::TL_Pushed_BG_pngSize);
    constexpr float dark = 0.12f;

    for (const auto* image : { &normal, &pushed })
    {
        // Slots behind the meters and the bar behind the slider's line are dark.
        EXPECT_LT (brightestIn (*image, { 12, 65, 6, 194 }), dark);
        EXPECT_LT (brightestIn (*image, { 307, 65, 6, 194 }), dark);
        EXPECT_LT (brightestIn (*image, { 80, 308, 165, 3 }), dark);
        // The logo's area is left plain and dark for the logotype.
        EXPECT_LT (brightestIn (*image, { 79, 42, 165, 15 }), dark);
        // The dice is light within the dice button's bounds.
        EXPECT_GT (brightestIn (*image, { 104, 104, 119, 119 }), 0.7f);
    }

    // The pressed panel differs from the other only around the dice.
    int changedOutsideDice = 0, changedOnDice = 0;
    for (int y = 0; y < 650; ++y)
        for (int x = 0; x < 650; ++x)
            if (normal.getPixelAt (x, y) != pushed.getPixelAt (x, y))
                ++(juce::Rectangle<int> (208, 208, 238, 238).contains (x, y) ? changedOnDice : changedOutsideDice);

    EXPECT_EQ (changedOutsideDice, 0);
    EXPECT_GT (changedOnDice, 1000);
}

// The panel's lettering must read at scale 1, the smallest size of the window, where one
// design unit is one pixel of the screen: the small captions around its edge and the names of
// the power switch and the slider.
//
// Contrast: at least 4.5:1, WCAG 2's minimum for text (success criterion 1.4.3).
//
// Height: at least 6 pixels of capital height. The lettering is all capitals, and capitals such
// as E, B and S need five rows at the very least (three bars and the two gaps between them); as
// letters seldom sit exactly on the pixel grid, one more row keeps the bars apart once they
// are smoothed. That is also about as large as the tightest place allows: "SPACE + ECHO" has
// only about 90 units of the top bar's corner beside the power badge, and the power badge,
// which holds POWER, is 14 units high.
//
// The bypass picture is not measured: it shows the panel blurred and dimmed behind the bypass
// notice on purpose.
TEST (Resources, PanelLetteringIsLegibleAtScaleOne)
{
    constexpr double minimumContrast = 4.5;
    constexpr int minimumHeight = 6;

    // Each caption's place, in design units (= pixels at scale 1): the caption with plain panel
    // around it, clear of the other features (the power badge from x 104 to 223 with its icon
    // and light at its ends, the meter slots down to y 261, the slider's bar from x 65 to 261
    // and from y 303).
    const struct { const char* text; juce::Rectangle<int> place; } captions[] = {
        { "SPACE + ECHO", { 3, 2, 98, 26 } },
        { "DICE PATCH", { 224, 2, 98, 26 } },
        { "L", { 2, 263, 26, 18 } },
        { "R", { 297, 263, 26, 18 } },
        { "DRY", { 4, 299, 58, 20 } },
        { "WET", { 264, 299, 57, 20 } },
        { "POWER", { 124, 10, 82, 11 } },
        { "MIX", { 100, 277, 126, 23 } },
    };

    const struct { const char* name; const char* data; int size; } backgrounds[] = {
        { "default background", BinaryData::TL_Default_BG_png, BinaryData::TL_Default_BG_pngSize },
        { "pushed background", BinaryData::TL_Pushed_BG_png, BinaryData::TL_Pushed_BG_pngSize },
    };

    for (const auto& b : backgrounds)
    {
        const auto scaleOne = atScaleOne (picture (b.data, b.size));
        ASSERT_EQ (scaleOne.getWidth(), 325);

        for (const auto& c : captions)
        {
            const auto lettering = measureLettering (scaleOne, c.place);
            const auto where = juce::String (b.name) + ", \"" + c.text + "\" (ink at "
                             + lettering.ink.toString() + ")";

            // The caption lies inside its place, not cut off by its edges.
            EXPECT_TRUE (c.place.reduced (1).contains (lettering.ink)) << where;
            EXPECT_GE (lettering.contrast, minimumContrast) << where;
            EXPECT_GE (lettering.height, minimumHeight) << where;
        }
    }
}
