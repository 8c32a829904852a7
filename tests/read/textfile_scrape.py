#!/usr/bin/python3
"""Scrapes a directory of .prom files once through node_exporter's own textfile
collector, with every other collector off, and prints the samples of our metrics.

    textfile_scrape.py DIR

Exits 0 when the collector read every file (node_textfile_scrape_error 0), 1 when it
did not (node_exporter's log, which names the fault, goes to standard error), 77 when
node_exporter is not installed.
"""
import os
import socket
import subprocess
import sys
import time
import urllib.request

EXPORTER = "/usr/bin/prometheus-node-exporter"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def scrape(url, exporter):
    deadline = time.monotonic() + 20
    while True:
        try:
            with urllib.request.urlopen(url, timeout=5) as answer:
                return answer.read().decode("utf-8")
        except OSError:
            if exporter.poll() is not None or time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def main():
    if not os.access(EXPORTER, os.X_OK):
        print("SKIP: prometheus-node-exporter is not installed")
        return 77
    port = free_port()
    exporter = subprocess.Popen(
        [EXPORTER, "--collector.disable-defaults", "--collector.textfile",
         "--collector.textfile.directory=" + sys.argv[1],
         "--web.listen-address=127.0.0.1:%d" % port],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        text = scrape("http://127.0.0.1:%d/metrics" % port, exporter)
    finally:
        exporter.terminate()
        log = exporter.communicate(timeout=10)[1].decode("utf-8", "replace")
    for line in text.splitlines():
        if line.startswith("zepral6n_"):
            print(line)
    if "node_textfile_scrape_error 0" not in text.splitlines():
        sys.stderr.write(log)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
