/*
 * Tests the mix slider against the mix parameter. Each parameterised case sets the parameter to a
 * percentage p. It then checks that the thumb centre sits at 10 + 180 × p/100 units and that a
 * press there maps back to p. It also reads the thumb ring and the line from a snapshot at 2
 * pixels a unit. The last test opens the whole editor in a window, clicks at 90 % of travel, then
 * double-clicks to return the value to 40.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr float pixelsPerUnit = 2.0f;

/** Runs of opaque pixels along one row of an image, as [first, last] pixel columns. */
std::vector<std::pair<int, int>> opaqueRuns (const juce::Image& image, int row)
{
    std::vector<std::pair<int, int>> runs;
    // Pixels with alpha of 128 or more count as opaque, and each column next to the last run
    // extends it. For example, opaque columns 3, 4, 5 and 9 give the runs [3, 5] and [9, 9].
    for (int x = 0; x < image.getWidth(); ++x)
    {
        if (image.getPixelAt (x, row).getAlpha() < 128)
            continue;
        if (! runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back ({ x, x });
    }
    return runs;
}

float mixValue (TemplateEffectAudioProcessor& processor)
{
    return processor.parameterManager.getRawValue (processor.spaceEchoMix.paramID);
}

struct ThumbCase
{
    double percent;
    // For example, 40 % gives 10 + 180 × 0.4 = 82.
    float thumbCentre;   // 10 + 180 p, in the slider's units
    // At 2 % the thumb is at 13.6, so 13.6 − 6 = 7.6 falls before 10; the case stores 10, which
    // the test reads as no line.
    float lineEnd;       // the line stops 6 short of the thumb, never before its start at 10
};

void PrintTo (const ThumbCase& c, std::ostream* os) { *os << c.percent << " %"; }

class MixSliderThumb : public ::testing::TestWithParam<ThumbCase> {};
}

TEST_P (MixSliderThumb, ThumbAndLineSitWhereTheValuePutsThem)
{
    const auto c = GetParam();
    TemplateEffectAudioProcessor processor;
    SmoothSlider slider (*processor.parameterManager.getValueTreeState(), processor.spaceEchoMix.paramID);
    slider.setBounds (0, 0, 200, 20);

    processor.parameterManager.setParameterValue (processor.spaceEchoMix.paramID, (float) c.percent);
    ASSERT_DOUBLE_EQ (slider.getValue(), c.percent) << "the slider follows the parameter";

    EXPECT_NEAR (slider.getThumbCentreX(), c.thumbCentre, 1.0e-4);
    EXPECT_NEAR (slider.getPositionOfValue (c.percent), c.thumbCentre, 1.0e-4)
        << "a press where the thumb is drawn picks the same value";

    // Read both back from the pixels, at scale 2, along the row through the thumb's centre.
    const auto image = slider.createComponentSnapshot (slider.getLocalBounds(), true, pixelsPerUnit);
    // Row 20 in pixels is y 10 in units, the middle of the slider's 20-unit height.
    const auto runs = opaqueRuns (image, (int) (10.0f * pixelsPerUnit));
    const bool hasLine = c.lineEnd > 10.0f;
    // The line lies left of the thumb, so its run comes first and the ring's run is always last.
    ASSERT_EQ (runs.size(), hasLine ? 2u : 1u);

    const auto& ring = runs.back();
    // Runs are inclusive of both ends, so adding 1 makes the midpoint the ring's true centre. For
    // example, [160, 167] gives 164 = 82 × 2.
    EXPECT_NEAR ((float) (ring.first + ring.second + 1) / 2.0f, c.thumbCentre * pixelsPerUnit, 1.0f);

    if (hasLine)
    {
        EXPECT_NEAR ((float) runs.front().first, 10.0f * pixelsPerUnit, 1.0f);
        EXPECT_NEAR ((float) runs.front().second + 1.0f, c.lineEnd * pixelsPerUnit, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Values, MixSliderThumb,
                          ::testing::Values (ThumbCase { 0.0, 10.0f, 10.0f },
                                             ThumbCase { 2.0, 13.6f, 10.0f },
                                             ThumbCase { 40.0, 82.0f, 76.0f },
                                             ThumbCase { 100.0, 190.0f, 184.0f }),
                          [] (const auto& info) { return "Percent" + std::to_string ((int) info.param.percent); });

TEST (MixSlider, DoubleClickReturnsTheParameterTo40)
{
    TemplateEffectAudioProcessor processor;
    auto editor = EditorTest::openEditor (processor);
    auto& slider = editor->getMainComponent().getMixSlider();
    EditorTest::ScreenWindow window (*editor);

    EXPECT_EQ (slider.getProperties()[compParamIdProperty].toString(), "spaceEchoMix");
    EXPECT_FALSE (slider.isTextBoxEditable());

    // A click at 90 % of the travel (63 + 10 + 162 units) moves the value there.
    const juce::Point<float> at90 { 235.0f, 309.0f };
    window.click (at90);
    EXPECT_FLOAT_EQ (mixValue (processor), 90.0f);

    // The double-click lands on the same spot as the click that set 90, so only a reset explains
    // the value 40.
    window.doubleClick (at90);
    EXPECT_FLOAT_EQ (mixValue (processor), 40.0f);
    EXPECT_DOUBLE_EQ (slider.getValue(), 40.0);
}
