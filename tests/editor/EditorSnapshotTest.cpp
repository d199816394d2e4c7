#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Runs a second of a tone through the processor, louder on the left, so the meters show. */
void playTone (TemplateEffectAudioProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (int b = 0; b < (int) rate / block; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const auto s = (float) std::sin (phase);
            phase += juce::MathConstants<double>::twoPi * 220.0 / rate;
            buffer.setSample (0, i, 0.5f * s);
            buffer.setSample (1, i, 0.12f * s);
        }
        processor.processBlock (buffer, midi);
    }
}

float meanBrightness (const juce::Image& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
    return (float) (sum / ((image.getWidth() / 2) * (image.getHeight() / 2)));
}

class EditorSnapshots : public ::testing::TestWithParam<int> {};
}

// Writes what a user sees, at scale 1 and 2, to the build folder's editor-snapshots/:
// the panel at rest, with the dice held down (and its caption shown), and switched off.
TEST_P (EditorSnapshots, WritesTheEditorAtRestPressedAndBypassed)
{
    const int scale = GetParam();
    TemplateEffectAudioProcessor processor;
    processor.setStateProperty ("scale_fac_id", (double) scale);
    playTone (processor);

    auto editor = EditorTest::openEditor (processor);
    auto& panel = editor->getMainComponent();
    ASSERT_EQ (editor->getWidth(), 325 * scale);

    const auto snapshot = [&] (const char* state)
    {
        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto file = EditorTest::snapshotFolder().getChildFile ("editor-scale" + juce::String (scale) + "-" + state + ".png");
        EXPECT_TRUE (EditorTest::writePng (image, file)) << file.getFullPathName();
        return image;
    };

    const auto normal = snapshot ("normal");
    EXPECT_GT (panel.getMeter (0).getLevel(), panel.getMeter (1).getLevel()) << "the louder left channel";
    EXPECT_EQ (normal.getWidth(), 325 * scale);
    EXPECT_EQ (normal.getHeight(), 325 * scale);

    panel.showDicePressed();
    panel.getCaption().setVisible (true);
    const auto pressed = snapshot ("dice-pressed");
    panel.rollDice();
    panel.getCaption().setVisible (false);

    processor.parameterManager.setParameterValue (processor.pluginPower.paramID, 0.0f);
    panel.refresh();
    const auto bypassed = snapshot ("bypassed");

    // The pressed dice changes the picture only inside the dice's square (and the caption
    // below it); the bypass screen darkens the whole panel.
    const auto dice = juce::Rectangle<int> (104, 104, 119, 119 + 40) * scale;
    int changedOutside = 0;
    for (int y = 0; y < normal.getHeight(); ++y)
        for (int x = 0; x < normal.getWidth(); ++x)
            if (! dice.contains (x, y) && normal.getPixelAt (x, y) != pressed.getPixelAt (x, y))
                ++changedOutside;
    EXPECT_EQ (changedOutside, 0);
    EXPECT_LT (meanBrightness (bypassed), 0.6f * meanBrightness (normal));
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorSnapshots, ::testing::Values (1, 2),
                          [] (const auto& info) { return "Scale" + std::to_string (info.param); });
