#!/usr/bin/env python3
"""Names the outcome of a plugin's reply by docs/contract/outcomes.json: its
id, class (report, retry, give up) and outcome text.

    outcomes.py ROUTE REPLY_FILE

ROUTE is the route the request was for (assessment, install, featureUpdate,
autoUpdates, disableWindowsUpdates, disableOSUpdates); REPLY_FILE holds the
plugin's standard output. Prints "<id>: <class>: <outcome>"; exit status 1
when no outcome of the file matches.
"""
import json
import os
import re
import sys

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTCOMES = os.path.join(SOURCE_DIR, "docs", "contract", "outcomes.json")


def load():
    with open(OUTCOMES, encoding="utf-8") as f:
        return json.load(f)


def entries(data=None):
    """(group, outcome) of every outcome, in the file's order."""
    data = data or load()
    return [(group, outcome) for group in data["groups"] for outcome in group["outcomes"]]


def for_route(route, data=None):
    """The outcomes that may answer a request on `route`, in the order they are tried."""
    data = data or load()
    groups = [g for g in data["groups"] if "*" in g["routes"]] + [g for g in data["groups"]
                                                                   if route in g["routes"] and "*" not in g["routes"]]
    return [outcome for group in groups for outcome in group["outcomes"]]


def member(body, record, key):
    """The value `key` names: the body's text for "body" when the body is no JSON record, else the
    record's member at the dotted path; a missing member is None."""
    if record is None:
        return body if key == "body" else None
    value = record
    for step in key.split("."):
        if not isinstance(value, dict) or step not in value:
            return None
        value = value[step]
    return value


def holds(matcher, value):
    if isinstance(matcher, dict):
        if not isinstance(value, str):
            return False
        if "exact" in matcher:
            return value == matcher["exact"]
        if "prefix" in matcher:
            return value.startswith(matcher["prefix"])
        return re.fullmatch(matcher["pattern"], value) is not None
    return type(value) is type(matcher) and value == matcher


def first_reply(output):
    """(status, body text) of the first reply on a plugin's standard output."""
    head, _, body = output.partition(b"\r\n\r\n")
    lines = head.decode("utf-8", "replace").split("\r\n")
    for line in lines[1:]:
        name, _, value = line.partition(": ")
        if name == "Vantorel-Plugin-Error-Code":
            # The error reply's body is this text; a second reply may follow it.
            body = body[:len(value.encode("utf-8"))] if body.startswith(value.encode("utf-8")) else body
    return int(lines[0].split(" ")[1]), body.decode("utf-8", "replace")


def classify(route, output, data=None):
    """The outcome of the plugin's standard output for a request on `route`; None when none matches."""
    status, body = first_reply(output)
    try:
        record = json.loads(body)
    except ValueError:
        record = None
    if not isinstance(record, dict):
        record = None
    for outcome in for_route(route, data):
        if outcome["httpStatus"] != status:
            continue
        for alternative in outcome["when"]:
            if all(holds(m, member(body, record, key)) for key, m in alternative.items()):
                return outcome
    return None


def stable_texts(data=None):
    """{(text, "exact" or "prefix")} of every stable text the file names."""
    out = set()
    for _, outcome in entries(data):
        for alternative in outcome["when"]:
            for matcher in alternative.values():
                if isinstance(matcher, dict):
                    out.update((matcher[kind], kind) for kind in ("exact", "prefix") if kind in matcher)
    return out


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        outcome = classify(argv[0], f.read())
    if outcome is None:
        print("no outcome of %s matches" % os.path.relpath(OUTCOMES))
        return 1
    print("%s: %s: %s" % (outcome["id"], outcome["class"], outcome["outcome"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
