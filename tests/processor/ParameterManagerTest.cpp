/*
 * A ParameterManager is built from two specs that match the plug-in's host parameters, and every
 * onChange call is recorded. The tests check that host changes only reach handlers inside
 * processPendingChanges, and that they arrive coalesced per identifier, in order of first arrival.
 * They also cover snapping, clamping, the text shown to the host, choice and unknown kinds, and
 * host values that are not numbers.
 */
#include "helpers/NullProcessor.h"
#include "processor/ParameterManager.h"
#include "processor/ParameterText.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
struct Call
{
    juce::String id;
    float value;
    // Exact float comparison works here because every value checked is snapped to a whole number.
    bool operator== (const Call& o) const { return id == o.id && value == o.value; }
};

/** A manager with the two host parameters of the plug-in, recording every handler call. */
class ParameterManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::Array<ParameterSpec> specs;

        ParameterSpec power;
        power.paramID = "pluginPower";
        power.name = "Plugin Active";
        // With a step of 1, the power parameter can only hold 0 or 1.
        power.range = { 0.0f, 1.0f, 1.0f };
        power.defaultValue = 1.0f;
        power.valueToText = ParameterText::onOffToText;
        power.textToValue = ParameterText::onOffFromText;
        power.onChange = [this] (float v) { calls.push_back ({ "pluginPower", v }); };
        specs.add (power);

        ParameterSpec mix;
        mix.paramID = "spaceEchoMix";
        mix.name = "Dry/Wet Mix";
        mix.label = "%";
        mix.range = { 0.0f, 100.0f, 1.0f };
        mix.defaultValue = 40.0f;
        mix.onChange = [this] (float v) { calls.push_back ({ "spaceEchoMix", v }); };
        specs.add (mix);

        manager.createParameters (specs, processor, "SpaceProgram_1d");
    }

    // There is no null check, so this is only for identifiers that SetUp creates.
    juce::RangedAudioParameter& parameter (const char* id) { return *manager.getValueTreeState()->getParameter (id); }

    // This does what a host does: it sends the normalised value. For example, 30 on the 0 to 100
    // mix becomes 0.3.
    void setFromHost (const char* id, float plain)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    NullProcessor processor;
    ParameterManager manager;
    std::vector<Call> calls;
};
}

TEST_F (ParameterManagerTest, FirstDrainRunsEachHandlerOnceInTableOrder)
{
    // The first drain delivers each parameter's current value once, in spec order, even though
    // nothing has changed yet.
    manager.processPendingChanges();
    EXPECT_EQ (calls, (std::vector<Call> { { "pluginPower", 1.0f }, { "spaceEchoMix", 40.0f } }));

    manager.processPendingChanges();
    EXPECT_EQ (calls.size(), 2u);
}

TEST_F (ParameterManagerTest, ChangesCoalescePerIdentifierInOrderOfFirstArrival)
{
    manager.processPendingChanges();
    calls.clear();

    setFromHost ("spaceEchoMix", 10.0f);
    setFromHost ("spaceEchoMix", 20.0f);
    setFromHost ("spaceEchoMix", 30.0f);
    manager.processPendingChanges();
    EXPECT_EQ (calls, (std::vector<Call> { { "spaceEchoMix", 30.0f } }));

    calls.clear();
    // The mix arrived before the power, so it is delivered first, carrying its latest value of 60
    // rather than 55.
    setFromHost ("spaceEchoMix", 55.0f);
    setFromHost ("pluginPower", 0.0f);
    setFromHost ("spaceEchoMix", 60.0f);
    manager.processPendingChanges();
    EXPECT_EQ (calls, (std::vector<Call> { { "spaceEchoMix", 60.0f }, { "pluginPower", 0.0f } }));
}

TEST_F (ParameterManagerTest, FullQueueDropsButTheValueStillArrives)
{
    manager.processPendingChanges();
    calls.clear();

    for (int i = 0; i < 3000; ++i)
        setFromHost ("spaceEchoMix", (float) (i % 101));

    // The pending count stops at 2047. The later changes are dropped from the queue, yet the drain
    // still delivers the parameter's latest value, 2999 % 101 = 70.
    EXPECT_EQ (manager.getNumPendingChanges(), 2047);
    manager.processPendingChanges();
    EXPECT_EQ (calls, (std::vector<Call> { { "spaceEchoMix", (float) (2999 % 101) } }));
    EXPECT_EQ (manager.getNumPendingChanges(), 0);
}

TEST_F (ParameterManagerTest, SetParameterValueSnapsAndReachesHandler)
{
    manager.processPendingChanges();
    calls.clear();

    // Step 1 snaps 0.7 up to 1 and 0.2 down to 0.
    manager.setParameterValue ("pluginPower", 0.7f);
    EXPECT_EQ (manager.getRawValue ("pluginPower"), 1.0f);
    manager.setParameterValue ("pluginPower", 0.2f);
    EXPECT_EQ (manager.getRawValue ("pluginPower"), 0.0f);
    manager.setParameterValue ("spaceEchoMix", 250.0f);   // clamped to the range
    EXPECT_EQ (manager.getRawValue ("spaceEchoMix"), 100.0f);

    manager.processPendingChanges();
    EXPECT_EQ (calls, (std::vector<Call> { { "pluginPower", 0.0f }, { "spaceEchoMix", 100.0f } }));
    // An unknown identifier reads as 0.
    EXPECT_EQ (manager.getRawValue ("noSuchParameter"), 0.0f);
}

