#!/usr/bin/env python3
"""Serves one request with the plugin under Wine and shows what it answered.

    run_plugin.py assessment --request-id tx-1
    run_plugin.py examples/install-cab.http --make-package
    run_plugin.py examples/assessment.http --timeout 2 --summary-only

The machine is a Wine prefix of its own (default <build>/wineprefix-examples)
with the simulated update agent (tests/wua_simulator) registered, our dism.exe
and expand.exe in place of Wine's, and, for feature updates, the PowerShell and
update-box stand-ins (tests/standins). What a request needs on the machine is
made before the run:

- with --make-package, an install of a .cab or .msu that names a file on C: or
  Z: that does not exist gets a small one there (a .msu is a real cabinet, made
  with gcab, holding one package named after it and WSUSSCAN.cab); without it
  a note says that the plugin will find no file;
- a feature update finds WindowsUpdateBox.exe and a setup state file naming
  it below C:\\$WINDOWS.~BT, and PowerShell reports enough free space (a
  --standin-scenario file can change that and the stand-ins' exit codes);
- a --scenario written by the plugin's Capture command brings the endpoint's
  pending-reboot registry state (its "registry" lines), applied with regedit
  before the run and removed again after it.

With --agent-script FILE the runner serves nothing: it sets the machine up the
same way and writes FILE, a shell script that serves one request like the
plugin program, for an agent of one's own (standard input, output and error as
the plugin's; arguments as the plugin's, none: the runner's configuration).

Progress (the prefix's first set-up, a request still being served, what was
made on the machine) goes to standard error; standard output has the report
only. The exit status rule is in EXIT_RULE.
"""
import argparse
import base64
import contextlib
import io
import json
import os
import shutil
import subprocess
import sys
import textwrap
import threading
import time

TOOLS_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(TOOLS_DIR)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "integration"))

import plugin_request  # noqa: E402
import prefix as wine_prefix  # noqa: E402
import registry_state  # noqa: E402
import wine  # noqa: E402

DEFAULT_SCENARIO = os.path.join(SOURCE_DIR, "tests", "wua_simulator", "scenarios", "default.json")
# More than the 32 GiB a feature update asks for.
FREE_SPACE = 64 * 1024 ** 3
STATE_FILE = "<WimSourcePath>C:\\$WINDOWS.~BT\\Sources\\install.esd</WimSourcePath>\r\n"
# How long one plugin run may take before the runner stops it.
RUN_LIMIT_SECONDS = 600
# Seconds between the progress lines of work that is still going on.
PROGRESS_EVERY = 5

SUCCEEDED, TASK_FAILED, USAGE_ERROR, NOT_RUN = 0, 1, 2, 3
EXIT_RULE = """exit status:
  0  the plugin gave one reply with a 2xx status whose record reports no failure
     (an assessment without executionError, not timed out; an install or feature
     update with status Success or Ended; a 204 policy reply)
  1  the plugin ran and the task did not succeed: an error reply (4xx, 5xx), a 2xx
     reply whose record reports a failure (executionError, timedOut, status Failed),
     two replies, plain text instead of a reply (such as "Error while reading
     config: ..."), no output, or a plugin exit status other than 0
  2  usage error: a bad option, an unknown route, an unreadable request or
     scenario file; nothing was run
  3  the plugin could not be run: no build, the Wine prefix could not be set up,
     Wine failed, or the run took longer than %d s""" % RUN_LIMIT_SECONDS


def plugin_build(build_dir=None):
    """The build tree the runner serves with (--build-dir, else PLUGIN_BUILD_DIR, else build/win64) and the
    Wine loader that starts its programs, the 32-bit one for a 32-bit build: the one place that picks them."""
    build_dir = os.path.abspath(build_dir or os.environ.get("PLUGIN_BUILD_DIR")
                                or os.path.join(SOURCE_DIR, "build", "win64"))
    return build_dir, wine.loader(wine.build_bits(build_dir))


