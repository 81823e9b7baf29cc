#!/usr/bin/env bash
# The move panel under openbox (see panel-flow.sh).
E2E_WM=openbox
source "$(dirname "$0")/panel-flow.sh"
