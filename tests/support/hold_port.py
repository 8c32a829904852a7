#!/usr/bin/python3
"""Holds a serial port as another program would: opens it, makes the line raw, claims
it for exclusive use, then writes every byte it reads to a log. SIGTERM gives the claim
up and ends it (the claim belongs to the terminal, not to our descriptor, and would
outlast our close while the other side keeps the terminal open).

    hold_port.py [--lock] [--for SECONDS] PORT LOG

--lock takes the port's lock instead, as our programs take it before their claim;
--for lets go by itself after that long. The log is created empty once the claim (or
the lock) is made, so a test can wait for the file.
"""
import fcntl
import os
import select
import signal
import sys
import termios
import tty


def main():
    args = sys.argv[1:]
    lock = "--lock" in args
    if lock:
        args.remove("--lock")
    hold_for = None
    if "--for" in args:
        at = args.index("--for")
        hold_for = float(args[at + 1])
        del args[at:at + 2]
    port, log = args
    fd = os.open(port, os.O_RDWR | os.O_NOCTTY)
    if lock:
        fcntl.flock(fd, fcntl.LOCK_EX)
    else:
        tty.setraw(fd)
        fcntl.ioctl(fd, termios.TIOCEXCL)

    def release(_signal, _frame):
        if not lock:
            fcntl.ioctl(fd, termios.TIOCNXCL)
        sys.exit(0)

    signal.signal(signal.SIGTERM, release)
    signal.signal(signal.SIGALRM, release)
    if hold_for is not None:
        signal.setitimer(signal.ITIMER_REAL, hold_for)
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