class Progress:
    """While the block runs, a line on `out` every PROGRESS_EVERY seconds that says it is still going on
    (`doing`: a text, or a function that gives the current one); nothing at all when `out` is None."""

    def __init__(self, out, doing):
        self.out, self.doing = out, doing
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._tick, daemon=True)

    def _tick(self):
        start = time.monotonic()
        while not self.done.wait(PROGRESS_EVERY):
            doing = self.doing() if callable(self.doing) else self.doing
            say(self.out, "still %s, %d s" % (doing, time.monotonic() - start))

    def __enter__(self):
        if self.out is not None:
            self.thread.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        if self.thread.is_alive():
            self.thread.join()


def say(out, text):
    if out is not None:
        print("run_plugin.py: " + text, file=out, flush=True)


class Reply:
    """One HTTP reply of the plugin: status line, (name, value) headers, body bytes."""

    def __init__(self, status_line, headers, body):
        self.status_line, self.headers, self.body = status_line, headers, body
        parts = status_line.split(" ", 2)
        self.code = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None
        self.reason = parts[2] if len(parts) > 2 else ""

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def record(self):
        """The body as a JSON value; None when it is no JSON."""
        try:
            return json.loads(self.body)
        except ValueError:
            return None

    def says(self):
        """What the reply tells, as summary words, and whether it reports a failure."""
        words = ["status %s %s" % (self.code, self.reason) if self.code is not None else self.status_line]
        error = self.header("Vantorel-Plugin-Error-Code")
        failed = self.code is None or not 200 <= self.code < 300
        record = self.record()
        if error is not None:
            words.append("error " + json.dumps(error, ensure_ascii=False))
            failed = True
        elif isinstance(record, dict) and isinstance(record.get("executionContext"), dict):
            context = record["executionContext"]
            if context.get("executionError"):
                words.append("assessment failed: executionError "
                             + json.dumps(context["executionError"], ensure_ascii=False))
                failed = True
            if context.get("timedOut"):
                words.append("timed out")
                failed = True
            if "installedPatches" in record and not failed:
                words += ["%s %d" % (name, len(record.get(key) or []))
                          for name, key in (("installed", "installedPatches"), ("missing", "missingPatches"),
                                            ("historical", "historicalPatches"))]
            if record.get("pendingRebootPatches"):
                words.append("pendingRebootPatches " + json.dumps(record["pendingRebootPatches"]))
        elif isinstance(record, dict) and "status" in record:
            words.append("outcome " + str(record["status"]))
            failed = failed or record["status"] not in ("Success", "Ended")
            for key in ("stdout", "stderr", "downloadError"):
                if record.get(key):
                    words.append("%s %s" % (key, json.dumps(record[key], ensure_ascii=False)))
        elif self.body:
            words.append("body " + json.dumps(self.body.decode("utf-8", "replace"), ensure_ascii=False))
        return words, failed

    def as_json(self):
        record = self.record()
        return {"status": self.code, "reason": self.reason, "headers": dict(self.headers),
                "body": record if record is not None else self.body.decode("utf-8", "replace"),
                "says": ", ".join(self.says()[0])}


def split_replies(output):
    """The replies on the plugin's standard output, and the output itself when it is no reply at all (the
    plain text of a start-up failure), else b"". Two replies come only after a request that could not be
    read: the first is an error reply, whose body is its Vantorel-Plugin-Error-Code text, and the second
    follows right after that body."""
    replies, rest = [], output
    while rest.startswith(b"HTTP/"):
        head, _, body = rest.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        headers = []
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            # The plugin writes "Name: value"; the value is kept as it is after that one space.
            value = value[1:] if value.startswith(b" ") else value
            headers.append((name.decode("utf-8", "replace").strip(), value.decode("utf-8", "replace")))
        reply = Reply(lines[0].decode("utf-8", "replace"), headers, body)
        rest = b""
        code = reply.header("Vantorel-Plugin-Error-Code")
        if code is not None:
            text = code.encode("utf-8")
            if body.startswith(text) and body[len(text):].startswith(b"HTTP/"):
                reply.body, rest = text, body[len(text):]
        replies.append(reply)
    return replies, b"" if replies else output


