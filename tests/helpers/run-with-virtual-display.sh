#!/usr/bin/env bash
# Runs a command under a virtual X server (Xvfb) of its own, which is stopped afterwards:
#
#   tests/helpers/run-with-virtual-display.sh 1024x768x24 program [args...]
#
# The server picks a free display number itself and reports it once it accepts connections
# (-displayfd), so no other server can take the number between choosing it and starting, and
# any number of these can start at once. -noreset keeps the server as it is when its last client
# disconnects: by default it resets then, and a client that connects during the reset (the next
# test opening its window, on a busy machine) fails to open the display.
set -uo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 WIDTHxHEIGHTxDEPTH program [args...]" >&2
    exit 2
fi
screen="$1"; shift

dir="$(mktemp -d -t tarvolin-display.XXXXXX)" || exit 1
server=
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
        server=
    fi
}
trap 'stop_server; rm -rf "$dir"' EXIT
trap 'exit 143' TERM INT HUP

# The server accepts whatever cookies its -auth file holds, whatever display they are listed
# under; clients look theirs up by the display number, added once it is known.
auth="$dir/Xauthority"
cookie="$(mcookie)"
: >"$auth" && xauth -q -f "$auth" add :0 . "$cookie" || exit 1

display=
for attempt in 1 2 3 4 5; do
    rm -f "$dir/ready"
    mkfifo "$dir/ready" || exit 1
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -auth "$auth" \
        3>"$dir/ready" >"$dir/server.log" 2>&1 &
    server=$!

    # Blocks until the server writes its display number, or ends (and the pipe with it).
    if read -r -t 60 display <"$dir/ready" && [ -n "$display" ]; then
        break
    fi

    echo "$0: the virtual X server did not start (attempt $attempt):" >&2
    cat "$dir/server.log" >&2
    stop_server
    display=
done

if [ -z "$display" ]; then
    echo "$0: no virtual X server" >&2
    exit 1
fi

xauth -q -f "$auth" add ":$display" . "$cookie" || exit 1

DISPLAY=":$display" XAUTHORITY="$auth" "$@"
status=$?
exit "$status"
