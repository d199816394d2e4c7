#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
void setPower (TemplateEffectAudioProcessor& processor, float value)
{
    processor.parameterManager.setParameterValue (processor.pluginPower.paramID, value);
}

float power (TemplateEffectAudioProcessor& processor)
{
    return processor.parameterManager.getRawValue (processor.pluginPower.paramID);
}
}

TEST (BypassScreen, FollowsThePowerParameterWithinARefresh)
{
    TemplateEffectAudioProcessor processor;
    auto editor = EditorTest::openEditor (processor);
    auto& screen = editor->getMainComponent().getBypassScreen();
    EXPECT_FALSE (screen.isVisible());

    // As host automation would: only the parameter changes, the editor's timer does the rest.
    setPower (processor, 0.0f);
    EXPECT_TRUE (EditorTest::runUntil ([&] { return screen.isVisible(); }, 1000));

    setPower (processor, 1.0f);
    EXPECT_TRUE (EditorTest::runUntil ([&] { return ! screen.isVisible(); }, 1000));
}

TEST (BypassScreen, AnEditorOpenedWhileOffShowsTheScreenAtOnce)
{
    TemplateEffectAudioProcessor processor;
    setPower (processor, 0.0f);

    auto editor = EditorTest::openEditor (processor);
    EXPECT_TRUE (editor->getMainComponent().getBypassScreen().isVisible());
    EXPECT_EQ (BypassScreen::getVersionText(), "v1.0.0");
}

TEST (BypassScreen, PowerSwitchTurnsOffAndAClickOnTheScreenTurnsOn)
{
    TemplateEffectAudioProcessor processor;
    auto editor = EditorTest::openEditor (processor);
    auto& panel = editor->getMainComponent();
    EditorTest::ScreenWindow window (*editor);

    const juce::Point<float> badge { 163.0f, 15.0f };
    const juce::Point<float> anywhere { 300.0f, 40.0f };

    // A press on the badge and a release elsewhere still reaches the switch.
    window.moveTo (badge);
    window.press (badge);
    window.release (anywhere);
    EXPECT_EQ (power (processor), 0.0f);
    EXPECT_TRUE (EditorTest::runUntil ([&] { return panel.getBypassScreen().isVisible(); }, 1000));

    window.click (anywhere);
    EXPECT_EQ (power (processor), 1.0f);
    EXPECT_TRUE (EditorTest::runUntil ([&] { return ! panel.getBypassScreen().isVisible(); }, 1000));
}
