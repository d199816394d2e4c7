/*
 * Tests how the editor opens and sizes itself. The window's side is 325 times the scale stored in
 * the processor's state, clamped to the range 1 to 3 and written back. A host resize stores a new
 * scale taken from the height, and the size limits keep the window square. Other tests check the
 * panel's children at their design-unit bounds and which host parameter each control reports. The
 * scale is read back from the state and from the main component's transform, which stretches the
 * fixed 325-unit panel.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier scaleProperty { "scale_fac_id" };

double storedScale (TemplateEffectAudioProcessor& processor)
{
    return (double) processor.getStateProperty (scaleProperty, juce::var());
}

float contentScale (TemplateEffectAudioProcessorEditor& editor)
{
    // mat00 is the transform's horizontal factor; the panel keeps its 325-unit bounds and is
    // scaled by this transform.
    return editor.getMainComponent().getTransform().mat00;
}
}

TEST (EditorWindow, CreateEditorOpensThePanelWithItsControlsInPlace)
{
    TemplateEffectAudioProcessor processor;
    ASSERT_TRUE (processor.hasEditor());
    auto editor = EditorTest::openEditor (processor);
    ASSERT_NE (editor, nullptr);

    auto& panel = editor->getMainComponent();
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 325, 325));

    // Children in stacking order, each on the feature of the panel it covers (design units).
    struct Child { juce::Component* component; juce::Rectangle<int> bounds; bool visible; };
    // Listed in the panel's child order, which is also the drawing order: the bypass screen comes
    // last and so covers everything when it is shown.
    const Child children[] = {
        { &panel.getLogo(),         { 79, 42, 165, 15 },   true },
        { &panel.getMixSlider(),    { 63, 299, 200, 20 },  true },
        { &panel.getDiceButton(),   { 104, 104, 119, 119 }, true },
        { &panel.getMeter (0),      { 12, 65, 6, 194 },    true },
        { &panel.getMeter (1),      { 307, 65, 6, 194 },   true },
        { &panel.getCaption(),      { 118, 231, 90, 20 },  false },
        { &panel.getPowerSwitch(),  { 104, 8, 119, 14 },   true },
        { &panel.getBypassScreen(), { 0, 0, 325, 325 },    false },
    };

    // The count is checked first, so the loop cannot ask for a child index the panel lacks.
    ASSERT_EQ (panel.getNumChildComponents(), (int) std::size (children));
    for (int i = 0; i < (int) std::size (children); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (panel.getChildComponent (i), children[i].component);
        EXPECT_EQ (children[i].component->getBounds(), children[i].bounds);
        EXPECT_EQ (children[i].component->isVisible(), children[i].visible);
    }

    EXPECT_EQ (panel.getCaption().getText(), "GENERATE");
    EXPECT_TRUE (panel.getLocalBounds().contains (panel.getCaption().getBounds()));
}

// One stored-scale case: name gives the test its name, why goes into failure messages.
struct OpeningCase
{
    const char* name;
    const char* why;
    juce::var stored;   // void: no property
    int expectedSize;
    double expectedWritten;
};

// Makes gtest print a failing case by its reason instead of a byte dump.
void PrintTo (const OpeningCase& c, std::ostream* os) { *os << c.why; }

class EditorOpening : public ::testing::TestWithParam<OpeningCase> {};

TEST_P (EditorOpening, OpensAtTheStoredScaleClampedAndWritesItBack)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.why);
    TemplateEffectAudioProcessor processor;
    // A void var leaves the property unset.
    if (! c.stored.isVoid())
        processor.setStateProperty (scaleProperty, c.stored);

    auto editor = EditorTest::openEditor (processor);

    EXPECT_EQ (editor->getWidth(), c.expectedSize);
    EXPECT_EQ (editor->getHeight(), c.expectedSize);
    EXPECT_DOUBLE_EQ (storedScale (processor), c.expectedWritten);
    EXPECT_FLOAT_EQ (contentScale (*editor), (float) c.expectedWritten);
    EXPECT_EQ (editor->getMainComponent().getBounds(), juce::Rectangle<int> (0, 0, 325, 325));
}

// Worked example for 1.5: 325 x 1.5 = 487.5 opens at 487, and the stored scale becomes 487 / 325
// as a float, not 1.5. Infinity is clamped to 3, but NaN falls back to 1.
INSTANTIATE_TEST_SUITE_P (
    StoredScales, EditorOpening,
    ::testing::Values (
        OpeningCase { "Absent", "no stored scale", juce::var(), 325, 1.0 },
        OpeningCase { "Two", "scale 2", 2.0, 650, 2.0 },
        OpeningCase { "TwoAsText", "scale 2 as text, as after a state load", "2", 650, 2.0 },
        OpeningCase { "OnePointFive", "325 x 1.5 = 487.5 truncates", 1.5, 487, (double) (487.0f / 325.0f) },
        OpeningCase { "Three", "scale 3, the largest", 3.0, 975, 3.0 },
        OpeningCase { "FiveClampedToThree", "above 3 is clamped to 3", 5.0, 975, 3.0 },
        OpeningCase { "HalfClampedToOne", "below 1 is clamped to 1", 0.5, 325, 1.0 },
        OpeningCase { "Negative", "negative", -2.0, 325, 1.0 },
        OpeningCase { "TextNotANumber", "text that is not a number", "large", 325, 1.0 },
        OpeningCase { "NaN", "not a number", std::numeric_limits<double>::quiet_NaN(), 325, 1.0 },
        OpeningCase { "Infinite", "infinite", std::numeric_limits<double>::infinity(), 975, 3.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// After the second opening, 486 / 325 is stored, and this value gives back 486 at every later
// opening.
TEST (EditorWindow, ScaleOnePointFiveSettlesAt486AfterOneReopening)
{
    TemplateEffectAudioProcessor processor;
    processor.setStateProperty (scaleProperty, 1.5);

    // 487 / 325 is stored; 325 times that single-precision value falls just short of 487.
    const int expected[] = { 487, 486, 486, 486 };
    for (int opening = 0; opening < (int) std::size (expected); ++opening)
    {
        auto editor = EditorTest::openEditor (processor);
        EXPECT_EQ (editor->getHeight(), expected[opening]) << "opening " << opening;
    }
}

TEST (EditorWindow, HostResizeStoresTheScaleOfTheHeight)
{
    TemplateEffectAudioProcessor processor;
    auto editor = EditorTest::openEditor (processor);

    editor->setSize (500, 500);
    // 500 / 325, about 1.538, computed in single precision as the editor stores it.
    EXPECT_DOUBLE_EQ (storedScale (processor), (double) (500.0f / 325.0f));
    EXPECT_FLOAT_EQ (contentScale (*editor), 500.0f / 325.0f);

    // A host that ignores the aspect ratio: the content follows the height alone and fills a
    // square from the top-left corner.
    editor->setSize (600, 400);
    EXPECT_DOUBLE_EQ (storedScale (processor), (double) (400.0f / 325.0f));
    // Measured after the transform: 325 units times 400 / 325 give 400 pixels.
    EXPECT_EQ (editor->getMainComponent().getBoundsInParent(), juce::Rectangle<int> (0, 0, 400, 400));

    // A window below the smallest size still draws the content at scale 1.
    editor->setSize (200, 200);
    // 200 / 325 would fall below 1, so the stored scale is clamped to 1.
    EXPECT_DOUBLE_EQ (storedScale (processor), 1.0);
}

TEST (EditorWindow, ResizingIsSquareFrom325To975)
{
    TemplateEffectAudioProcessor processor;
    auto editor = EditorTest::openEditor (processor);

    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 325);
    EXPECT_EQ (constrainer->getMinimumHeight(), 325);
    EXPECT_EQ (constrainer->getMaximumWidth(), 975);
    EXPECT_EQ (constrainer->getMaximumHeight(), 975);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.0);

    // 1200 is cut to the 975 maximum, 100 is raised to the 325 minimum, and 640 is within range
    // and kept.
    const struct { int asked; int given; } cases[] = { { 1200, 975 }, { 100, 325 }, { 640, 640 } };
    for (auto c : cases)
    {
        editor->setBoundsConstrained ({ 0, 0, c.asked, c.asked });
        EXPECT_EQ (editor->getWidth(), c.given) << "asked " << c.asked;
        EXPECT_EQ (editor->getHeight(), c.given) << "asked " << c.asked;
    }
}

TEST (EditorWindow, ControlParameterIndexNamesTheHostParameterOfEachControl)
{
    TemplateEffectAudioProcessor processor;
    auto editor = EditorTest::openEditor (processor);
    auto& panel = editor->getMainComponent();

    // Host parameters are published in the order pluginPower, spaceEchoMix.
    juce::Component childOfSlider, grandchildOfSlider;
    panel.getMixSlider().addChildComponent (childOfSlider);
    childOfSlider.addChildComponent (grandchildOfSlider);

    // -1 means the component maps to no host parameter. A child of the slider reports the slider's
    // index, but a grandchild gets -1 because only its direct parent is consulted.
    const struct { const char* name; juce::Component* component; int index; } cases[] = {
        { "mix slider", &panel.getMixSlider(), 1 },
        { "bypass screen", &panel.getBypassScreen(), 0 },
        { "power switch", &panel.getPowerSwitch(), 0 },
        { "dice", &panel.getDiceButton(), -1 },
        { "left meter", &panel.getMeter (0), -1 },
        { "right meter", &panel.getMeter (1), -1 },
        { "logo", &panel.getLogo(), -1 },
        { "caption", &panel.getCaption(), -1 },
        { "panel", &panel, -1 },
        { "editor", editor.get(), -1 },
        { "unnamed child of the slider takes its parent's", &childOfSlider, 1 },
        { "only the direct parent is asked", &grandchildOfSlider, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (editor->getControlParameterIndex (*c.component), c.index) << c.name;

    // Detaches the local components so the slider's children are back to what the editor built.
    childOfSlider.removeChildComponent (&grandchildOfSlider);
    panel.getMixSlider().removeChildComponent (&childOfSlider);
}
