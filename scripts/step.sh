#!/bin/sh
# Runs one step of the build with one line to say so: its output goes to a log, which is shown only
# when the step fails. VERBOSE=1 shows all of it as it comes.
#   step.sh LABEL LOG COMMAND [ARGS...]
label=$1
log=$2
shift 2
echo "== $label"
if [ "${VERBOSE:-0}" = 1 ]; then
  exec "$@"
fi
mkdir -p "$(dirname "$log")"
if "$@" >"$log" 2>&1; then
  exit 0
else
  status=$?
fi
cat "$log" >&2
echo "== $label failed (exit status $status); its output is in $log" >&2
exit $status
