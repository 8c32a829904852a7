"""Reads a Prometheus file over and over, as a collector may at any moment, until a
stop file appears; every read must be one whole reading, as the client library's
parser of the text exposition format reads it.

    poll_metrics.py --port PORT --celsius V[,V...] FILE STOPFILE

Prints how many reads it made and how many different contents it saw. Whether the
collector accepts the file is node_exporter.py's to check."""
import argparse
import os
import sys
import time

from prometheus_client.parser import text_string_to_metric_families

FAMILIES = ("zepral6n_temperature_celsius", "zepral6n_reading_timestamp_seconds",
            "zepral6n_reading_ok", "zepral6n_sensors_found")


def problem(text, port, celsius):
    """What keeps text from being one whole good reading of celsius, or None."""
    if not text.endswith("\n"):
        return "does not end with a line feed"
    try:
        families = list(text_string_to_metric_families(text))
    except ValueError as e:
        return f"does not parse: {e}"
    if tuple(f.name for f in families) != FAMILIES:
        return f"families {[f.name for f in families]}"
    samples = {}
    for f in families:
        for s in f.samples:
            if s.name == "zepral6n_sensors_found":
                if s.labels or s.value != 1:
                    return f"{s.name} {s.labels} {s.value}"
                continue
            if s.labels != {"port": port, "serial": "", "name": ""}:
                return f"{s.name} has labels {s.labels}"
            samples[s.name] = s.value
    if samples.get("zepral6n_temperature_celsius") != float(celsius):
        return f"temperature {samples.get('zepral6n_temperature_celsius')}"
    if samples.get("zepral6n_reading_ok") != 1:
        return f"reading_ok {samples.get('zepral6n_reading_ok')}"
    return None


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
        why = [problem(text, a.port, v) for v in values]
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