class Served:
    """One run: the request, the plugin's standard output (the reply bytes), the log text, the route name,
    the seconds it took and the plugin's exit status."""

    def __init__(self, request, reply, log, route, seconds, returncode):
        self.request = request
        self.reply = reply
        self.log = log
        self.route = route
        self.seconds = seconds
        self.returncode = returncode

    def split(self):
        """Status line, header lines, body bytes of the (first) reply."""
        head, _, body = self.reply.partition(b"\r\n\r\n")
        lines = head.decode("utf-8", "replace").split("\r\n")
        return lines[0], lines[1:], body

    def replies(self):
        return split_replies(self.reply)

    def exit_status(self):
        """The runner's exit status for this run (EXIT_RULE)."""
        replies, _ = self.replies()
        if len(replies) == 1 and not replies[0].says()[1] and self.returncode == 0:
            return SUCCEEDED
        return TASK_FAILED

    def summary(self):
        replies, text = self.replies()
        path = request_path(self.request)
        route = "route " + self.route if self.route else "path %s (no route)" % path if path else "no request path"
        if len(replies) == 1:
            words = replies[0].says()[0]
            parts = [words[0], route] + words[1:]
        elif replies:
            parts = ["%d replies: %s" % (len(replies), "; ".join(
                "%d) %s" % (n, ", ".join(r.says()[0])) for n, r in enumerate(replies, 1)))]
        elif text.startswith(b"Error while reading config: "):
            parts = ["no reply: configuration error " + json.dumps(text.decode("utf-8", "replace"),
                                                                   ensure_ascii=False)]
        elif text:
            parts = ["no reply: plain text " + json.dumps(text.decode("utf-8", "replace"), ensure_ascii=False)]
        else:
            parts = ["no reply: standard output empty"]
        if len(replies) != 1:
            parts.append(route)
        parts += ["plugin exit %d" % self.returncode, "%.2f s" % self.seconds]
        return ", ".join(parts)

    def as_json(self):
        replies, text = self.replies()
        return {"request": self.request.decode("utf-8", "replace"), "route": self.route,
                "replies": [r.as_json() for r in replies],
                "plainText": text.decode("utf-8", "replace") if text else None,
                "pluginExitStatus": self.returncode, "seconds": round(self.seconds, 3),
                "summary": self.summary(), "exitStatus": self.exit_status(), "log": self.log.splitlines()}


