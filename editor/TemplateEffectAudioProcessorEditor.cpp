#include "editor/TemplateEffectAudioProcessorEditor.h"

#include "processor/StateProperties.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include <cmath>

namespace
{
    /** The stored scale as a number from 1 to 3: a text holding a number (as after a state load)
        gives that number, anything else that is not a number gives 1. */
    float storedScale (const juce::var& stored)
    {
        const auto s = (float) static_cast<double> (stored);

        if (std::isnan (s))
            return TemplateEffectAudioProcessorEditor::minimumScale;

        return juce::jlimit (TemplateEffectAudioProcessorEditor::minimumScale,
                             TemplateEffectAudioProcessorEditor::maximumScale, s);
    }

    /** Only the 2.4 interface's hosts have been seen to move a closed editor's window. */
    bool needsClosedWindowStandIn (const juce::AudioProcessor& processor)
    {
        return processor.wrapperType == juce::AudioProcessor::wrapperType_VST;
    }
}

TemplateEffectAudioProcessorEditor::TemplateEffectAudioProcessorEditor (TemplateEffectAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      mainComponent (p)
{
    // Runs inside the host's open call, before the host sees the new window.
    if (needsClosedWindowStandIn (processor))
        processor.closedWindowStandIn.editorOpening();

    addAndMakeVisible (mainComponent);
    mainComponent.refresh();
    startTimer (refreshIntervalMs);

    const float s = storedScale (processor.getStateProperty (scaleFactorId, 1.0));

    setResizable (true, true);
    setSize ((int) ((float) baseWidth * s), (int) ((float) baseHeight * s));

    // Limits are set after the opening size, so they never change it.
    if (auto* constrainer = getConstrainer())
    {
        constrainer->setMaximumSize ((int) maximumScale * baseWidth, (int) maximumScale * baseHeight);
        constrainer->setMinimumSize (baseWidth, baseHeight);
        constrainer->setFixedAspectRatio ((double) baseWidth / (double) baseHeight);
    }
}

TemplateEffectAudioProcessorEditor::~TemplateEffectAudioProcessorEditor()
{
    stopTimer();
}

void TemplateEffectAudioProcessorEditor::paint (juce::Graphics&)
{
}

void TemplateEffectAudioProcessorEditor::resized()
{
    mainComponent.setBounds (0, 0, baseWidth, baseHeight);

    // The content follows the window's height alone.
    const float s = juce::jlimit (minimumScale, maximumScale, (float) getHeight() / (float) baseHeight);

    processor.setStateProperty (scaleFactorId, (double) s);
    mainComponent.setTransform (juce::AffineTransform::scale (s));
}

void TemplateEffectAudioProcessorEditor::parentHierarchyChanged()
{
    if (needsClosedWindowStandIn (processor))
        processor.closedWindowStandIn.editorHierarchyChanged (*this);
}

void TemplateEffectAudioProcessorEditor::timerCallback()
{
    mainComponent.refresh();
}

int TemplateEffectAudioProcessorEditor::getControlParameterIndex (juce::Component& control)
{
    auto parameterId = control.getProperties().getWithDefault (compParamIdProperty, juce::String()).toString();

    if (parameterId.isEmpty())
        if (auto* parent = control.getParentComponent())
            parameterId = parent->getProperties().getWithDefault (compParamIdProperty, juce::String()).toString();

    if (parameterId.isEmpty())
        return -1;

    if (auto* tree = processor.parameterManager.getValueTreeState())
        if (auto* parameter = tree->getParameter (parameterId))
            return parameter->getParameterIndex();

    return -1;
}
