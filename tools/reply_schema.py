#!/usr/bin/env python3
"""Checks the plugin's replies and task inputs against the JSON Schemas of
docs/schemas (draft 2020-12), with Debian's python3-jsonschema.

    reply_schema.py examples/install-wua.reply examples/failures/*.reply

Each file holds a plugin's standard output: one reply, or the two of a request
that could not be read. A JSON body is checked against the schema of its record
(an assessment's body with the one key executionContext against the time-out
record's), an error reply, read as {"status", "headers", "body"}, against
error-reply.schema.json; the 204 replies carry words, not JSON, and are checked
for their header. Prints one line per problem; exit status 0 when there is
none, 1 otherwise, 2 when a file cannot be read or jsonschema is missing.
"""
import datetime
import json
import os
import re
import sys

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCHEMA_DIR = os.path.join(SOURCE_DIR, "docs", "schemas")

ASSESSMENT, TIMEOUT = "assessment-message", "assessment-timeout"
INSTALLATION, ERROR = "installation-response", "error-reply"
INSTALLATION_INPUT, METADATA, AUTO_UPDATES_INPUT = "installation-input", "mailbox-metadata", "auto-updates-input"
# The bodies of the 204 replies.
NO_CONTENT_BODIES = (b"OS AUTO UPDATES", b"DISABLE OS UPDATES")

_validators = {}


class MissingJsonschema(RuntimeError):
    pass


def _date_time(text):
    """RFC 3339 date-time, for a jsonschema without its optional checker (Debian's has none)."""
    m = re.fullmatch(r"(\d{4}-\d{2}-\d{2})[Tt](\d{2}:\d{2}:\d{2})(\.\d+)?([Zz]|[+-]\d{2}:\d{2})", text)
    if not m:
        return False
    try:
        datetime.datetime.fromisoformat("%sT%s%s" % (m.group(1), m.group(2), "+00:00" if m.group(4) in "Zz"
                                                     else m.group(4)))
    except ValueError:
        return False
    return True


def validator(name):
    """The validator of docs/schemas/<name>.schema.json, its references resolved in that folder and its
    formats checked."""
    if name in _validators:
        return _validators[name]
    try:
        import jsonschema
    except ImportError as e:
        raise MissingJsonschema("the schema checks need python3-jsonschema (scripts/setup.sh installs it): %s" % e)
    schemas = {}
    for file in os.listdir(SCHEMA_DIR):
        if file.endswith(".schema.json"):
            with open(os.path.join(SCHEMA_DIR, file), encoding="utf-8") as f:
                schemas[file[:-len(".schema.json")]] = json.load(f)
    cls = jsonschema.Draft202012Validator
    checker = jsonschema.FormatChecker(list(cls.FORMAT_CHECKER.checkers))
    checker.checkers.update(cls.FORMAT_CHECKER.checkers)
    if "date-time" not in checker.checkers:
        checker.checks("date-time")(_date_time)
    store = {s["$id"]: s for s in schemas.values()}
    try:
        import referencing
        registry = referencing.Registry().with_resources(
            (uri, referencing.Resource.from_contents(s)) for uri, s in store.items())
        kwargs = {"registry": registry}
    except ImportError:
        kwargs = {"resolver": jsonschema.RefResolver.from_schema(schemas[name], store=store)}
    for schema in schemas.values():
        cls.check_schema(schema)
    _validators[name] = cls(schemas[name], format_checker=checker, **kwargs)
    return _validators[name]


def problems(name, value):
    """What is wrong with `value` under the schema `name`, one text per error; [] when nothing is."""
    out = []
    for error in sorted(validator(name).iter_errors(value), key=lambda e: list(e.absolute_path)):
        where = "/".join(str(p) for p in error.absolute_path) or "(top)"
        out.append("%s: %s: %s" % (name, where, error.message))
    return out


def split(output):
    """The replies on a plugin's standard output as (status, [(name, value)], body bytes); the first of two
    replies (an unreadable request) ends where its body, the error code text, ends."""
    replies, rest = [], output
    while rest.startswith(b"HTTP/"):
        head, _, body = rest.partition(b"\r\n\r\n")
        lines = head.decode("utf-8", "replace").split("\r\n")
        headers = []
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers.append((name, value[1:] if value.startswith(" ") else value))
        code = dict(headers).get("Vantorel-Plugin-Error-Code")
        rest = b""
        if code is not None:
            text = code.encode("utf-8")
            if body.startswith(text) and body[len(text):].startswith(b"HTTP/"):
                body, rest = text, body[len(text):]
        status = lines[0].split(" ")
        replies.append((int(status[1]) if len(status) > 1 and status[1].isdigit() else None, headers, body))
    return replies


def record_schema(body):
    """The schema name of a JSON reply body, by its keys."""
    if isinstance(body, dict) and "executionContext" in body:
        return TIMEOUT if list(body) == ["executionContext"] else ASSESSMENT
    return INSTALLATION


def reply_problems(output):
    """Every problem of the replies on a plugin's standard output; [] when they are all as documented."""
    replies = split(output)
    if not replies:
        return ["no reply: the output does not begin with HTTP/"]
    out = []
    for status, headers, body in replies:
        names = [name for name, _ in headers]
        if not names or names[0] != "Connection":
            out.append("reply %s: the first header is not Connection: close" % status)
        fields = dict(headers[1:])
        if fields.get("Vantorel-Plugin-Broker-Path") == "/errors":
            out += problems(ERROR, {"status": status, "headers": fields, "body": body.decode("utf-8", "replace")})
        elif status == 204:
            if fields.get("Content-Type") != "text/json" or body not in NO_CONTENT_BODIES:
                out.append("204 reply: not Content-Type text/json with %s" % " or ".join(map(repr, NO_CONTENT_BODIES)))
        else:
            try:
                record = json.loads(body)
            except ValueError as e:
                out.append("reply %s: the body is no JSON: %s" % (status, e))
                continue
            out += problems(record_schema(record), record)
    return out


def main(argv):
    failed = False
    for path in argv:
        try:
            with open(path, "rb") as f:
                found = reply_problems(f.read())
        except (OSError, MissingJsonschema) as e:
            print("reply_schema.py: %s" % e, file=sys.stderr)
            return 2
        for problem in found:
            print("%s: %s" % (path, problem))
        failed = failed or bool(found)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