class Machine:
    """A Wine prefix set up to serve any route; prepare() once, then serve() per request. Progress lines go
    to `progress` (a text stream; None: none)."""

    def __init__(self, build_dir=None, prefix_dir=None, work_dir=None, progress=None):
        self.build_dir, self.loader = plugin_build(build_dir)
        self.prefix_dir = os.path.abspath(prefix_dir or os.path.join(self.build_dir, "wineprefix-examples"))
        self.work_dir = os.path.abspath(work_dir or os.path.join(self.build_dir, "run_plugin"))
        self.exe = os.path.join(self.build_dir, "src", "vtl_os_patching_plugin.exe")
        self.progress = progress
        # The harness reads these from the environment.
        os.environ["WINEPREFIX"] = self.prefix_dir
        os.environ["PLUGIN_BUILD_DIR"] = self.build_dir
        os.environ["PLUGIN_BITS"] = str(wine.build_bits(self.build_dir))
        os.environ.setdefault("WINEDEBUG", "-all")

    def prepare(self):
        if not os.path.exists(self.exe):
            raise RuntimeError("no plugin program at %s: build it first (cmake --preset win64 && "
                               "cmake --build --preset win64)" % self.exe)
        start = time.monotonic()
        marker = os.path.join(self.prefix_dir, wine_prefix.MARKER)
        first = not os.path.exists(marker)
        if first:
            say(self.progress, "first use of the Wine prefix %s: making it (wineboot -i), starting Wine's "
                               "services and registering the update-agent simulator; about 25 s" % self.prefix_dir)
        standins = "putting our dism.exe, expand.exe and powershell.exe in place of Wine's"
        phase = []

        def setting_up():
            if phase:
                return phase[-1]
            # prefix.py writes the marker once wineboot has made the prefix.
            if not os.path.exists(marker):
                return "making the Wine prefix (wineboot -i)"
            return "starting the wineserver and Wine's services, registering the update-agent simulator"

        with Progress(self.progress, setting_up):
            with contextlib.redirect_stdout(io.StringIO()):
                wine_prefix.setup()
            phase.append(standins)
            if first:
                say(self.progress, standins)
            wine_prefix.install_offline_standins(self.prefix_dir)
            wine_prefix.install_powershell_standin(self.prefix_dir)
        if first:
            say(self.progress, "prefix ready after %.1f s" % (time.monotonic() - start))
        os.makedirs(self.work_dir, exist_ok=True)

    def stop(self):
        wine_prefix.cleanup()

    def drive_c(self, *parts):
        return wine.drive_c(*parts, prefix=self.prefix_dir)

    def linux_path(self, windows_path):
        """Where a C: or Z: path of the task input lies on this machine; None for other paths."""
        drive, rest = windows_path[:2].upper(), windows_path[2:].replace("\\", "/").lstrip("/")
        if drive == "C:":
            return self.drive_c(rest)
        if drive == "Z:":
            return "/" + rest
        return None

    def serve(self, request, scenario=DEFAULT_SCENARIO, config=plugin_request.DEFAULT_CONFIG, dism_scenario=None,
              journal=None, make_package=False, standin_scenario=None, standin_journal=None,
              timeout=RUN_LIMIT_SECONDS, state_file=None):
        registry = scenario_registry(scenario)
        if registry is None:
            return self._serve(request, scenario, config, dism_scenario, journal, make_package, standin_scenario,
                               standin_journal, timeout, state_file)
        # A capture's pending-reboot signs hold for its run only.
        say(self.progress, "applying the registry state of %s (%d lines); the pending-reboot signs are removed "
                           "again after the run" % (scenario, len(registry)))
        registry_state.apply(registry)
        try:
            return self._serve(request, scenario, config, dism_scenario, journal, make_package, standin_scenario,
                               standin_journal, timeout, state_file)
        finally:
            registry_state.clear()

    def environment(self, scenario=DEFAULT_SCENARIO, dism_scenario=None, journal=None):
        """The variables of the simulator and the dism stand-in for a run."""
        env = {"WUA_SIM_SCENARIO": os.path.abspath(scenario)}
        if journal:
            env["WUA_SIM_JOURNAL"] = os.path.abspath(journal)
        if dism_scenario:
            env["DISM_STANDIN_SCENARIO"] = wine.windows_path(dism_scenario)
        return env

    def _serve(self, request, scenario, config, dism_scenario, journal, make_package, standin_scenario,
               standin_journal, timeout, state_file):
        route, task = route_and_task(request, config)
        env = self.environment(scenario, dism_scenario, journal)
        if route == "install" and isinstance(task, dict):
            self._package(task.get("filePath"), make_package)
        if route == "featureUpdate":
            env.update(self._prepare_feature_update(standin_scenario, standin_journal, state_file))
        args = [wine.windows_path(config), "plugin.log"]
        wine.ensure_server()
        start = time.monotonic()
        process = subprocess.Popen([self.loader, self.exe, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=wine.env(env), cwd=self.work_dir)
        with Progress(self.progress, "serving the %s request" % (route or "unrouted")):
            stdout, stderr = outputs_of(process, request, timeout)
        return Served(request, stdout, stderr.decode("utf-8", "replace"), route, time.monotonic() - start,
                      process.returncode)

    def write_agent_script(self, path, command, scenario=DEFAULT_SCENARIO, dism_scenario=None, journal=None,
                           standin_scenario=None, standin_journal=None, state_file=None):
        """Writes `path`, a shell script that serves one request with this machine's settings (AGENT_SCRIPT);
        the feature update's files are made now. A scenario with registry lines is refused: they would stay."""
        if scenario_registry(scenario):
            raise RuntimeError("%s holds registry lines (a capture): serve it with run_plugin.py, which removes them "
                               "again after the run" % scenario)
        env = dict(wine.env(), **self.environment(scenario, dism_scenario, journal))
        env.update(self._prepare_feature_update(standin_scenario, standin_journal, state_file))
        names = ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "WUA_SIM_SCENARIO", "WUA_SIM_JOURNAL",
                 "DISM_STANDIN_SCENARIO", "STANDIN_SCENARIO", "STANDIN_JOURNAL")
        exports = "\n".join("export %s=%s" % (name, shell_word(env[name])) for name in names if name in env)
        with open(path, "w") as f:
            f.write(AGENT_SCRIPT % {
                "command": command, "prefix": shell_word(self.prefix_dir), "wineserver": shell_word(wine.WINESERVER),
                "wine64": shell_word(wine.WINE64), "exports": exports, "work_dir": shell_word(self.work_dir),
                "config": shell_word(wine.windows_path(plugin_request.DEFAULT_CONFIG)),
                "loader": shell_word(self.loader), "exe": shell_word(self.exe)})
        os.chmod(path, 0o755)

    def _package(self, file_path, make):
        """With `make`, a small package at a .cab or .msu path on C: or Z: that does not exist; without, a
        note that the plugin will find none there."""
        if not isinstance(file_path, str) or not file_path.lower().endswith((".cab", ".msu")):
            return
        path = self.linux_path(file_path)
        if path is None or os.path.exists(path):
            return
        if not make:
            say(self.progress, "note: %s does not exist, so the plugin will not find it "
                               "(--make-package puts a small package there first)" % file_path)
            return
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if path.lower().endswith(".cab"):
            with open(path, "wb") as f:
                f.write(b"example package\n")
        else:
            package = os.path.splitext(os.path.basename(path))[0] + ".cab"
            wine_prefix.make_cabinet(path, [(package, b"example package\n"), ("WSUSSCAN.cab", b"scan\n")])
        say(self.progress, "made a small package at %s (%s) for --make-package" % (file_path, path))

    def _prepare_feature_update(self, standin_scenario=None, standin_journal=None, state_file=None):
        """The feature update's files and stand-in scenario; `state_file`: a file whose text is the setup state
        file's instead of the one naming the update box below C:\\$WINDOWS.~BT."""
        standins = os.path.join(self.build_dir, "tests", "standins")
        sources = self.drive_c("$WINDOWS.~BT", "Sources")
        os.makedirs(os.path.join(sources, "Panther"), exist_ok=True)
        os.makedirs(self.drive_c("windows", "SoftwareDistribution", "Download"), exist_ok=True)
        shutil.copyfile(os.path.join(standins, "WindowsUpdateBox.exe"), os.path.join(sources, "WindowsUpdateBox.exe"))
        state = STATE_FILE
        if state_file:
            with open(state_file, newline="") as given:
                state = given.read()
        with open(os.path.join(sources, "Panther", "windlp.state.xml"), "w", newline="") as f:
            f.write(state)
        # The stand-ins take the last line of a key: the given scenario's lines follow the default ones.
        scenario = os.path.join(self.work_dir, "standin-scenario.txt")
        with open(scenario, "w") as f:
            f.write("free_space=%d\n" % FREE_SPACE)
            if standin_scenario:
                with open(standin_scenario) as given:
                    f.write(given.read().rstrip("\n") + "\n")
        say(self.progress, "feature update: WindowsUpdateBox.exe and Panther\\windlp.state.xml below "
                           "C:\\$WINDOWS.~BT\\Sources; stand-in scenario free_space=%d%s"
                           % (FREE_SPACE, " then the lines of " + standin_scenario if standin_scenario else ""))
        # Our powershell.exe is in the system folder, where the plugin starts it from.
        env = {"STANDIN_SCENARIO": scenario}
        if standin_journal:
            env["STANDIN_JOURNAL"] = os.path.abspath(standin_journal)
        return env


