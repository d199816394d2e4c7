// JUCE declares its X11 window system (and with it the display connection) only when asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/ClosedWindowStandIn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <xcb/xcb.h>

#include <dlfcn.h>

#include <cstdlib>

namespace
{
    /** The XCB calls used here, loaded at first use as JUCE loads libX11, so that the plug-in
        still loads on a machine without X. */
    struct Xcb
    {
        decltype (&xcb_generate_id) generateId = nullptr;
        decltype (&xcb_create_window_checked) createWindow = nullptr;
        decltype (&xcb_destroy_window_checked) destroyWindow = nullptr;
        decltype (&xcb_request_check) requestCheck = nullptr;
        xcb_connection_t* (*connectionOfDisplay) (::Display*) = nullptr;   // XGetXCBConnection

        static const Xcb& get()
        {
            static const Xcb xcb;
            return xcb;
        }

        bool isLoaded() const noexcept
        {
            return generateId != nullptr && createWindow != nullptr && destroyWindow != nullptr
                && requestCheck != nullptr && connectionOfDisplay != nullptr;
        }

        /** JUCE's display connection, or nullptr when there is none (no X display). */
        xcb_connection_t* juceConnection() const
        {
            if (! isLoaded())
                return nullptr;

            if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
                if (auto* display = windowSystem->getDisplay())
                    return connectionOfDisplay (display);

            return nullptr;
        }

        /** Waits for a checked request's answer; an error is dropped. */
        bool succeeded (xcb_connection_t* connection, xcb_void_cookie_t cookie) const
        {
            auto* error = requestCheck (connection, cookie);
            const bool ok = error == nullptr;
            std::free (error);
            return ok;
        }

    private:
        Xcb()
        {
            // Both stay loaded for the life of the process.
            auto* xcb = dlopen ("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
            auto* x11Xcb = dlopen ("libX11-xcb.so.1", RTLD_LAZY | RTLD_LOCAL);

            if (xcb == nullptr || x11Xcb == nullptr)
                return;

            generateId = reinterpret_cast<decltype (generateId)> (dlsym (xcb, "xcb_generate_id"));
            createWindow = reinterpret_cast<decltype (createWindow)> (dlsym (xcb, "xcb_create_window_checked"));
            destroyWindow = reinterpret_cast<decltype (destroyWindow)> (dlsym (xcb, "xcb_destroy_window_checked"));
            requestCheck = reinterpret_cast<decltype (requestCheck)> (dlsym (xcb, "xcb_request_check"));
            connectionOfDisplay = reinterpret_cast<decltype (connectionOfDisplay)> (dlsym (x11Xcb, "XGetXCBConnection"));
        }
    };
}

ClosedWindowStandIn::~ClosedWindowStandIn()
{
    if (holder == 0)
        return;

    // Its stand-in goes with it. Without JUCE's display, both went when it closed.
    const auto& xcb = Xcb::get();
    if (auto* connection = xcb.juceConnection())
        xcb.succeeded (connection, xcb.destroyWindow (connection, (xcb_window_t) holder));
}

void ClosedWindowStandIn::editorHierarchyChanged (juce::Component& editor)
{
    // Without a peer the editor is off screen (not yet shown, or being deleted): the window it
    // was last shown in still counts.
    if (auto* peer = editor.getPeer())
        lastWindow = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
}

void ClosedWindowStandIn::editorOpening()
{
    if (lastWindow == 0 || lastWindow == standIn)
        return;

    const auto& xcb = Xcb::get();
    auto* connection = xcb.juceConnection();
    if (connection == nullptr)
        return;

    if (holder == 0)
    {
        auto* display = juce::XWindowSystem::getInstanceWithoutCreating()->getDisplay();
        auto* x11 = juce::X11Symbols::getInstance();
        const auto root = (xcb_window_t) x11->xRootWindow (display, x11->xDefaultScreen (display));

        const auto id = xcb.generateId (connection);
        if (id == (uint32_t) -1)
            return;

        // Never mapped; override-redirect keeps a window manager out of its way all the same.
        const uint32_t overrideRedirect = 1;
        if (! xcb.succeeded (connection, xcb.createWindow (connection, 0, id, root, 0, 0, 1, 1, 0,
                                                           XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                                           XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect)))
            return;

        holder = id;
    }

    // The host follows only the newest window, so an older stand-in is no longer needed.
    if (standIn != 0)
    {
        xcb.succeeded (connection, xcb.destroyWindow (connection, (xcb_window_t) standIn));
        standIn = 0;
    }

    if (xcb.succeeded (connection, xcb.createWindow (connection, 0, (xcb_window_t) lastWindow, (xcb_window_t) holder,
                                                     0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                                                     XCB_COPY_FROM_PARENT, 0, nullptr)))
        standIn = lastWindow;
}
