/*
 * Opens a second Xlib connection and a plain top-level window that a plug-in editor is embedded
 * into, then drives it for tests: resizing it, faking a left click through XTEST, draining queued
 * events and counting the children reparented into it. The error handler is installed before the
 * display opens, so X errors are logged rather than ending the process.
 * processEventsMovingEmbeddedWindow acts as a host that moves the embedded window on each child
 * configure event, sending each move as a checked XCB request so that refusals can be counted.
 */
#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace
{
int logXError (Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error ignored: %s (request %d.%d)\n", text, event->request_code, event->minor_code);
    // Returning here, instead of exiting, lets the test run on after an X error.
    return 0;
}

Display* asDisplay (void* d) { return static_cast<Display*> (d); }
} // namespace

HostWindow::HostWindow (int width, int height)
{
    // The handler is the process's: a JUCE plug-in installs none, and the default one would end
    // the process on the plug-in's own requests too.
    XSetErrorHandler (logXError);

    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        throw std::runtime_error ("no X display: run under tests/helpers/run-with-virtual-display.sh");

    auto* d = asDisplay (display);
    const int screen = DefaultScreen (d);
    window = XCreateSimpleWindow (d, RootWindow (d, screen), 0, 0, (unsigned) width, (unsigned) height, 0,
                                  BlackPixel (d, screen), WhitePixel (d, screen));
    // The two notify masks bring in the ReparentNotify and ConfigureNotify events for this window
    // and its children; Exposure events are only drained.
    XSelectInput (d, window, StructureNotifyMask | SubstructureNotifyMask | ExposureMask);
    XStoreName (d, window, "Tarvolin host test");
    XMapWindow (d, window);
    // XSync waits until the server has processed the create and map requests, so the id can be
    // handed to a plug-in at once.
    XSync (d, False);
}

HostWindow::~HostWindow()
{
    auto* d = asDisplay (display);
    XDestroyWindow (d, window);
    XCloseDisplay (d);
}

void HostWindow::resize (int width, int height)
{
    XResizeWindow (asDisplay (display), window, (unsigned) width, (unsigned) height);
    XFlush (asDisplay (display));
}

void HostWindow::click (int x, int y)
{
    auto* d = asDisplay (display);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
        throw std::runtime_error ("the X server has no XTEST extension");

    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTEST moves the pointer in root coordinates, so the window-relative point is translated
    // first; child is filled in but not used.
    XTranslateCoordinates (d, window, DefaultRootWindow (d), x, y, &rootX, &rootY, &child);

    XTestFakeMotionEvent (d, DefaultScreen (d), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent (d, Button1, True, CurrentTime);
    XTestFakeButtonEvent (d, Button1, False, CurrentTime);
    XSync (d, False);
}

void HostWindow::processEvents()
{
    auto* d = asDisplay (display);
    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);
    }
}

void HostWindow::processEventsMovingEmbeddedWindow (unsigned long& embedded, EmbeddedMoves& moves)
{
    auto* d = asDisplay (display);
    // Syncing first queues every event caused by earlier requests, so a single call sees a
    // reparent together with the configure events that follow it.
    XSync (d, False);

    // The move goes out as a checked request on this connection, so its error comes back here
    // whatever X error handler the process has.
    auto* connection = XGetXCBConnection (d);

    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);

        if (event.type == ReparentNotify && event.xreparent.parent == window)
        {
            embedded = event.xreparent.window;
        }
        else if (event.type == ConfigureNotify && event.xconfigure.window != window && embedded != 0)
        {
            // Any ConfigureNotify except this window's own moves the recorded window. If that
            // window no longer exists, for instance one kept from an earlier host window, the
            // server answers BadWindow.
            const uint32_t position[] = { 0, 0 };
            const auto cookie = xcb_configure_window_checked (connection, (xcb_window_t) embedded,
                                                              XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
            ++moves.made;
            // xcb_request_check blocks until the server answers this move. Xcb allocates the error
            // reply with malloc, so it is released with free. Errors other than BadWindow count as
            // made but not as refused.
            if (auto* error = xcb_request_check (connection, cookie))
            {
                if (error->error_code == XCB_WINDOW)
                    ++moves.refused;
                std::free (error);
            }
        }
    }
}

int HostWindow::numChildren (bool showingOnly)
{
    auto* d = asDisplay (display);
    XSync (d, False);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return 0;

    int result = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        // IsViewable also requires this window to be mapped; a child whose attributes cannot be
        // read is not counted.
        if (! showingOnly || (XGetWindowAttributes (d, children[i], &attributes) != 0 && attributes.map_state == IsViewable))
            ++result;
    }

    if (children != nullptr)
        XFree (children);
    return result;
}