AGENT_SCRIPT = """#!/bin/sh
# Serves one request like vtl_os_patching_plugin.exe: the request on standard
# input, the reply on standard output, the log on standard error; arguments as
# the plugin's (none: the runner's configuration). Written by
#   %(command)s
# Stop Wine afterwards with: WINEPREFIX=%(prefix)s %(wineserver)s -k
%(exports)s
cd %(work_dir)s || exit 3
# A wineserver or Wine service that the plugin's own start brought up would
# keep the caller's pipes open after the plugin has ended: start them here,
# detached (a wineserver that runs already stays).
%(wineserver)s -p </dev/null >/dev/null 2>&1
%(wine64)s cmd.exe /c exit </dev/null >/dev/null 2>&1
[ $# -gt 0 ] || set -- %(config)s plugin.log
exec %(loader)s %(exe)s "$@"
"""


# How long the plugin's output pipes may stay open after it has ended: a program
# it started and that outlives it (a feature update's, cut short by its time
# limit) keeps them open, and so may a Wine service that such a start brought up.
PIPES_AFTER_EXIT_SECONDS = 5


def outputs_of(process, request, timeout):
    """Writes the request to the plugin and returns its standard output and error once it has ended, without
    waiting for programs that outlive it and hold its pipes."""
    chunks = {"out": [], "err": []}

    def drain(name, pipe):
        for chunk in iter(lambda: pipe.read1(65536), b""):
            chunks[name].append(chunk)

    readers = [threading.Thread(target=drain, args=(name, pipe), daemon=True)
               for name, pipe in (("out", process.stdout), ("err", process.stderr))]
    for reader in readers:
        reader.start()
    try:
        process.stdin.write(request)
        process.stdin.close()
    except BrokenPipeError:
        pass
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise RuntimeError("the plugin did not end within %d s; stopped" % timeout)
    for reader in readers:
        reader.join(PIPES_AFTER_EXIT_SECONDS)
    return b"".join(chunks["out"]), b"".join(chunks["err"])


