"""Reads a Prometheus file over and over, as a collector may at any moment, until a
stop file appears; every read must be one whole reading.

    poll_metrics.py --port PORT --celsius V[,V...] FILE STOPFILE

Prints how many reads it made and how many different contents it saw."""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_metrics import problem  # noqa: E402


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--port", required=True)
    args.add_argument("--celsius", required=True)
    args.add_argument("file")
    args.add_argument("stop")
    a = args.parse_args()
    values = a.celsius.split(",")
    reads, seen, contents = 0, False, set()
    while True:
        stopping = os.path.exists(a.stop)
        try:
            with open(a.file, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            if seen:
                print("the file was gone for a moment", file=sys.stderr)
                return 1
            if stopping:
                print("the file never appeared", file=sys.stderr)
                return 1
            continue
        seen = True
        reads += 1
        why = [problem(text, a.port, v, "1") for v in values]
        if all(why):
            print(f"read {reads}: {why[0]}\n{text!r}", file=sys.stderr)
            return 1
        contents.add(text)
        time.sleep(0.0005)  # a busy reader, but one that leaves the machine to others
        if stopping:
            break
    print(f"{reads} reads, {len(contents)} different contents")
    return 0


if __name__ == "__main__":
    sys.exit(main())
