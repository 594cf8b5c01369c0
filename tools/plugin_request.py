#!/usr/bin/env python3
"""Writes the HTTP/1.1 request the agent sends the plugin for one task.

    plugin_request.py install --input '{"executionID":"e1","filePath":"","metadata":"{...}"}' > install.http
    vtl_os_patching_plugin.exe os-patching_agent_plugin_cfg.json plugin.log < install.http

The route name is looked up in the configuration's "pluginPath"; the task
input, a JSON text, travels Base64-encoded in the "Vantorel-Plugin-Task-Input"
header, or as the body with --in-body. For requests the plugin must refuse,
--input-text sends any text (not checked to be JSON), --input-hex any bytes,
and --task-input-value puts a value in the header (or body) exactly as given,
without Base64.
"""
import argparse
import base64
import json
import os
import sys

ROUTES = ("assessment", "install", "autoUpdates", "disableWindowsUpdates", "disableOSUpdates", "featureUpdate")
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_CONFIG = os.path.join(SOURCE_DIR, "examples", "os-patching_agent_plugin_cfg.json")


class RequestError(Exception):
    """A request that cannot be built; its text is the one-line reason."""


def add_request_arguments(parser, route_help, metavar="ROUTE"):
    """The options that describe one request, shared with run_plugin.py."""
    parser.add_argument("route", metavar=metavar, help=route_help)
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--input", metavar="JSON", help="task input as a JSON text (checked to be JSON)")
    source.add_argument("--input-file", metavar="FILE", help="task input read from a JSON file (checked to be JSON)")
    source.add_argument("--input-text", metavar="TEXT",
                        help="task input text sent as is, Base64-encoded, even when it is no JSON (or empty)")
    source.add_argument("--input-hex", metavar="HEX",
                        help="task input bytes in hexadecimal (such as 'ff fe 7b'), Base64-encoded: bytes that are "
                             "no UTF-8 text")
    source.add_argument("--task-input-value", metavar="VALUE",
                        help="the Vantorel-Plugin-Task-Input value (or body with --in-body) exactly as given, "
                             "not Base64-encoded: for values that are no Base64")
    parser.add_argument("--in-body", action="store_true",
                        help="send the Base64 task input as the body instead of the Vantorel-Plugin-Task-Input header")
    parser.add_argument("--request-id", metavar="ID", help="X-Request-Id header (none when not given)")
    parser.add_argument("--timeout", metavar="SECONDS",
                        help="Plugin-Execution-Timeout header: time limit in whole seconds; sent as given, so a "
                             "value that is no number can be tried too")
    parser.add_argument("--config", metavar="CFG", default=DEFAULT_CONFIG,
                        help="plugin configuration whose pluginPath gives the route paths "
                             "(default: examples/os-patching_agent_plugin_cfg.json of this tree)")


def route_path(config_file, route):
    """The path of `route` in the configuration; keys match ignoring letter case, as the plugin reads them."""
    if route not in ROUTES:
        raise RequestError("unknown route %r: use one of %s" % (route, ", ".join(ROUTES)))
    try:
        with open(config_file, encoding="utf-8") as f:
            config = json.load(f)
    except OSError as e:
        raise RequestError("cannot read configuration %s: %s" % (config_file, e.strerror or e))
    except ValueError as e:
        raise RequestError("configuration %s is not valid JSON: %s" % (config_file, e))
    paths = find_key(config, "pluginPath") if isinstance(config, dict) else None
    path = find_key(paths, route) if isinstance(paths, dict) else None
    if not isinstance(path, str) or not path:
        raise RequestError("configuration %s has no pluginPath.%s" % (config_file, route))
    return path


def find_key(obj, name):
    if name in obj:
        return obj[name]
    for key, value in obj.items():
        if key.lower() == name.lower():
            return value
    return None


