/*
 * Tests the panel's dice control. A press shows the pressed panel and starts the logo animation,
 * and a click writes one new seed to the processor's state after a short delay, which the
 * processor queues as one waiting generation request. The fixture opens an editor in a screen
 * window and counts writes of the seed property. Each test sends mouse events through that window,
 * then runs the message loop until the delayed write appears. Other tests cover repeated rolls
 * drawing distinct patches, two quick clicks, a release off the dice, the bypass screen taking the
 * click, the bare button and the logo's frame sequence.
 */
#include "EditorTestSupport.h"

#include "processor/PatchGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
/** An editor at scale 1 in a window, with a count of the seeds it writes. */
struct DiceFixture : public ::testing::Test
{
    // Members are initialised in declaration order, and the editor, window and counter all depend
    // on the processor, so it must come first; destruction runs the other way, so the counter
    // detaches before the processor goes.
    TemplateEffectAudioProcessor processor;
    std::unique_ptr<TemplateEffectAudioProcessorEditor> editor = EditorTest::openEditor (processor);
    HarrowinEditorComponent& panel = editor->getMainComponent();
    EditorTest::ScreenWindow window { *editor };
    // Listens from construction on, so a write made by a delayed callback later in the test is
    // still counted.
    EditorTest::PropertyWriteCounter seeds { processor.parameterManager.getValueTreeState()->state, gambleIdProperty };

    // Window pixels at scale 1: the dice covers (104, 104) to (223, 223), so (163, 163) is near
    // its centre, and (40, 290) lies off the dice, its caption and the mix slider.
    const juce::Point<float> dice { 163.0f, 163.0f };
    const juce::Point<float> outside { 40.0f, 290.0f };

    // Gives -1 when nothing was stored, so a missing write fails the range checks below.
    double seed() { return (double) processor.getStateProperty (gambleIdProperty, -1.0); }
    bool rolled() { return seeds.count() > 0; }
};
}

TEST_F (DiceFixture, PressShowsThePressedPanelAndAClickWritesOneSeedAfterTheRelease)
{
    window.moveTo (dice);
    EXPECT_TRUE (panel.getCaption().isVisible());

    window.press (dice);
    EXPECT_TRUE (panel.isDicePressed());
    EXPECT_TRUE (panel.getLogo().isTimerRunning());

    window.release (dice);
    EXPECT_TRUE (panel.isDicePressed()) << "the panel stays pressed until the roll";
    // The release alone does not roll; the button holds a pending click until the delay has
    // passed.
    EXPECT_EQ (seeds.count(), 0) << "the roll waits 50 ms after the release";
    EXPECT_TRUE (panel.getDiceButton().isClickPending());

    ASSERT_TRUE (EditorTest::runUntil ([this] { return rolled(); }));
    // Keeps the loop running past the delay, so a second, unwanted write would show in the counts.
    EditorTest::runFor (120);

    // One write, so the processor queues one generation request.
    EXPECT_EQ (seeds.count(), 1);
    EXPECT_EQ (processor.getNumWaitingGambles(), 1);
    EXPECT_GE (seed(), 0.0);
    EXPECT_LE (seed(), 1000000.0);
    EXPECT_FALSE (panel.isDicePressed());
    EXPECT_FALSE (panel.getDiceButton().isClickPending());

    window.moveTo (outside);
    EXPECT_FALSE (panel.getCaption().isVisible());
}

// Rolls are compared through PatchGenerator rather than as raw numbers, because two different
// stored seeds could still select the same patch.
TEST_F (DiceFixture, EveryRollDrawsAnotherPatch)
{
    std::vector<double> rolls;
    for (int i = 0; i < 6; ++i)
    {
        const int before = seeds.count();
        window.click (dice);
        ASSERT_TRUE (EditorTest::runUntil ([&] { return seeds.count() > before; }));
        rolls.push_back (seed());
    }

    for (size_t i = 0; i < rolls.size(); ++i)
    {
        EXPECT_GE (rolls[i], 0.0);
        EXPECT_LE (rolls[i], 1000000.0);

        // Seeds that differ only below the whole number would still play one patch.
        const auto patch = PatchGenerator::draw ((float) rolls[i]);
        // Each roll is checked against every earlier one, so six rolls give fifteen pairs, each of
        // which must differ in seed state and in at least one parameter value.
        for (size_t j = 0; j < i; ++j)
        {
            const auto earlier = PatchGenerator::draw ((float) rolls[j]);
            EXPECT_NE (PatchGenerator::seedState ((float) rolls[i]), PatchGenerator::seedState ((float) rolls[j]));
            EXPECT_FALSE (std::equal (patch.begin(), patch.end(), earlier.begin(),
                                      [] (const auto& a, const auto& b) { return a.value == b.value; }))
                << "rolls " << j << " and " << i << " play the same patch";
        }
    }
}

