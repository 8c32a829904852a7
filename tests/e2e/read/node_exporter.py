"""Prometheus files checked by their real consumer: Debian's node_exporter with only
its textfile collector, on 127.0.0.1 at a free port, over a directory of *.prom files.

    node_exporter.py scrape DIR
        One scrape; prints the samples that the files gave, as the collector exports
        them (its own samples left out).
    node_exporter.py poll DIR STOPFILE --samples N
        Scrapes again and again until STOPFILE exists; every scrape must export
        exactly N samples of the files. Prints how many scrapes it made.

A scrape passes when node_textfile_scrape_error is 0 and every *.prom file in DIR was
read (its node_textfile_mtime_seconds is exported): the collector rejects a whole file
for a sample time stamp, a type clash or a line it cannot parse. Exit status 0 when
every scrape passed, 1 with the reason (and the collector's complaints) on standard
error, 77 when node_exporter is not installed. Other tests use it as it is."""
import argparse
import glob
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

from harness import Failed, free_port

EXPORTER = "/usr/bin/prometheus-node-exporter"
# What the exporter says of itself, beside the samples of the files.
OWN = ("node_", "promhttp_", "go_", "process_")


class Exporter:
    """node_exporter on a directory, from start to stop."""

    def __init__(self, directory):
        self.directory = os.path.abspath(directory)
        self.log = tempfile.TemporaryFile(mode="w+")
        # The port is free when asked for, but another program may take it before the
        # exporter binds it; then the exporter ends, and another port is tried.
        for _ in range(5):
            self.url = f"http://127.0.0.1:{free_port()}/metrics"
            self.process = subprocess.Popen(
                [EXPORTER, "--collector.disable-defaults", "--collector.textfile",
                 f"--collector.textfile.directory={self.directory}",
                 f"--web.listen-address={self.url.split('/')[2]}",
                 "--web.disable-exporter-metrics"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log)
            if self._listening():
                return
        raise Failed(f"node_exporter did not start: {self.complaints()}")

    def _listening(self):
        until = time.monotonic() + 10
        while time.monotonic() < until:
            if self.process.poll() is not None:
                return False
            try:
                urllib.request.urlopen(self.url, timeout=5).read()
                return True
            except OSError:
                time.sleep(0.02)
        return False

    def complaints(self):
        self.log.seek(0)
        return "".join(line for line in self.log if "level=error" in line) or "none"

    def samples(self):
        """Every sample of one scrape, the exporter's own too, as lines of the exposition
        format, whatever the collector thought of the files."""
        text = urllib.request.urlopen(self.url, timeout=10).read().decode()
        return [line for line in text.splitlines() if line and not line.startswith("#")]

    def scrape(self):
        """The samples of the files, as lines of the exposition format."""
        lines = self.samples()
        if "node_textfile_scrape_error 0" not in lines:
            raise Failed(f"the collector reports a scrape error: {self.complaints()}")
        for path in glob.glob(os.path.join(self.directory, "*.prom")):
            if not any(line.startswith(f'node_textfile_mtime_seconds{{file="{path}"}}')
                       for line in lines):
                raise Failed(f"{path} was not read: {self.complaints()}")
        return [line for line in lines if not line.startswith(OWN)]

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    args = argparse.ArgumentParser()
    args.add_argument("mode", choices=("scrape", "poll"))
    args.add_argument("dir")
    args.add_argument("stop", nargs="?")
    args.add_argument("--samples", type=int)
    a = args.parse_args()
    if not os.access(EXPORTER, os.X_OK):
        print(f"{EXPORTER} is not installed", file=sys.stderr)
        return 77
    exporter = None
    try:
        exporter = Exporter(a.dir)
        if a.mode == "scrape":
            print("\n".join(exporter.scrape()))
            return 0
        # The file is written first after the exporter has started.
        until = time.monotonic() + 10
        while not glob.glob(os.path.join(a.dir, "*.prom")):
            if time.monotonic() > until:
                raise Failed(f"no *.prom file appeared in {a.dir}")
            time.sleep(0.01)
        scrapes = 0
        while True:
            stopping = os.path.exists(a.stop)
            samples = exporter.scrape()
            scrapes += 1
            if len(samples) != a.samples:
                raise Failed(f"scrape {scrapes} exported {len(samples)} samples, "
                             f"not {a.samples}: {samples}")
            if stopping:
                break
            time.sleep(0.005)  # often, but leaving the machine to others
        print(f"{scrapes} scrapes")
        return 0
    except (Failed, OSError) as e:
        print(f"node_exporter.py: {e}", file=sys.stderr)
        return 1
    finally:
        if exporter:
            exporter.stop()


if __name__ == "__main__":
    sys.exit(main())
