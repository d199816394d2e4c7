#pragma once

namespace juce { class Component; }

/** Keeps the X window id of the last closed editor window valid for a host that moves a
    window it no longer should.

    Some Linux hosts of the 2.4 interface remember the last window they saw reparented into
    their plug-in window and, when the editor opens again, move that one before they notice the
    new window. It was destroyed when the editor closed, so the server answers BadWindow, and the
    host's X error handler may end the host. So as an editor opens, an invisible 1x1 input-only
    window is created under the closed window's id, inside an unmapped holder, on JUCE's own X
    connection (the id is in that connection's range): the host's move then lands on it.
    Only the newest stand-in is kept; all go with this object.

    Message thread. Does nothing without an X display or without libX11-xcb. Requests go out
    checked, so a refusal (such as an id already taken) comes back here and is dropped, never
    reaching the host's error handler. */
class ClosedWindowStandIn
{
public:
    ClosedWindowStandIn() = default;
    ~ClosedWindowStandIn();
    ClosedWindowStandIn (const ClosedWindowStandIn&) = delete;
    ClosedWindowStandIn& operator= (const ClosedWindowStandIn&) = delete;

    /** Call as an editor is created, before the host gets its new window: stands in for the
        window the previous editor was shown in (destroyed when it closed), in place of any older
        stand-in. */
    void editorOpening();

    /** Call from the editor's parentHierarchyChanged(): remembers the window the host embeds the
        editor in (its top-level component's window). The editor is taken out of that window
        before it is deleted, so this is the place to learn it. */
    void editorHierarchyChanged (juce::Component& editor);

private:
    unsigned long lastWindow = 0;     // the window the latest editor was shown in
    unsigned long standIn = 0;        // the id currently held (a closed window's id), or 0
    unsigned long holder = 0;         // the unmapped parent of the stand-in, or 0
};
