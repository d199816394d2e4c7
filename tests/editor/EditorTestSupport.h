#pragma once

#include "editor/TemplateEffectAudioProcessorEditor.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include <functional>

/** What the editor tests share: opening an editor, driving the message loop, a real window
    under the virtual display for mouse events, and the folder the snapshots go to. */
namespace EditorTest
{
    /** Opens the processor's own editor, as a host does. */
    std::unique_ptr<TemplateEffectAudioProcessorEditor> openEditor (TemplateEffectAudioProcessor&);

    /** Runs the message loop until `done` holds or `timeoutMs` has passed; returns `done()`. */
    bool runUntil (const std::function<bool()>& done, int timeoutMs = 2000);

    /** Runs the message loop for `ms` milliseconds. */
    void runFor (int ms);

    /** The number of times a state tree property is written with a new value. */
    class PropertyWriteCounter : private juce::ValueTree::Listener
    {
    public:
        PropertyWriteCounter (juce::ValueTree tree, juce::Identifier property);
        ~PropertyWriteCounter() override;
        int count() const noexcept { return writes; }

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        juce::ValueTree tree;
        juce::Identifier property;
        int writes = 0;
    };

    /** Puts a component on the screen (the virtual display the tests run under) and sends it
        mouse events through its window, as the windowing system would: JUCE then decides which
        component receives each event. Positions are in the window's pixels. */
    class ScreenWindow
    {
    public:
        explicit ScreenWindow (juce::Component&);
        ~ScreenWindow();

        void moveTo (juce::Point<float>);
        void press (juce::Point<float>);
        void release (juce::Point<float>);
        void click (juce::Point<float>);
        void doubleClick (juce::Point<float>);

    private:
        void send (juce::Point<float>, bool buttonDown);
        juce::Component& component;
        juce::int64 time;
    };

    /** The build folder's editor-snapshots/, created on first use. */
    juce::File snapshotFolder();

    /** Writes `image` as a PNG; returns whether it worked. */
    bool writePng (const juce::Image& image, const juce::File& file);
}