def shell_word(text):
    return "'" + text.replace("'", "'\\''") + "'"


def scenario_registry(scenario):
    """The registry lines of a scenario file (a capture holds them); None when it has none or is no JSON, which
    the simulator then reports."""
    try:
        return registry_state.of_scenario(scenario)
    except (OSError, ValueError):
        return None


def request_path(request):
    """The path of the request line's target, without the query; "" when there is none."""
    words = request.split(b"\r\n", 1)[0].decode("utf-8", "replace").split(" ")
    return words[1].split("?")[0] if len(words) > 1 else ""


def route_and_task(request, config):
    """The route name the request's path has in the configuration (None when none) and its decoded task input."""
    head, _, body = request.partition(b"\r\n\r\n")
    lines = head.decode("utf-8", "replace").split("\r\n")
    route = None
    for name in plugin_request.ROUTES:
        try:
            if plugin_request.route_path(config, name) == request_path(request):
                route = name
                break
        except plugin_request.RequestError:
            pass
    encoded = body.decode("ascii", "replace")
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "vantorel-plugin-task-input":
            encoded = value.strip()
            break
    try:
        task = json.loads(base64.b64decode(encoded, validate=True))
    except ValueError:
        task = None
    return route, task


def print_served(served, out=sys.stdout, show_request=True):
    if show_request:
        print("--- request", file=out)
        print(served.request.decode("utf-8", "replace").replace("\r\n", "\n").rstrip("\n"), file=out)
    replies, text = served.replies()
    for n, reply in enumerate(replies, 1):
        which = " %d of %d" % (n, len(replies)) if len(replies) > 1 else ""
        print("--- reply%s head (standard output)" % which, file=out)
        print("\n".join([reply.status_line] + ["%s: %s" % h for h in reply.headers]), file=out)
        print("--- reply%s body" % which, file=out)
        record = reply.record()
        print(json.dumps(record, indent=2, ensure_ascii=False) if record is not None
              else reply.body.decode("utf-8", "replace"), file=out)
    if not replies:
        print("--- standard output (no reply)", file=out)
        print(text.decode("utf-8", "replace"), file=out)
    print("--- log (standard error)", file=out)
    print(served.log.rstrip("\n"), file=out)
    print("--- summary", file=out)
    print(served.summary(), file=out)