def task_input_text(inline=None, file=None):
    """The task input as given (surrounding white space removed), checked to be JSON; None when there is none."""
    if file is not None:
        try:
            with open(file, "rb") as f:
                raw = f.read()
        except OSError as e:
            raise RequestError("cannot read task input file %s: %s" % (file, e.strerror or e))
        try:
            inline = raw.decode("utf-8")
        except UnicodeDecodeError:
            raise RequestError("task input file %s is not UTF-8" % file)
    if inline is None:
        return None
    text = inline.strip()
    try:
        json.loads(text)
    except ValueError as e:
        where = "file %s" % file if file is not None else "--input"
        raise RequestError("task input (%s) is not valid JSON: %s" % (where, e))
    return text


def task_input_value(args):
    """The Base64 text (or raw value) that carries the task input the options give; None when they give none."""
    if args.task_input_value is not None:
        return args.task_input_value
    if args.input_hex is not None:
        try:
            raw = bytes.fromhex(args.input_hex)
        except ValueError as e:
            raise RequestError("--input-hex is not hexadecimal: %s" % e)
    elif args.input_text is not None:
        raw = args.input_text.encode("utf-8")
    else:
        text = task_input_text(args.input, args.input_file)
        if text is None:
            return None
        raw = text.encode("utf-8")
    return base64.b64encode(raw).decode("ascii")


def build(path, encoded=None, in_body=False, request_id=None, timeout=None):
    """The request bytes: request line, Host, the optional headers, a blank line, the optional body.
    `encoded` is the task input as it travels (Base64 text, or any value for a negative test)."""
    headers = [("Host", "plugin")]
    if request_id is not None:
        headers.append(("X-Request-Id", request_id))
    if timeout is not None:
        headers.append(("Plugin-Execution-Timeout", str(timeout)))
    body = b""
    if encoded is not None:
        if in_body:
            body = encoded.encode("utf-8")
            headers.append(("Content-Length", str(len(body))))
        else:
            headers.append(("Vantorel-Plugin-Task-Input", encoded))
    head = "GET %s HTTP/1.1\r\n" % path + "".join("%s: %s\r\n" % h for h in headers) + "\r\n"
    return head.encode("utf-8") + body


def request_from_args(args):
    """Builds the request the parsed options describe; raises RequestError."""
    path = route_path(args.config, args.route)
    encoded = task_input_value(args)
    if args.in_body and encoded is None:
        raise RequestError("--in-body needs a task input (--input, --input-file, --input-text, --input-hex "
                           "or --task-input-value)")
    return build(path, encoded, args.in_body, args.request_id, args.timeout)


def header_options(args):
    """The headers that the options set, as (name, value) pairs, for a request that already exists."""
    headers = []
    if args.request_id is not None:
        headers.append(("X-Request-Id", args.request_id))
    if args.timeout is not None:
        headers.append(("Plugin-Execution-Timeout", args.timeout))
    return headers


def override_headers(request, headers):
    """The request with each (name, value) header replacing the request's header of that name (any letter
    case; a header that comes several times is replaced once and its other lines dropped) or, when it has
    none, added after the last header. The body is left as it is."""
    cut = request.find(b"\r\n\r\n")
    if cut < 0:
        raise RequestError("the request has no end of head (an empty line): its headers cannot be set")
    lines, body = request[:cut].split(b"\r\n"), request[cut:]
    for name, value in headers:
        line = ("%s: %s" % (name, value)).encode("utf-8")
        key = name.lower().encode("ascii")
        same = [i for i, l in enumerate(lines) if i > 0 and l.split(b":", 1)[0].strip().lower() == key]
        if same:
            lines[same[0]] = line
            lines = [l for i, l in enumerate(lines) if i not in same[1:]]
        else:
            lines.append(line)
    return b"\r\n".join(lines) + body


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="plugin_request.py",
        description="Write to standard output the exact HTTP/1.1 request the agent sends the plugin.",
        epilog="Example: plugin_request.py autoUpdates --request-id tx-1 "
               "--input '{\"enableAutoUpdates\":false,\"enableCheckUpdates\":true}'")
    add_request_arguments(parser, "one of: " + ", ".join(ROUTES))
    args = parser.parse_args(argv)
    try:
        request = request_from_args(args)
    except RequestError as e:
        print("plugin_request.py: error: %s" % e, file=sys.stderr)
        return 2
    sys.stdout.buffer.write(request)
    sys.stdout.buffer.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