// The second click lands within the first one's delay; the test requires the two to produce
// exactly one write and one queued request.
TEST_F (DiceFixture, ASecondClickWithinTheDelayRollsOnce)
{
    window.click (dice);
    window.click (dice);

    ASSERT_TRUE (EditorTest::runUntil ([this] { return rolled(); }));
    EditorTest::runFor (120);
    EXPECT_EQ (seeds.count(), 1);
    EXPECT_EQ (processor.getNumWaitingGambles(), 1);
}

TEST_F (DiceFixture, AReleaseOutsideTheDiceStillRolls)
{
    window.moveTo (dice);
    window.press (dice);
    window.release (outside);

    EXPECT_TRUE (EditorTest::runUntil ([this] { return rolled(); }));
    EXPECT_EQ (processor.getNumWaitingGambles(), 1);
}

// Calling refresh shows the screen at once instead of waiting for the editor's timer. The screen
// is the last child and covers the whole panel, so it receives the click aimed at the dice.
TEST_F (DiceFixture, NothingRollsWhileTheBypassScreenCoversTheDice)
{
    processor.parameterManager.setParameterValue (processor.pluginPower.paramID, 0.0f);
    panel.refresh();
    ASSERT_TRUE (panel.getBypassScreen().isVisible());

    window.click (dice);
    EditorTest::runFor (120);

    EXPECT_EQ (seeds.count(), 0);
    EXPECT_EQ (processor.getNumWaitingGambles(), 0);
    EXPECT_FALSE (panel.isDicePressed());
    EXPECT_EQ (processor.parameterManager.getRawValue (processor.pluginPower.paramID), 1.0f)
        << "the click went to the screen, which switches the plug-in on";
}

// Calls the handlers directly, without a window. Each press reports at once, but onClick waits for
// the delay after the last release and then fires once for both clicks.
TEST (DiceButton, WithoutACaptionItStillReportsOneClickAfterTheLastRelease)
{
    ZulBigDiceButton button (nullptr);
    int presses = 0, clicks = 0;
    button.onPress = [&] { ++presses; };
    button.onClick = [&] { ++clicks; };

    const auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f,
                                         0.0f, 0.0f, 0.0f, &button, &button, juce::Time::getCurrentTime(), {},
                                         juce::Time::getCurrentTime(), 1, false);
    button.mouseEnter (event);
    button.mouseDown (event);
    button.mouseUp (event);
    button.mouseDown (event);
    button.mouseUp (event);
    button.mouseExit (event);

    EXPECT_EQ (presses, 2);
    EXPECT_EQ (clicks, 0);
    ASSERT_TRUE (EditorTest::runUntil ([&] { return clicks > 0; }));
    EditorTest::runFor (120);
    EXPECT_EQ (clicks, 1);
}

// Calls timerCallback by hand so the frame count does not depend on real time: 24 ticks step
// through frames 1 to 24, and the 25th returns to frame 0 and stops the timer.
TEST (ProductLogo, AStartPlaysFrames1To24AndComesBackToRest)
{
    ProductLogo2 logo;
    EXPECT_EQ (logo.getFrame(), 0);

    logo.startTimer (27);
    for (int tick = 1; tick <= 24; ++tick)
    {
        logo.timerCallback();
        EXPECT_EQ (logo.getFrame(), tick);
    }

    logo.timerCallback();
    EXPECT_EQ (logo.getFrame(), 0);
    EXPECT_FALSE (logo.isTimerRunning());
}

// A second showDicePressed in the middle of the animation must neither restart it at frame 0 nor
// stop its timer.
TEST_F (DiceFixture, APressDuringTheAnimationLeavesItRunning)
{
    panel.showDicePressed();
    auto& logo = panel.getLogo();
    logo.timerCallback();
    logo.timerCallback();
    ASSERT_EQ (logo.getFrame(), 2);

    panel.showDicePressed();
    EXPECT_EQ (logo.getFrame(), 2);
    EXPECT_TRUE (logo.isTimerRunning());
}
