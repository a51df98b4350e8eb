#!/bin/sh
# Stands in for the system `kill` in the tests: records each call's arguments, then signals for real.
printf '%s\n' "$*" >> "$VELMORA_KILL_LOG"
exec /usr/bin/env kill "$@"
