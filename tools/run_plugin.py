#!/usr/bin/env python3
"""Serves one request with the win64 plugin under Wine and shows what it answered.

    run_plugin.py assessment --request-id tx-1
    run_plugin.py examples/install-cab.http

The machine is a Wine prefix of its own (default <build>/wineprefix-examples)
with the simulated update agent (tests/wua_simulator) registered, our dism.exe
and expand.exe in place of Wine's, and, for feature updates, the PowerShell and
update-box stand-ins (tests/standins). What a request needs on the machine is
made before the run:

- an install of a .cab or .msu that names a file on C: or Z: that does not
  exist gets a small one there (a .msu is a real cabinet, made with gcab,
  holding one package named after it and WSUSSCAN.cab);
- a feature update finds WindowsUpdateBox.exe and a setup state file naming
  it below C:\\$WINDOWS.~BT, and PowerShell reports enough free space.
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

TOOLS_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(TOOLS_DIR)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "integration"))

import plugin_request  # noqa: E402
import prefix as wine_prefix  # noqa: E402
import wine  # noqa: E402

DEFAULT_BUILD_DIR = os.path.join(SOURCE_DIR, "build", "win64")
DEFAULT_SCENARIO = os.path.join(SOURCE_DIR, "tests", "wua_simulator", "scenarios", "default.json")
# More than the 32 GiB a feature update asks for.
FREE_SPACE = 64 * 1024 ** 3
STATE_FILE = "<WimSourcePath>C:\\$WINDOWS.~BT\\Sources\\install.esd</WimSourcePath>\r\n"


class Served:
    """One run: the request, the reply bytes, the log text, the route name, the seconds it took."""

    def __init__(self, request, reply, log, route, seconds, returncode):
        self.request = request
        self.reply = reply
        self.log = log
        self.route = route
        self.seconds = seconds
        self.returncode = returncode

    def split(self):
        """Status line, header lines, body bytes of the reply."""
        head, _, body = self.reply.partition(b"\r\n\r\n")
        lines = head.decode("utf-8", "replace").split("\r\n")
        return lines[0], lines[1:], body

    def summary(self):
        status, _, body = self.split()
        parts = ["status " + (status.split(" ", 1)[1] if " " in status else status or "(no reply)"),
                 "route " + (self.route or "(none)")]
        try:
            record = json.loads(body)
        except ValueError:
            record = None
        if isinstance(record, dict) and "installedPatches" in record:
            parts += ["installed %d" % len(record.get("installedPatches") or []),
                      "missing %d" % len(record.get("missingPatches") or []),
                      "historical %d" % len(record.get("historicalPatches") or [])]
        elif isinstance(record, dict) and isinstance(record.get("executionContext"), dict):
            parts.append("timed out" if record["executionContext"].get("timedOut") else "no patches")
        elif isinstance(record, dict) and "status" in record:
            parts.append("outcome " + str(record["status"]))
            for key in ("stdout", "stderr", "downloadError"):
                if record.get(key):
                    parts.append("%s %s" % (key, json.dumps(record[key])))
        elif body:
            parts.append("body " + json.dumps(body.decode("utf-8", "replace")))
        parts.append("%.2f s" % self.seconds)
        return ", ".join(parts)


class Machine:
    """A Wine prefix set up to serve any route; prepare() once, then serve() per request."""

    def __init__(self, build_dir=DEFAULT_BUILD_DIR, prefix_dir=None, work_dir=None):
        self.build_dir = os.path.abspath(build_dir)
        self.prefix_dir = os.path.abspath(prefix_dir or os.path.join(self.build_dir, "wineprefix-examples"))
        self.work_dir = os.path.abspath(work_dir or os.path.join(self.build_dir, "run_plugin"))
        self.exe = os.path.join(self.build_dir, "src", "vtl_os_patching_plugin.exe")
        # The harness reads these from the environment.
        os.environ["WINEPREFIX"] = self.prefix_dir
        os.environ["PLUGIN_BUILD_DIR"] = self.build_dir
        os.environ["PLUGIN_BITS"] = str(wine.build_bits(self.build_dir))
        os.environ.setdefault("WINEDEBUG", "-all")

    def prepare(self):
        if not os.path.exists(self.exe):
            raise RuntimeError("no plugin program at %s: build the win64 preset first" % self.exe)
        with contextlib.redirect_stdout(io.StringIO()):
            wine_prefix.setup()
        wine_prefix.install_offline_standins(self.prefix_dir)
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
              journal=None, timeout=600):
        route, task = route_and_task(request, config)
        env = {"WUA_SIM_SCENARIO": os.path.abspath(scenario)}
        if journal:
            env["WUA_SIM_JOURNAL"] = os.path.abspath(journal)
        if dism_scenario:
            env["DISM_STANDIN_SCENARIO"] = wine.windows_path(dism_scenario)
        if route == "install" and isinstance(task, dict):
            self._make_package(task.get("filePath"))
        if route == "featureUpdate":
            env.update(self._prepare_feature_update())
        run = wine.run(self.exe, [wine.windows_path(config), "plugin.log"], stdin=request, timeout=timeout,
                       extra_env=env, cwd=self.work_dir)
        return Served(request, run.stdout, run.stderr.decode("utf-8", "replace"), route, run.seconds,
                      run.returncode)

    def _make_package(self, file_path):
        if not isinstance(file_path, str) or not file_path.lower().endswith((".cab", ".msu")):
            return
        path = self.linux_path(file_path)
        if path is None or os.path.exists(path):
            return
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if path.lower().endswith(".cab"):
            with open(path, "wb") as f:
                f.write(b"example package\n")
            return
        package = os.path.splitext(os.path.basename(path))[0] + ".cab"
        wine_prefix.make_cabinet(path, [(package, b"example package\n"), ("WSUSSCAN.cab", b"scan\n")])

    def _prepare_feature_update(self):
        standins = os.path.join(self.build_dir, "tests", "standins")
        sources = self.drive_c("$WINDOWS.~BT", "Sources")
        os.makedirs(os.path.join(sources, "Panther"), exist_ok=True)
        os.makedirs(self.drive_c("windows", "SoftwareDistribution", "Download"), exist_ok=True)
        shutil.copyfile(os.path.join(standins, "WindowsUpdateBox.exe"), os.path.join(sources, "WindowsUpdateBox.exe"))
        with open(os.path.join(sources, "Panther", "windlp.state.xml"), "w", newline="") as f:
            f.write(STATE_FILE)
        scenario = os.path.join(self.work_dir, "standin-scenario.txt")
        with open(scenario, "w") as f:
            f.write("free_space=%d\n" % FREE_SPACE)
        # Wine's own powershell.exe is on the search path; ours comes first.
        return {"WINEPATH": wine.windows_path(standins), "STANDIN_SCENARIO": scenario}


def route_and_task(request, config):
    """The route name the request's path has in the configuration (None when none) and its decoded task input."""
    head, _, body = request.partition(b"\r\n\r\n")
    lines = head.decode("utf-8", "replace").split("\r\n")
    target = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else ""
    route = None
    for name in plugin_request.ROUTES:
        try:
            if plugin_request.route_path(config, name) == target.split("?")[0]:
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
    status, headers, body = served.split()
    if show_request:
        print("--- request", file=out)
        print(served.request.decode("utf-8", "replace").replace("\r\n", "\n").rstrip("\n"), file=out)
    print("--- reply head (standard output)", file=out)
    print("\n".join([status] + headers), file=out)
    print("--- reply body", file=out)
    try:
        print(json.dumps(json.loads(body), indent=2, ensure_ascii=False), file=out)
    except ValueError:
        print(body.decode("utf-8", "replace"), file=out)
    print("--- log (standard error)", file=out)
    print(served.log.rstrip("\n"), file=out)
    print("--- summary", file=out)
    print(served.summary(), file=out)


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="run_plugin.py",
        description="Serve one request with the win64 plugin under Wine against the simulated update agent; "
                    "print the request, the reply head, the JSON body pretty-printed, the log and a summary.",
        epilog="Examples: run_plugin.py assessment --request-id tx-1; run_plugin.py examples/install-cab.http")
    plugin_request.add_request_arguments(
        parser, "a request file (such as examples/assessment.http) or a route name to build one: "
                + ", ".join(plugin_request.ROUTES), metavar="REQUEST")
    parser.add_argument("--scenario", metavar="FILE", default=DEFAULT_SCENARIO,
                        help="update-agent simulator scenario (default: tests/wua_simulator/scenarios/default.json)")
    parser.add_argument("--dism-scenario", metavar="FILE", help="scenario of the dism stand-in (tests/standins)")
    parser.add_argument("--journal", metavar="FILE", help="write the simulator's journal of COM calls here")
    parser.add_argument("--build-dir", metavar="DIR", default=DEFAULT_BUILD_DIR,
                        help="win64 build tree (default: build/win64 of this tree)")
    parser.add_argument("--prefix", metavar="DIR", help="Wine prefix (default: <build>/wineprefix-examples)")
    parser.add_argument("--reply-out", metavar="FILE", help="also write the raw reply bytes to FILE")
    args = parser.parse_args(argv)

    try:
        if args.route in plugin_request.ROUTES:
            request = plugin_request.request_from_args(args)
        elif args.input or args.input_file or args.in_body or args.request_id or args.timeout is not None:
            raise plugin_request.RequestError("--input, --input-file, --in-body, --request-id and --timeout "
                                              "build a request for a route name, not for a request file")
        else:
            try:
                with open(args.route, "rb") as f:
                    request = f.read()
            except OSError as e:
                raise plugin_request.RequestError(
                    "%r is neither a route (%s) nor a readable request file: %s"
                    % (args.route, ", ".join(plugin_request.ROUTES), e.strerror or e))
        if args.scenario and not os.path.isfile(args.scenario):
            raise plugin_request.RequestError("no scenario file %s" % args.scenario)
    except plugin_request.RequestError as e:
        print("run_plugin.py: error: %s" % e, file=sys.stderr)
        return 2

    machine = Machine(args.build_dir, args.prefix)
    try:
        machine.prepare()
        served = machine.serve(request, args.scenario, args.config, args.dism_scenario, args.journal)
    except (RuntimeError, subprocess.SubprocessError, OSError) as e:
        print("run_plugin.py: error: %s" % e, file=sys.stderr)
        return 1
    finally:
        machine.stop()
    if args.reply_out:
        with open(args.reply_out, "wb") as f:
            f.write(served.reply)
    print_served(served)
    return 0 if served.reply else 1


if __name__ == "__main__":
    sys.exit(main())
