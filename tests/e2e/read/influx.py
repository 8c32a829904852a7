"""Line protocol checked by its real consumer: Debian's InfluxDB 1.6 (influxd) on
127.0.0.1 at free ports with its data in a temporary folder, written through its HTTP
write API and read back with a query of its command-line client (influx).

    influx.py roundtrip LINES
        Posts the file LINES to a new database (the write must answer 204), then
        prints every point of the measurement zepral6n as InfluxDB holds it, in the
        order of time and then of the tags: the time stamp in nanoseconds, a tab, and
        its tags and fields as one JSON object with sorted keys (a key that the point
        lacks is null).

    influx.py serve DATABASE COMMAND...
        Runs COMMAND with INFLUX_URL (http://127.0.0.1:PORT) in its environment, for it
        to use the server as it will, then prints the points of DATABASE as roundtrip
        does (nothing when there is no such database).

Exit status 0 when the write was taken (COMMAND ended with 0), 1 with the reason (and
influxd's complaints) on standard error, 77 when InfluxDB is not installed."""
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

from harness import Failed, free_port, run

INFLUXD = "/usr/bin/influxd"
INFLUX = "/usr/bin/influx"


class Server:
    """influxd on a folder of its own, from start to stop."""

    def __init__(self, base):
        self.log = open(os.path.join(base, "influxd.log"), "w+")
        # A port is free when asked for, but another program may take it first; then
        # influxd ends, and other ports are tried.
        for _ in range(5):
            self.port, rpc = free_port(), free_port()
            conf = os.path.join(base, "influxdb.conf")
            with open(conf, "w") as f:
                f.write(f'reporting-disabled = true\nbind-address = "127.0.0.1:{rpc}"\n'
                        f'[meta]\n  dir = "{base}/meta"\n'
                        f'[data]\n  dir = "{base}/data"\n  wal-dir = "{base}/wal"\n'
                        '  query-log-enabled = false\n'
                        f'[http]\n  bind-address = "127.0.0.1:{self.port}"\n'
                        '  log-enabled = false\n'
                        '[monitor]\n  store-enabled = false\n'
                        '[continuous_queries]\n  enabled = false\n')
            self.process = subprocess.Popen([INFLUXD, "-config", conf], stdin=subprocess.DEVNULL,
                                            stdout=self.log, stderr=subprocess.STDOUT)
            if self._answering():
                return
            self.stop()
        raise Failed(f"influxd did not start: {self.complaints()}")

    def url(self, path, **query):
        return f"http://127.0.0.1:{self.port}{path}?" + urllib.parse.urlencode(query)

    def _answering(self):
        until = time.monotonic() + 20
        while time.monotonic() < until:
            if self.process.poll() is not None:
                return False
            try:
                with urllib.request.urlopen(self.url("/ping"), timeout=5) as r:
                    if r.status == 204:
                        return True
            except OSError:
                pass
            time.sleep(0.05)
        return False

    def complaints(self):
        self.log.seek(0)
        return self.log.read()[-3000:] or "none"

    def post(self, path, data, **query):
        request = urllib.request.Request(self.url(path, **query), data=data, method="POST")
        try:
            with urllib.request.urlopen(request, timeout=30) as r:
                return r.status, r.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def points(server, database):
    """Every point of the measurement zepral6n in database, as lines to print."""
    query = subprocess.run(
        [INFLUX, "-host", "127.0.0.1", "-port", str(server.port), "-database", database,
         "-format", "json", "-precision", "ns", "-execute", "SELECT * FROM zepral6n"],
        capture_output=True, text=True, timeout=60)
    if query.returncode != 0:
        raise Failed(f"influx: {query.stdout}{query.stderr}")
    found = []
    for result in json.loads(query.stdout)["results"]:
        for series in result.get("series", []):
            for values in series["values"]:
                point = dict(zip(series["columns"], values))
                stamp = point.pop("time")
                found.append((stamp, json.dumps(point, sort_keys=True, ensure_ascii=False)))
    return [f"{stamp}\t{point}" for stamp, point in sorted(found)]


def roundtrip(lines):
    with tempfile.TemporaryDirectory(prefix="zepral-influx.") as base:
        server = Server(base)
        try:
            status, body = server.post("/query", None, q="CREATE DATABASE zepral")
            if status != 200:
                raise Failed(f"CREATE DATABASE: {status} {body}")
            status, body = server.post("/write", lines, db="zepral", precision="ns")
            if status != 204:
                raise Failed(f"the write API answered {status}: {body}")
            found = points(server, "zepral")
        except Failed as e:
            raise Failed(f"{e}\ninfluxd: {server.complaints()}")
        finally:
            server.stop()
    for line in found:
        print(line)


def serve(database, command):
    with tempfile.TemporaryDirectory(prefix="zepral-influx.") as base:
        server = Server(base)
        try:
            env = dict(os.environ, INFLUX_URL=f"http://127.0.0.1:{server.port}")
            ran = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, timeout=600)
            if ran.returncode != 0:
                raise Failed(f"{command[0]} ended with status {ran.returncode}")
            status, body = server.post("/query", None, q="SHOW DATABASES")
            found = points(server, database) if f'"{database}"' in body else []
        except Failed as e:
            raise Failed(f"{e}\ninfluxd: {server.complaints()}")
        finally:
            server.stop()
    for line in found:
        print(line)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "roundtrip":
        mode = roundtrip
    elif len(sys.argv) > 3 and sys.argv[1] == "serve":
        mode = serve
    else:
        sys.exit(__doc__)
    if not (os.access(INFLUXD, os.X_OK) and os.access(INFLUX, os.X_OK)):
        print("influxd or influx is not installed (influxdb, influxdb-client)", file=sys.stderr)
        sys.exit(77)
    if mode is roundtrip:
        with open(sys.argv[2], "rb") as f:
            roundtrip(f.read())
    else:
        serve(sys.argv[2], sys.argv[3:])


if __name__ == "__main__":
    run(main)