TEST_F (ParameterManagerTest, HostSeesUnitOnlyInsideTheValueText)
{
    auto& mix = parameter ("spaceEchoMix");
    // The "%" label is not reported as the parameter's label. It appears only in the value text,
    // and parsing accepts the number with or without it.
    EXPECT_EQ (mix.getLabel(), "");
    EXPECT_EQ (mix.getName (100), "Dry/Wet Mix");
    EXPECT_EQ (mix.getText (mix.convertTo0to1 (40.0f), 100), "40.0%");
    EXPECT_EQ (mix.getText (1.0f, 100), "100.0%");
    EXPECT_FLOAT_EQ (mix.convertFrom0to1 (mix.getValueForText ("55")), 55.0f);
    EXPECT_FLOAT_EQ (mix.convertFrom0to1 (mix.getValueForText ("55 %")), 55.0f);

    auto& power = parameter ("pluginPower");
    EXPECT_EQ (power.getName (100), "Plugin Active");
    EXPECT_EQ (power.getText (1.0f, 100), "ON");
    EXPECT_EQ (power.getText (0.0f, 100), "OFF");
    EXPECT_EQ (power.getValueForText ("OFF"), 0.0f);
}

TEST (ParameterManagerDefaults, ChoiceAndUnknownKinds)
{
    NullProcessor processor;
    ParameterManager manager;
    int unknownCalls = 0;
    float unknownValue = -1.0f;

    ParameterSpec choice;
    choice.kind = ParameterKind::Choice;
    choice.paramID = "fx";
    choice.name = "FX";
    choice.choices = { "COSMIC", "LUSH", "ALIEN", "TRIPPY" };

    ParameterSpec odd;
    // This kind has no matching case. It creates no host parameter, but its handler still runs
    // once on the first drain, with the value 0.
    odd.kind = static_cast<ParameterKind> (7);
    odd.paramID = "odd";
    odd.onChange = [&] (float v) { ++unknownCalls; unknownValue = v; };

    manager.createParameters ({ choice, odd }, processor, "SpaceProgram_1d");

    auto* fx = manager.getValueTreeState()->getParameter ("fx");
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (fx->getText (fx->convertTo0to1 (1.0f), 100), "LUSH");
    EXPECT_FLOAT_EQ (fx->convertFrom0to1 (fx->getValueForText ("lush")), 1.0f);
    // Text that matches no choice falls back to index 0. Matching ignores case, as "lush" shows.
    EXPECT_EQ (fx->getValueForText ("nothing"), 0.0f);

    EXPECT_EQ (manager.getValueTreeState()->getParameter ("odd"), nullptr);
    manager.processPendingChanges();
    EXPECT_EQ (unknownCalls, 1);
    EXPECT_EQ (unknownValue, 0.0f);

    ParameterSpec entry;
    entry.choices = choice.choices;
    // Indices outside the list give empty text. The default number parser reads a leading number
    // and ignores any trailing unit, and text with no number gives 0.
    EXPECT_EQ (ParameterManager::defaultChoiceToText (entry, -1, 100), "");
    EXPECT_EQ (ParameterManager::defaultChoiceToText (entry, 4, 100), "");
    EXPECT_EQ (ParameterManager::defaultTextToChoice (entry, "lush"), 1);
    EXPECT_EQ (ParameterManager::defaultTextToValue ("-3.5db"), -3.5f);
    EXPECT_EQ (ParameterManager::defaultTextToValue ("letters"), 0.0f);
}

TEST_F (ParameterManagerTest, HostValueThatIsNotANumberLeavesTheHandlerAtItsLastValue)
{
    // A host that sends NaN got it to the handler unclamped: the dry/wet mix became NaN and the
    // plug-in's output NaN from then on.
    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}   // JUCE's own range check asserts on NaN
    } quiet;

    manager.processPendingChanges();
    setFromHost ("spaceEchoMix", 70.0f);
    manager.processPendingChanges();
    calls.clear();

    auto* previous = juce::Logger::getCurrentLogger();
    // The quiet logger is installed only around the NaN call and then the previous one is
    // restored, so other tests keep their logging.
    juce::Logger::setCurrentLogger (&quiet);
    parameter ("spaceEchoMix").setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    juce::Logger::setCurrentLogger (previous);
    manager.processPendingChanges();
    // The NaN produces no handler call. The next valid value shows that the parameter still
    // delivers normally.
    EXPECT_TRUE (calls.empty());

    setFromHost ("spaceEchoMix", 20.0f);
    manager.processPendingChanges();
    EXPECT_EQ (calls, (std::vector<Call> { { "spaceEchoMix", 20.0f } }));
}
