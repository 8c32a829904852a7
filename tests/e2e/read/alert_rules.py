"""The alerting rules tested on what Prometheus would hold: textfile directories as the
real node_exporter exports them, one scrape a minute, turned into promtool's input
series, and `promtool test rules` on them.

    alert_rules.py RULES CASES

CASES has a line per case, then a line per alert that the case must fire, fields
separated by " | ":
    case | NAME | PHASE...
    fires | MINUTE | ALERT | SUMMARY | LABEL=VALUE | ...
A PHASE is DIR*MINUTES: the directory's file is written again every minute (each
minute's file has DIR's samples, its time stamps moved to that minute); or DIR=MINUTES:
written once at the phase's first minute and then left alone. The case's clock starts
at 0. Each DIR is scraped once by node_exporter; its zepral6n series and
node_textfile_scrape_error are kept, with the labels job and instance that Prometheus
gives a target's series, and without empty labels, which Prometheus drops. A series
that a minute no longer has is marked stale, as Prometheus marks it.

An alert that fires from MINUTE (its condition holds from then on) must not be firing
one minute before its for: has passed, and must then be firing with exactly those
labels (its severity added) and that summary, its description as the rules give it,
to the end of the case; then, and at the end of a case without alerts, no other alert
of the rules fires.

Prints each case's alerts and when they fired. Exit status 0 when every case passed,
1 with promtool's complaint, 77 when node_exporter is not installed."""
import json
import os
import re
import subprocess
import sys
import tempfile

import yaml
from prometheus_client.parser import text_string_to_metric_families

from harness import Failed, run
from node_exporter import EXPORTER, Exporter

TARGET = {"job": "node", "instance": "sensors:9100"}
KEPT = re.compile(r"^(zepral6n_|node_textfile_scrape_error\b)")


def exported(directory):
    """The kept samples of one scrape of directory: {(name, labels): value}."""
    exporter = Exporter(directory)
    try:
        lines = [line for line in exporter.samples() if KEPT.match(line)]
    finally:
        exporter.stop()
    samples = {}
    for family in text_string_to_metric_families("\n".join(lines) + "\n"):
        for s in family.samples:
            labels = {k: v for k, v in s.labels.items() if v != ""}
            labels.update(TARGET)
            samples[(s.name, tuple(sorted(labels.items())))] = s.value
    return samples


def moved(samples, written):
    """The samples of a file written at the test's second written: every time stamp
    moved by as much as its time of writing."""
    key = next((k for k in samples if k[0] == "zepral6n_last_write_timestamp_seconds"), None)
    if key is None:
        return samples
    shift = written - samples[key]
    return {k: v + shift if k[0].endswith("_timestamp_seconds") else v
            for k, v in samples.items()}


def minutes(phases, scraped):
    """What each minute of a case holds, from its phases."""
    out = []
    for phase in phases:
        kind = "*" if "*" in phase else "="
        directory, count = phase.rsplit(kind, 1)
        start = len(out)
        for m in range(start, start + int(count)):
            written = m if kind == "*" else start
            out.append(moved(scraped[directory], written * 60))
    return out


def input_series(held):
    keys = sorted({k for minute in held for k in minute})
    series = []
    for name, labels in keys:
        values, there = [], False
        for minute in held:
            if (name, labels) in minute:
                values.append(repr(minute[(name, labels)]))
                there = True
            else:
                values.append("stale" if there else "_")
                there = False
        text = ",".join(f'{k}={json.dumps(v)}' for k, v in labels)
        series.append({"series": f"{name}{{{text}}}", "values": " ".join(values)})
    return series


def parse_cases(path):
    cases = []
    for line in open(path):
        if not line.strip():
            continue
        kind, *fields = [f.strip() for f in line.rstrip("\n").split(" | ")]
        if kind == "case":
            cases.append({"name": fields[0], "phases": fields[1].split(), "fires": []})
        elif kind == "fires":
            minute, alert, summary, *labels = fields
            cases[-1]["fires"].append({
                "minute": int(minute), "alert": alert, "summary": summary,
                "labels": dict(label.split("=", 1) for label in labels)})
        else:
            raise Failed(f"{path}: a line of unknown kind: {line}")
    return cases


def duration_minutes(text):
    m = re.fullmatch(r"(\d+)m", text)
    if not m:
        raise Failed(f"a for: of {text}: the test counts whole minutes")
    return int(m.group(1))


def test_of(case, rules, scraped):
    held = minutes(case["phases"], scraped)
    checks, report = [], []
    for f in case["fires"]:
        rule = rules[f["alert"]]
        f["at"] = f["minute"] + duration_minutes(rule["for"])
        if f["at"] >= len(held):
            raise Failed(f"{case['name']}: {f['alert']} is due at {f['at']}m, after the case ends")
        checks.append({"eval_time": f"{f['at'] - 1}m", "alertname": f["alert"], "exp_alerts": []})
        report.append(f"{f['alert']} after {rule['for']}, at {f['at']}m")
    # Once due, an alert fires on to the end of its case.
    for at in sorted({f["at"] for f in case["fires"]} or {len(held) - 1}):
        for alert, rule in rules.items():
            expected = [{
                "exp_labels": dict(f["labels"], severity=rule["labels"]["severity"]),
                "exp_annotations": {"summary": f["summary"],
                                    "description": rule["annotations"]["description"]}}
                for f in case["fires"] if f["alert"] == alert and f["at"] <= at]
            checks.append({"eval_time": f"{at}m", "alertname": alert, "exp_alerts": expected})
    test = {"name": case["name"], "interval": "1m", "input_series": input_series(held),
            "alert_rule_test": checks}
    return test, f"{case['name']}: " + (", ".join(report) or "no alert")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    if not os.access(EXPORTER, os.X_OK):
        print(f"{EXPORTER} is not installed", file=sys.stderr)
        sys.exit(77)
    rules_file, cases_file = sys.argv[1:]
    rules = {r["alert"]: r for g in yaml.safe_load(open(rules_file))["groups"]
             for r in g["rules"] if "alert" in r}
    cases = parse_cases(cases_file)
    directories = {p.rsplit("*" if "*" in p else "=", 1)[0] for c in cases for p in c["phases"]}
    scraped = {d: exported(d) for d in sorted(directories)}
    tests, report = [], []
    for case in cases:
        test, line = test_of(case, rules, scraped)
        tests.append(test)
        report.append(line)
    with tempfile.TemporaryDirectory(prefix="zepral-alerts.") as base:
        path = os.path.join(base, "tests.yml")
        with open(path, "w") as f:
            # JSON is YAML, and needs no quoting rules of its own.
            json.dump({"rule_files": [os.path.abspath(rules_file)], "evaluation_interval": "1m",
                       "tests": tests}, f, indent=1)
        result = subprocess.run(["promtool", "test", "rules", path], capture_output=True,
                                text=True, timeout=120)
        if result.returncode != 0:
            raise Failed(f"promtool test rules: {result.stdout}{result.stderr}")
    print("\n".join(report))


if __name__ == "__main__":
    run(main)
