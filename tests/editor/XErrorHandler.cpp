// Kept apart from the tests: X11's headers define names that clash with JUCE's.
#include <X11/Xlib.h>

#include <cstdio>
#include <set>
#include <utility>

namespace
{
/** A bare virtual display has no window manager, and some of JUCE's window requests fail
    there (an unknown atom, say). Xlib's own handler would end the process; log each kind of
    error once and go on. */
int logXError (Display* display, XErrorEvent* event)
{
    static std::set<std::pair<int, int>> seen;

    if (seen.insert ({ (int) event->error_code, (int) event->request_code }).second)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, sizeof (text));
        std::fprintf (stderr, "X error ignored (logged once): %s, request %d\n", text, (int) event->request_code);
    }
    return 0;
}

[[maybe_unused]] const auto installed = XSetErrorHandler (logXError);
}
