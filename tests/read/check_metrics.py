"""Reads a zepral6n-read Prometheus file back with the client library's parser of the
text exposition format and checks that it is one whole reading:

    check_metrics.py --port PORT --celsius VALUE|- --ok 0|1 FILE

Exit status 0 when it is, 1 with the reason on standard error when it is not."""
import argparse
import sys

from prometheus_client.parser import text_string_to_metric_families

FAMILIES = ("zepral6n_temperature_celsius", "zepral6n_reading_timestamp_seconds",
            "zepral6n_reading_ok")


def problem(text, port, celsius, ok):
    """What is wrong with text, or None."""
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
        if f.type != "gauge" or not f.documentation:
            return f"{f.name} has type {f.type!r} and help {f.documentation!r}"
        for s in f.samples:
            if s.labels != {"port": port}:
                return f"{s.name} has labels {s.labels}"
            samples[s.name] = s.value
    if celsius == "-":
        if "zepral6n_temperature_celsius" in samples:
            return "a failed reading has a temperature"
    elif samples.get("zepral6n_temperature_celsius") != float(celsius):
        return f"temperature {samples.get('zepral6n_temperature_celsius')}"
    if samples.get("zepral6n_reading_ok") != float(ok):
        return f"reading_ok {samples.get('zepral6n_reading_ok')}"
    if samples.get("zepral6n_reading_timestamp_seconds", 0) < 1.7e9:
        return f"timestamp {samples.get('zepral6n_reading_timestamp_seconds')}"
    return None


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--port", required=True)
    args.add_argument("--celsius", required=True)
    args.add_argument("--ok", required=True)
    args.add_argument("file")
    a = args.parse_args()
    with open(a.file, encoding="utf-8") as f:
        why = problem(f.read(), a.port, a.celsius, a.ok)
    if why:
        print(f"{a.file}: {why}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