def make_parser():
    parser = argparse.ArgumentParser(
        prog="run_plugin.py",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description=textwrap.fill(
            "Serve one request with the plugin under Wine against the simulated update agent; print the request, "
            "the reply head, the JSON body pretty-printed, the log and a one-line summary (--summary-only: that "
            "line alone; --json: one JSON object). Progress goes to standard error. With --agent-script, write a "
            "script that serves requests of one's own agent that way instead.", 79),
        epilog="examples: run_plugin.py assessment --request-id tx-1; "
               "run_plugin.py examples/install-cab.http --make-package; "
               "run_plugin.py --agent-script build/plugin.sh\n\n" + EXIT_RULE)
    plugin_request.add_request_arguments(
        parser, "a request file (such as examples/assessment.http) or a route name to build one: "
                + ", ".join(plugin_request.ROUTES) + "; --request-id and --timeout replace a request "
                "file's headers of those names", metavar="REQUEST")
    parser.add_argument("--scenario", metavar="FILE", default=DEFAULT_SCENARIO,
                        help="update-agent simulator scenario (default: tests/wua_simulator/scenarios/default.json)")
    parser.add_argument("--dism-scenario", metavar="FILE", help="scenario of the dism stand-in (tests/standins)")
    parser.add_argument("--standin-scenario", metavar="FILE",
                        help="key=value scenario of the feature update's powershell and WindowsUpdateBox "
                             "stand-ins (tests/standins), read after the runner's free_space line")
    parser.add_argument("--standin-journal", metavar="FILE",
                        help="where the powershell and WindowsUpdateBox stand-ins journal their runs")
    parser.add_argument("--state-file", metavar="FILE",
                        help="the text of the feature update's setup state file (Panther\\windlp.state.xml), in "
                             "place of the runner's, which names the update box below C:\\$WINDOWS.~BT\\Sources")
    parser.add_argument("--journal", metavar="FILE", help="write the simulator's journal of COM calls here")
    parser.add_argument("--make-package", action="store_true",
                        help="before an install of a .cab or .msu on C: or Z: that does not exist, make a small "
                             "package there (the examples install-cab and install-msu need it)")
    parser.add_argument("--build-dir", metavar="DIR",
                        help="build tree of the plugin (default: PLUGIN_BUILD_DIR, else %s)"
                             % os.path.relpath(os.path.join(SOURCE_DIR, "build", "win64"), SOURCE_DIR))
    parser.add_argument("--prefix", metavar="DIR", help="Wine prefix (default: <build>/wineprefix-examples)")
    parser.add_argument("--reply-out", metavar="FILE", help="also write the plugin's standard output bytes to FILE")
    parser.add_argument("--agent-script", metavar="FILE",
                        help="serve nothing: set the machine up and write FILE, a shell script that serves one "
                             "request like the plugin program (no REQUEST then)")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--summary-only", action="store_true", help="print only the summary line")
    mode.add_argument("--json", action="store_true",
                      help="print only one JSON object: request, route, replies (status, reason, headers, body, says), "
                           "plainText, pluginExitStatus, seconds, summary, exitStatus, log")
    return parser


