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
            "zepral6n_reading_ok", "zepral6n_reading_status", "zepral6n_sensor_info",
            "zepral6n_sensors_found", "zepral6n_readings_failed",
            "zepral6n_last_write_timestamp_seconds")
# The label-free series of one good reading ("time" for a time stamp).
FILE_SERIES = {"zepral6n_sensors_found": 1, "zepral6n_readings_failed": 0,
               "zepral6n_last_write_timestamp_seconds": "time"}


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
    samples, statuses = {}, {}
    for f in families:
        for s in f.samples:
            if s.name in FILE_SERIES:
                want = FILE_SERIES[s.name]
                if s.labels or (s.value != want if want != "time" else s.value < 1e9):
                    return f"{s.name} {s.labels} {s.value}"
                continue
            labels = dict(s.labels)
            if s.name == "zepral6n_reading_status":
                statuses[labels.pop("status", None)] = s.value
            # No serial number: the port is the sensor's identity in every series.
            if labels != {"serial": "", "name": "", "port": port}:
                return f"{s.name} has labels {s.labels}"
            samples[s.name] = s.value
    if samples.get("zepral6n_temperature_celsius") != float(celsius):
        return f"temperature {samples.get('zepral6n_temperature_celsius')}"
    if samples.get("zepral6n_reading_ok") != 1:
        return f"reading_ok {samples.get('zepral6n_reading_ok')}"
    if statuses != {s: float(s == "ok") for s in
                    ("ok", "timeout", "err", "noport", "busy", "missing")}:
        return f"statuses {statuses}"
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
