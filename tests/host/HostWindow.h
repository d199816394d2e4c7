#pragma once

// Xlib stays in HostWindow.cpp: its macros (None, Bool, Status, True...) would collide with names
// in the plug-in interface headers.

/** A top-level X window standing in for the host's plug-in window, on the test's own display
    connection. A bare X server (Xvfb, no window manager) answers some window-manager requests
    with errors; they are logged and ignored instead of ending the process. */
class HostWindow
{
public:
    /** Throws std::runtime_error when no X display can be opened (CTest gives the editor tests
        a virtual X server). */
    HostWindow (int width, int height);
    ~HostWindow();
    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    unsigned long id() const noexcept { return window; }
    void resize (int width, int height);

    /** Clicks the left mouse button at (x, y) of this window as a user does: the server moves
        its pointer there, presses and releases the button (XTEST), and sends the events to the
        window under the pointer, the plug-in's editor if it is there. */
    void click (int x, int y);

    /** Reads and drops what the server sent this connection, as a host's event loop would. */
    void processEvents();

    /** What a host following its embedded window did: moves it made, and how many of them the
        server refused with BadWindow. */
    struct EmbeddedMoves
    {
        int made = 0;
        int refused = 0;
    };

    /** Reads what the server sent, in order, as a host does that follows the window embedded in
        its own: a window reparented into this one becomes `embedded` (which the caller keeps
        across host windows, as such a host keeps it per plug-in instance), and a ConfigureNotify
        for any child moves `embedded` to 0,0 and waits for the answer, counted in `moves`. */
    void processEventsMovingEmbeddedWindow (unsigned long& embedded, EmbeddedMoves& moves);

    /** Windows embedded in this one, and how many of them are mapped and showing. */
    int numChildren (bool showingOnly);

private:
    void* display = nullptr;
    unsigned long window = 0;
};
