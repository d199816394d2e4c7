#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

/** What a host learns of one parameter, in order: gesture starts and ends, and new values. */
class HostView : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostView (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    /** Everything heard since the last call. */
    std::vector<std::string> take() { return std::exchange (events, {}); }

private:
    void parameterValueChanged (int, float value) override { events.push_back ("value " + std::to_string (value)); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
    std::vector<std::string> events;
};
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

    auto* parameter = processor.parameterManager.getValueTreeState()->getParameter (processor.pluginPower.paramID);
    ASSERT_NE (parameter, nullptr);
    HostView host (*parameter);

    const juce::Point<float> badge { 163.0f, 15.0f };
    const juce::Point<float> anywhere { 300.0f, 40.0f };

    // A press on the badge and a release elsewhere still reaches the switch. Each click is one
    // whole gesture, so a host records it as touch automation.
    window.moveTo (badge);
    window.press (badge);
    window.release (anywhere);
    EXPECT_EQ (power (processor), 0.0f);
    EXPECT_EQ (host.take(), (std::vector<std::string> { "begin", "value 0.000000", "end" }));
    EXPECT_TRUE (EditorTest::runUntil ([&] { return panel.getBypassScreen().isVisible(); }, 1000));

    window.click (anywhere);
    EXPECT_EQ (power (processor), 1.0f);
    EXPECT_EQ (host.take(), (std::vector<std::string> { "begin", "value 1.000000", "end" }));
    EXPECT_TRUE (EditorTest::runUntil ([&] { return ! panel.getBypassScreen().isVisible(); }, 1000));
}
