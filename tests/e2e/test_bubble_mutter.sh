#!/usr/bin/env bash
# The feedback bubble under mutter, which composites (a translucent bubble). Argument 1: the kestrin binary.
export E2E_WM=mutter
source "$(dirname "$0")/bubble-flow.sh"
