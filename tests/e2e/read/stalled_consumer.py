"""Runs a command whose standard output is a small pipe that nobody reads, waits until
the pipe is full and the command blocked on it, sends SIGTERM, and prints how the
command ended and how long after the signal: "ended MS STATUS" (STATUS as Python's
returncode: -15 for death by SIGTERM), or "hung" when it had not ended after 30 s."""
import fcntl
import os
import signal
import subprocess
import sys
import termios
import time

F_SETPIPE_SZ = 1031


def unread(fd):
    buf = bytearray(4)
    fcntl.ioctl(fd, termios.FIONREAD, buf)
    return int.from_bytes(buf, sys.byteorder)


def main():
    r, w = os.pipe()
    size = fcntl.fcntl(w, F_SETPIPE_SZ, 4096)
    proc = subprocess.Popen(sys.argv[1:], stdout=w)
    os.close(w)
    until = time.monotonic() + 20
    # Full: less room than one more line of the command's output.
    while unread(r) < size - 256:
        if proc.poll() is not None or time.monotonic() > until:
            print("never filled the pipe: %d bytes, status %s" % (unread(r), proc.poll()))
            return 1
        time.sleep(0.01)
    # Long enough that the command is waiting on the pipe, not between two writes.
    time.sleep(0.3)
    sent = time.monotonic()
    proc.send_signal(signal.SIGTERM)
    try:
        status = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        print("hung")
        return 0
    print("ended %d %d" % ((time.monotonic() - sent) * 1000, status))
    return 0


sys.exit(main())
