"""zepral6n-read --check run by its real host: Debian's icinga2 in the foreground, as
the user running the test, with a configuration of its own in a temporary folder (its
own lib, log, cache, spool and run folders; no system service, no API).

    icinga.py run COMMAND SERVICES
        COMMAND is a file with the CheckCommand definition to use, named "zepral6n";
        SERVICES has a line per service: its name, then VAR=VALUE custom variables of
        the service, separated by tabs. Once every service has been checked (each
        every second: icinga2 spreads the first checks over their interval), icinga2
        is stopped, and what it recorded of the last check of each is printed:
            NAME<TAB>state STATE<TAB>EXIT_STATUS
            NAME<TAB>output<TAB>LINE      (a line each)
            NAME<TAB>perf<TAB>LABEL<TAB>VALUE<TAB>WARN<TAB>CRIT<TAB>UNIT
        STATE as Icinga names it (OK, WARNING, CRITICAL, UNKNOWN); the items of the
        performance data as Icinga split them, each parsed by Icinga's own
        parse_performance_data (JSON values; null where Icinga takes none).

Exit status 0 when every service was checked, 1 with the reason on standard error,
77 when icinga2 is not installed."""
import ctypes
import grp
import json
import os
import pwd
import signal
import subprocess
import sys
import tempfile
import time

from harness import Failed, run

ICINGA = "/usr/sbin/icinga2"
STATES = {0: "OK", 1: "WARNING", 2: "CRITICAL", 3: "UNKNOWN"}
# Generous for a loaded machine: the caps only bound a failing run.
CHECKED_WITHIN = 120
STOPPED_WITHIN = 60
PR_SET_CHILD_SUBREAPER = 36


def dsl_string(text):
    return json.dumps(text)  # the DSL's string escapes are JSON's


def configuration(base, command, services):
    spool = os.path.join(base, "spool")
    lines = [command,
             'object CheckCommand "nothing" { command = [ "/bin/true" ] }',
             'object Host "zepral" { check_command = "nothing"; enable_active_checks = false }',
             'object CheckerComponent "checker" { }',
             # Rotated every second, so that a check's line shows it has run.
             'object PerfdataWriter "perfdata" {',
             f'  service_perfdata_path = {dsl_string(spool + "/service-perfdata")}',
             f'  service_temp_path = {dsl_string(spool + "/service-perfdata.tmp")}',
             f'  host_perfdata_path = {dsl_string(spool + "/host-perfdata")}',
             f'  host_temp_path = {dsl_string(spool + "/host-perfdata.tmp")}',
             '  service_format_template = "$service.name$"',
             '  rotation_interval = 1s',
             '}']
    for name, variables in services:
        lines.append(f'object Service {dsl_string(name)} {{')
        lines.append('  host_name = "zepral"; check_command = "zepral6n"')
        lines.append('  check_interval = 1s; retry_interval = 1s; max_check_attempts = 1')
        for key, value in variables:
            lines.append(f'  vars.{key} = {value if value in ("true", "false") else dsl_string(value)}')
        lines.append('}')
    return "\n".join(lines) + "\n"


def checked(spool):
    """The services that have a line in a rotated perfdata file."""
    names = set()
    for f in os.listdir(spool):
        if f.startswith("service-perfdata.") and not f.endswith(".tmp"):
            with open(os.path.join(spool, f)) as lines:
                names.update(line.rstrip("\n") for line in lines)
    return names


def state_objects(path):
    """The objects of icinga2's state file: netstrings of JSON."""
    data = open(path, "rb").read()
    i = 0
    while i < len(data):
        colon = data.index(b":", i)
        n = int(data[i:colon])
        yield json.loads(data[colon + 1:colon + 1 + n])
        i = colon + 1 + n + 1


def parsed(items, base):
    """Each item of performance data as Icinga's parse_performance_data reads it."""
    if not items:
        return []
    expression = "[" + ", ".join(f"parse_performance_data({dsl_string(i)})" for i in items) + "]"
    run = subprocess.run([ICINGA, "console", "-e", expression], capture_output=True, text=True,
                         cwd=base, timeout=60)
    if run.returncode != 0:
        raise Failed(f"icinga2 cannot parse {items}: {run.stdout}{run.stderr}")
    return json.loads(run.stdout)


def stop(daemon):
    """Stops icinga2 as its service manager does, with SIGTERM to the first process
    alone; False when its process group had to be killed.

    The worker that runs the checks honours a SIGTERM only from that first process,
    which forwards one. Signals of a kind do not queue: a SIGTERM of ours to the
    worker, still pending when the forwarded one comes (a busy machine is slow to
    run the worker), swallows it, and the worker never stops."""
    try:
        os.kill(daemon.pid, signal.SIGTERM)
        daemon.wait(STOPPED_WITHIN)
        return True
    except subprocess.TimeoutExpired:
        os.killpg(daemon.pid, signal.SIGKILL)
        daemon.wait()
        return False
    except ProcessLookupError:
        daemon.wait()
        return True


