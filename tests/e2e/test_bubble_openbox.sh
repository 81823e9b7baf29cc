#!/usr/bin/env bash
# The feedback bubble under openbox, with no compositing manager (an opaque bubble with clipped corners). Argument 1: the kestrin binary.
export E2E_WM=openbox
source "$(dirname "$0")/bubble-flow.sh"
