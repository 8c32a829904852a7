# Sourced first by the tests that read the window through the accessibility bus. Unless
# it runs there already, the test is run again inside a session bus of its own, which
# starts the accessibility bus when it is first asked; both keep their sockets and
# settings in a runtime directory of this run alone. A11Y_TOOLS names what the test
# needs beside the buses.
PYTHON=/usr/bin/python3
if [ -z "${ZEPRAL_A11Y_SESSION:-}" ]; then
  source "$(dirname "${BASH_SOURCE[0]}")/../../support/fake_system.sh"
  for tool in dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd \
    ${A11Y_TOOLS:-}; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  "$PYTHON" -c 'import pyatspi' 2>/dev/null || skip "no pyatspi for $PYTHON"
  runtime=$(mktemp -d /tmp/zepral-a11y-bus.XXXXXX)
  XDG_RUNTIME_DIR=$runtime HOME=$runtime ZEPRAL_A11Y_SESSION=1 dbus-run-session -- bash "$0" "$@"
  status=$?
  rm -rf "$runtime"
  exit $status
fi
