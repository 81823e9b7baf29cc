#!/usr/bin/env bash
# The move panel under GNOME's window manager, mutter, which guards the focus (see panel-flow.sh).
E2E_WM=mutter
source "$(dirname "$0")/panel-flow.sh"
