"""What the tests' drivers of real clients (node_exporter, influxd, icinga2) share: the
failure they report, a free port on the loopback, and a main that turns a failure into
one line and status 1."""

import socket
import sys


class Failed(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(main):
    try:
        main()
    except Failed as e:
        print(e, file=sys.stderr)
        sys.exit(1)
