// The plug-in's editor in both formats, embedded in a real X window as a Linux host embeds it.
// Needs an X display: CTest runs these on a virtual X server of their own.

#include "HostWindow.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

/** Turns the host's event loop (`readEvents` for its windows' events, then the plug-in's idle
    time) until `done` holds or `limit` passes; says whether `done` held. */
bool runEventLoop (const std::function<void()>& readEvents, HostedPlugin& plugin, std::chrono::milliseconds limit,
                   const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        readEvents();
        plugin.idle();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (5ms);
    }
}

/** The same, for a host that only reads and drops its window's events. */
bool runEventLoop (HostWindow& window, HostedPlugin& plugin, std::chrono::milliseconds limit,
                   const std::function<bool()>& done)
{
    return runEventLoop ([&] { window.processEvents(); }, plugin, limit, done);
}

/** Processes `seconds` of silence in stereo blocks of 256, as a playing host does; this serves
    the patch changes that dice rolls and state loads queue. */
void play (HostedPlugin& plugin, double seconds)
{
    constexpr int blockSize = 256;
    std::vector<float> silence (blockSize), left (blockSize), right (blockSize);
    float* in[] { silence.data(), silence.data() };
    float* out[] { left.data(), right.data() };
    for (double done = 0; done < seconds * hostSampleRate; done += blockSize)
        plugin.process (in, out, blockSize);
}

class EditorInXWindow : public ::testing::TestWithParam<PluginFormat> {};

INSTANTIATE_TEST_SUITE_P (BothFormats, EditorInXWindow,
                          ::testing::Values (PluginFormat::vst3, PluginFormat::twoFour),
                          [] (const auto& info) { return formatName (info.param); });

TEST_P (EditorInXWindow, OpensInsideTheHostWindowAndClosesCleanly)
{
    // Torn down in reverse: the instance, then the window, then the library.
    auto library = PluginLibrary::load (GetParam());
    HostWindow window (320, 240);
    auto plugin = library->createInstance();
    plugin->start (2, 256);

    // Hosts close an editor and open it again within one session.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first opening" : "second opening");

        plugin->openEditor (window.id());
        const auto [width, height] = plugin->editorSize();
        EXPECT_GT (width, 0);
        EXPECT_GT (height, 0);
        window.resize (width, height);

        EXPECT_TRUE (runEventLoop (window, *plugin, 2000ms, [&] { return window.numChildren (true) == 1; }))
            << "the editor never showed inside the host's window";

        // Leave it up for a moment, painting and serving its timers.
        runEventLoop (window, *plugin, 200ms, [] { return false; });

        plugin->closeEditor();
        EXPECT_TRUE (runEventLoop (window, *plugin, 2000ms, [&] { return window.numChildren (false) == 0; }))
            << "the editor's window stayed behind after closing";
    }
}

// Hosts mark a project as changed, and ask to save it before quitting, only when the plug-in tells
// them so, and a dice roll changes no host parameter: each roll must say so once, in the format's
// own way, or the rolled patch is lost on quitting. Opening a project (loading its state, opening
// the editor) must not make it look changed.
TEST_P (EditorInXWindow, EachDiceRollTellsTheHostOnceThatTheProjectChanged)
{
    auto library = PluginLibrary::load (GetParam());
    HostWindow window (320, 240);
    auto plugin = library->createInstance();
    plugin->start (2, 256);
    const auto project = withDiceSeed (plugin->saveState(), "123456");

    plugin->loadState (project);
    play (*plugin, 0.25);
    plugin->openEditor (window.id());
    const auto [width, height] = plugin->editorSize();
    window.resize (width, height);
    ASSERT_TRUE (runEventLoop (window, *plugin, 2000ms, [&] { return window.numChildren (true) == 1; }))
        << "the editor never showed inside the host's window";
    runEventLoop (window, *plugin, 300ms, [] { return false; });
    EXPECT_EQ (plugin->projectChangeNotices(), 0) << "loading the project or opening the editor marked it changed";

    for (int roll = 1; roll <= 2; ++roll)
    {
        SCOPED_TRACE ("roll " + std::to_string (roll));
        const auto before = plugin->saveState();

        window.click (width / 2, height / 2);   // the dice lies in the middle of the panel
        EXPECT_TRUE (runEventLoop (window, *plugin, 2000ms, [&] { return plugin->projectChangeNotices() >= roll; }))
            << "the host never heard that the roll changed the project";
        play (*plugin, 0.25);
        runEventLoop (window, *plugin, 300ms, [] { return false; });

        EXPECT_EQ (plugin->projectChangeNotices(), roll);
        EXPECT_NE (plugin->saveState(), before) << "the click rolled no new seed";
    }

    // A host reloading the project with the editor open (its undo, say) changes nothing either.
    plugin->loadState (project);
    play (*plugin, 0.25);
    runEventLoop (window, *plugin, 300ms, [] { return false; });
    EXPECT_EQ (plugin->projectChangeNotices(), 2) << "loading a state marked the project changed";

    plugin->closeEditor();
}

// A Linux host seen in use keeps the last window reparented into its plug-in window (per plug-in
// instance, across openings) and moves it whenever a child of the plug-in window is configured.
// On reopening it hears of the new editor window being sized before it is reparented, so it moves
// the previous editor's window, destroyed at the last close; a BadWindow there can end the host.
// Only the 2.4 editor's window is reparented into the host's; the VST3 one is created in place.
TEST (TwoFourEditorInXWindow, ReopensForAHostThatMovesTheLastEmbeddedWindow)
{
    auto library = PluginLibrary::load (PluginFormat::twoFour);
    auto plugin = library->createInstance();
    plugin->start (2, 256);

    unsigned long embedded = 0;
    for (int opening = 1; opening <= 3; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));

        // A new window each time, as a host that destroys its plug-in windows on close makes one.
        HostWindow window (1, 1);
        plugin->openEditor (window.id());
        const auto [width, height] = plugin->editorSize();
        window.resize (width, height);

        HostWindow::EmbeddedMoves moves;
        const auto readEvents = [&] { window.processEventsMovingEmbeddedWindow (embedded, moves); };
        EXPECT_TRUE (runEventLoop (readEvents, *plugin, 2000ms, [&] { return window.numChildren (true) == 1; }))
            << "the editor never showed inside the host's window";
        runEventLoop (readEvents, *plugin, 100ms, [] { return false; });

        EXPECT_NE (embedded, 0u) << "the host never saw the editor's window reparented into its own";
        if (opening > 1)
        {
            EXPECT_GT (moves.made, 0) << "the host had no cause to move the last window: this no longer shows the fault";
        }
        EXPECT_EQ (moves.refused, 0) << "the host's move of the last embedded window failed with BadWindow";

        plugin->closeEditor();
    }
}
} // namespace
