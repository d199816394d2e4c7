/*
 * Implements the helpers the editor tests share. They open the processor's editor as its concrete
 * type and pump the JUCE message loop, either for a fixed time or until a condition holds. They
 * also count writes of one state property, send mouse events through a desktop window and write
 * PNG snapshots. The loop helpers dispatch in 5 ms steps, so timers and asynchronous updates
 * posted by the editor can run between checks.
 */
#include "EditorTestSupport.h"

namespace EditorTest
{
std::unique_ptr<TemplateEffectAudioProcessorEditor> openEditor (TemplateEffectAudioProcessor& processor)
{
    // Ownership is taken at once, so an editor of another type is deleted when the function
    // returns null.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* ours = dynamic_cast<TemplateEffectAudioProcessorEditor*> (editor.get());
    if (ours == nullptr)
        return nullptr;
    // Released only after the cast has succeeded; the same object then passes to the typed pointer
    // and is never owned twice.
    editor.release();
    return std::unique_ptr<TemplateEffectAudioProcessorEditor> (ours);
}

bool runUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // Tests the condition once more after the loop, so a condition met during the last step still
    // counts and a timeout returns false.
    return done();
}

void runFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

PropertyWriteCounter::PropertyWriteCounter (juce::ValueTree t, juce::Identifier p)
    : tree (std::move (t)), property (std::move (p))
{
    tree.addListener (this);
}

PropertyWriteCounter::~PropertyWriteCounter()
{
    tree.removeListener (this);
}

void PropertyWriteCounter::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed)
{
    // Writes of other properties are ignored.
    if (changed == property)
        ++writes;
}

ScreenWindow::ScreenWindow (juce::Component& c)
    : component (c), time (juce::Time::currentTimeMillis())
{
    // Placing the window at the screen origin makes window pixels match component coordinates, as
    // the test points assume.
    component.setTopLeftPosition (0, 0);
    component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    component.setVisible (true);
}

ScreenWindow::~ScreenWindow()
{
    component.removeFromDesktop();
}

void ScreenWindow::send (juce::Point<float> position, bool buttonDown)
{
    // Each event a little later than the last, as from a hand.
    time += 10;
    const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    // Also sets the global modifier state, so code that reads currentModifiers sees the same
    // button as the event.
    juce::ModifierKeys::currentModifiers = mods;

    // If the component has no peer, the event is dropped.
    if (auto* peer = component.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void ScreenWindow::moveTo (juce::Point<float> p) { send (p, false); }
void ScreenWindow::press (juce::Point<float> p) { send (p, true); }
void ScreenWindow::release (juce::Point<float> p) { send (p, false); }

void ScreenWindow::click (juce::Point<float> p)
{
    moveTo (p);
    press (p);
    release (p);
}

void ScreenWindow::doubleClick (juce::Point<float> p)
{
    click (p);
    // The second press follows the first release 10 ms later by the event clock, close enough for
    // JUCE to count it as a second click.
    press (p);
    release (p);
}

juce::File snapshotFolder()
{
    const juce::File folder (TARVOLIN_SNAPSHOT_DIR);
    folder.createDirectory();
    return folder;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // Deleting first is needed because a JUCE FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
}
