// A bare XEmbed system-tray host: owns _NET_SYSTEM_TRAY_S0 and docks every icon that asks.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <stdio.h>
#include <string.h>
// Claims the screen-0 system tray selection, announces it, then docks each icon that sends a dock
// request, placing icons left to right in one row until the process is killed.
int main(void)
{
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    int screen = DefaultScreen(d);
    Window root = RootWindow(d, screen);
    // A 200x32 window at the root's origin; it owns the selection and becomes the parent of every
    // docked icon.
    Window tray = XCreateSimpleWindow(d, root, 0, 0, 200, 32, 0, 0, 0);
    Atom sel = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    Atom manager = XInternAtom(d, "MANAGER", False);
    Atom orient = XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False);
    // Orientation 0 is horizontal in the system tray spec; a long is used because Xlib takes
    // format-32 property data as an array of long.
    long horizontal = 0;
    XChangeProperty(d, tray, orient, XA_CARDINAL, 32, PropModeReplace, (unsigned char*)&horizontal, 1);
    XMapWindow(d, tray);
    XSetSelectionOwner(d, sel, tray, CurrentTime);
    XEvent ev;
    // The MANAGER broadcast on the root carries the timestamp, the selection atom and the owner
    // window in l[0..2], so clients already waiting for a tray can find this one.
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = root;
    ev.xclient.message_type = manager;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = sel;
    ev.xclient.data.l[2] = tray;
    XSendEvent(d, root, False, StructureNotifyMask, &ev);
    XFlush(d);
    // Printed and flushed only after the announcement has been flushed to the server, so a process
    // reading stdout knows the tray is claimed.
    printf("ready\n");
    fflush(stdout);
    // Left edge of the next icon; each dock advances it by 32, so the icons sit at 0, 32, 64 and
    // so on.
    int x = 0;
    for (;;) {
        XNextEvent(d, &ev);
        // Opcode 0 in l[1] is the dock request, and l[2] names the icon window; all other events
        // are ignored.
        if (ev.type == ClientMessage && ev.xclient.message_type == opcode && ev.xclient.data.l[1] == 0) {
            Window icon = ev.xclient.data.l[2];
            XReparentWindow(d, icon, tray, x, 0);
            XResizeWindow(d, icon, 32, 32);
            XMapWindow(d, icon);
            x += 32;
            XFlush(d);
        }
    }
}