def reap_checks():
    """Waits for the checks that icinga2 left running when it stopped: they still hold
    their sensors' ports. They are this process's children (a subreaper's)."""
    until = time.monotonic() + STOPPED_WITHIN
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            if time.monotonic() > until:
                raise Failed(f"a check that icinga2 started was still running {STOPPED_WITHIN} s "
                             "after icinga2 stopped")
            time.sleep(0.05)


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "run":
        sys.exit(__doc__)
    if not os.access(ICINGA, os.X_OK):
        print(f"{ICINGA} is not installed", file=sys.stderr)
        sys.exit(77)
    command = open(sys.argv[2]).read()
    services = []
    for line in open(sys.argv[3]):
        name, *variables = line.rstrip("\n").split("\t")
        services.append((name, [v.split("=", 1) for v in variables]))

    with tempfile.TemporaryDirectory(prefix="zepral-icinga.") as base:
        for d in ("etc", "lib", "log", "cache", "spool", "run/icinga2"):
            os.makedirs(os.path.join(base, d))
        conf = os.path.join(base, "etc", "icinga2.conf")
        with open(conf, "w") as f:
            f.write(configuration(base, command, services))

        # A check still running when icinga2 stops comes to this process, to be waited for.
        if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise Failed("prctl(PR_SET_CHILD_SUBREAPER): " + os.strerror(ctypes.get_errno()))
        user = pwd.getpwuid(os.getuid()).pw_name
        group = grp.getgrgid(os.getgid()).gr_name
        defines = [f"-D{k}={os.path.join(base, v)}" for k, v in (
            ("DataDir", "lib"), ("LogDir", "log"), ("CacheDir", "cache"), ("SpoolDir", "spool"),
            ("InitRunDir", "run"), ("PkgDataDir", "lib"))]
        # One check at a time: the services share sensors, and a port that one check
        # holds is busy for another.
        defines += [f"-DRunAsUser={user}", f"-DRunAsGroup={group}", "-DMaxConcurrentChecks=1"]
        log = open(os.path.join(base, "log", "console.log"), "w+")
        env = dict(os.environ, ICINGA2_USER=user, ICINGA2_GROUP=group)
        # A session of its own: icinga2 forks a worker and a process spawner, which
        # are killed together when it does not stop.
        daemon = subprocess.Popen([ICINGA, "daemon", "-c", conf] + defines, env=env, cwd=base,
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                  start_new_session=True)
        names = {name for name, _ in services}
        try:
            until = time.monotonic() + CHECKED_WITHIN
            while not names <= (done := checked(os.path.join(base, "spool"))):
                status = daemon.poll()
                if status is not None or time.monotonic() > until:
                    log.seek(0)
                    why = (f"icinga2 ended with status {status}" if status is not None else
                           f"within {CHECKED_WITHIN} s icinga2")
                    raise Failed(f"{why} had not checked every service; not checked: "
                                 f"{', '.join(sorted(names - done))}; its log:\n"
                                 + log.read()[-3000:])
                time.sleep(0.05)
        finally:
            stopped = stop(daemon)
            reap_checks()

        # Stopped, it writes its state file, with the last check of each service; one
        # that had to be killed writes none.
        state = os.path.join(base, "lib", "icinga2.state")
        if not stopped:
            log.seek(0)
            raise Failed(f"icinga2 did not stop within {STOPPED_WITHIN} s of SIGTERM and was "
                         "killed, so it wrote no state file to read the checks from; its log:\n"
                         + log.read()[-3000:])
        if not os.path.exists(state):
            log.seek(0)
            raise Failed(f"icinga2 stopped (status {daemon.returncode}) without writing its "
                         f"state file {state}; its log:\n" + log.read()[-3000:])
        results = {}
        for o in state_objects(state):
            if o.get("type") == "Service":
                results[o["name"].split("!", 1)[1]] = o["update"]["last_check_result"]
        for name, _ in services:
            r = results.get(name)
            if not r:
                raise Failed(f"icinga2 recorded no check of {name}")
            print(f"{name}\tstate {STATES[int(r['state'])]}\t{r['exit_status']}")
            for line in r["output"].split("\n"):
                print(f"{name}\toutput\t{line}")
            for p in parsed(r.get("performance_data") or [], base):
                print("\t".join([name, "perf", p["label"]] +
                                [json.dumps(p[k]) for k in ("value", "warn", "crit", "unit")]))


if __name__ == "__main__":
    run(main)