def request_of(args):
    """The request bytes the arguments name: built for a route, or read from a request file with its headers
    replaced. Raises RequestError."""
    if args.route in plugin_request.ROUTES:
        return plugin_request.request_from_args(args)
    given = [option for option, value in (("--input", args.input), ("--input-file", args.input_file),
                                          ("--input-text", args.input_text), ("--input-hex", args.input_hex),
                                          ("--task-input-value", args.task_input_value),
                                          ("--in-body", args.in_body or None)) if value is not None]
    if given:
        raise plugin_request.RequestError("%s build a request for a route name, not for a request file"
                                          % ", ".join(given))
    try:
        with open(args.route, "rb") as f:
            request = f.read()
    except OSError as e:
        raise plugin_request.RequestError(
            "%r is neither a route (%s) nor a readable request file: %s"
            % (args.route, ", ".join(plugin_request.ROUTES), e.strerror or e))
    if plugin_request.header_options(args):
        request = plugin_request.override_headers(request, plugin_request.header_options(args))
    return request


def serve_args(machine, request, args):
    """Serves `request` with the machine settings of the arguments."""
    return machine.serve(request, args.scenario, args.config, args.dism_scenario, args.journal, args.make_package,
                         args.standin_scenario, args.standin_journal, state_file=args.state_file)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    parser = make_parser()
    script_only = "--agent-script" in argv or any(a.startswith("--agent-script=") for a in argv)
    if script_only:
        # No request: the route argument is not needed.
        parser._actions[[a.dest for a in parser._actions].index("route")].nargs = "?"
    args = parser.parse_args(argv)

    try:
        if script_only and args.route:
            raise plugin_request.RequestError("--agent-script serves nothing: it takes no REQUEST")
        request = None if script_only else request_of(args)
        for option, path in (("--scenario", args.scenario), ("--dism-scenario", args.dism_scenario),
                             ("--standin-scenario", args.standin_scenario), ("--state-file", args.state_file)):
            if path and not os.path.isfile(path):
                raise plugin_request.RequestError("no %s file %s" % (option, path))
    except plugin_request.RequestError as e:
        print("run_plugin.py: error: %s" % e, file=sys.stderr)
        return USAGE_ERROR

    machine = Machine(args.build_dir, args.prefix, progress=sys.stderr)
    try:
        machine.prepare()
        if script_only:
            machine.write_agent_script(args.agent_script, "run_plugin.py " + " ".join(map(shell_word, argv)),
                                       args.scenario, args.dism_scenario, args.journal, args.standin_scenario,
                                       args.standin_journal, args.state_file)
            print("%s serves one request like the plugin: request on standard input, reply on standard output, log "
                  "on standard error; the Wine prefix %s and its wineserver stay" % (args.agent_script,
                                                                                      machine.prefix_dir))
            return SUCCEEDED
        served = serve_args(machine, request, args)
    except (RuntimeError, subprocess.SubprocessError, OSError) as e:
        print("run_plugin.py: error: %s" % e, file=sys.stderr)
        return NOT_RUN
    finally:
        if not script_only:
            machine.stop()
    if args.reply_out:
        with open(args.reply_out, "wb") as f:
            f.write(served.reply)
    if args.json:
        print(json.dumps(served.as_json(), ensure_ascii=False))
    elif args.summary_only:
        print(served.summary())
    else:
        print_served(served)
    return served.exit_status()


if __name__ == "__main__":
    sys.exit(main())
