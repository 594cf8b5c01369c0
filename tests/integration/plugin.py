"""Helpers for running the plugin program under Wine."""
import json
import os
import re
import tempfile

import wine

DEFAULT_CONFIG = {
    "pluginPath": {
        "assessment": "/os-patching/assessment",
        "install": "/os-patching/install",
        "disableWindowsUpdates": "/os-patching/disableWindowsUpdates",
        "disableOSUpdates": "/os-patching/disableOSUpdates",
        "autoUpdates": "/os-patching/autoUpdates",
        "featureUpdate": "/os-patching/featureUpdate",
    },
    "agentPath": {
        "assessment": "/os_patching_assessment_result",
        "install": "/os_patching_installation_result",
        "featureUpdateInstall": "/os_patching_feature_update_installation_result",
    },
    "logLevel": "DEBUG",
    "assessmentSchedule": "24h",
    "assessmentTimeout": "30m",
    "installTimeout": "2h",
    "featureUpdateTimeout": "3h",
    "requestTimeout": "3s",
    "maxLogFileSizeInMB": 10,
    "oldLogFileToKeep": 3,
}

# 2026/02/05 10:11:12.123456 HOST DAVADAVI-ZE-DADARE txid dir/file.cc:57: ERROR  message
LOG_LINE = re.compile(
    r"^(?P<time>\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6}) (?P<host>\S+) (?P<service>DAVADAVI-ZE-DADARE) "
    r"(?P<txid>\S*) (?P<caller>[^ /]+/[^ /]+:\d+:) (?P<level>OFF   |FATAL |ERROR |WARN  |INFO  |DEBUG |TRACE ) "
    r"(?P<message>.*)$")


# The members of a reply that differ on every run: the time a reply was made (assessmentDate, timestampUTC) and
# the assessment's duration. mask_per_run replaces their values with "<per-run>".
PER_RUN_FIELDS = ("assessmentDate", "timestampUTC", "execDurationMillis")
PER_RUN = re.compile(rb'"(%s)":("(?:[^"\\]|\\.)*"|-?[0-9][0-9.eE+-]*)' % "|".join(PER_RUN_FIELDS).encode())


def mask_per_run(reply):
    return PER_RUN.sub(rb'"\1":"<per-run>"', reply)


def write_config(folder, overrides=None, name="os-patching_agent_plugin_cfg.json", raw=None):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        if raw is not None:
            f.write(raw)
        else:
            cfg = dict(DEFAULT_CONFIG)
            cfg.update(overrides or {})
            json.dump(cfg, f)
    return path


class Workspace:
    """A temporary folder with a configuration file in it."""

    def __init__(self, overrides=None, raw=None):
        self._dir = tempfile.TemporaryDirectory(prefix="plugin-test-")
        self.dir = self._dir.name
        self.config = write_config(self.dir, overrides, raw=raw)

    def close(self):
        self._dir.cleanup()


def run(args, stdin=b"", timeout=60, extra_env=None, quiet=False):
    return wine.run(wine.plugin_exe(), args, stdin=stdin, timeout=timeout, extra_env=extra_env, quiet=quiet)


def request(path, headers=None, body=b"", version="HTTP/1.1"):
    lines = ["GET %s %s" % (path, version), "Host: plugin"]
    for k, v in (headers or {}).items():
        lines.append("%s: %s" % (k, v))
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def error_reply(status_line, text, request_id=""):
    """The bytes of the plugin's error reply."""
    return ("%s\r\nConnection: close\r\nContent-Type: text/plain\r\nVantorel-Plugin-Broker-Path: /errors\r\n"
            "Vantorel-Plugin-Error-Code: %s\r\nX-Request-Id: %s\r\n\r\n%s" % (status_line, text, request_id, text)).encode()
