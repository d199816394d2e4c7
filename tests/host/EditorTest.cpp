// The plug-in's editor in both formats, embedded in a real X window as a Linux host embeds it.
// Needs an X display: CTest runs these through xvfb-run.

#include "HostWindow.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace
{
using namespace std::chrono_literals;

/** Turns the host's event loop (its window's events and the plug-in's idle time) until
    `done` holds or `limit` passes; says whether `done` held. */
bool runEventLoop (HostWindow& window, HostedPlugin& plugin, std::chrono::milliseconds limit,
                   const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        window.processEvents();
        plugin.idle();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (5ms);
    }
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
} // namespace
