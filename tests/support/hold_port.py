#!/usr/bin/python3
"""Holds a serial port as another program would: opens it, makes the line raw, claims
it for exclusive use, then writes every byte it reads to a log. SIGTERM gives the claim
up and ends it (the claim belongs to the terminal, not to our descriptor, and would
outlast our close while the other side keeps the terminal open).

    hold_port.py PORT LOG

The log is created empty once the claim is made, so a test can wait for the file.
"""
import fcntl
import os
import select
import signal
import sys
import termios
import tty


def main():
    port, log = sys.argv[1], sys.argv[2]
    fd = os.open(port, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    fcntl.ioctl(fd, termios.TIOCEXCL)

    def release(_signal, _frame):
        fcntl.ioctl(fd, termios.TIOCNXCL)
        sys.exit(0)

    signal.signal(signal.SIGTERM, release)
    with open(log + ".part", "wb", buffering=0) as out:
        os.rename(log + ".part", log)
        while True:
            select.select([fd], [], [])
            data = os.read(fd, 256)
            if not data:
                return
            out.write(data)


if __name__ == "__main__":
    main()
