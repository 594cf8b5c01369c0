#!/usr/bin/env python3
"""Writes the HTTP/1.1 request the agent sends the plugin for one task.

    plugin_request.py install --input '{"executionID":"e1","filePath":"","metadata":"{...}"}' > install.http
    vtl_os_patching_plugin.exe os-patching_agent_plugin_cfg.json plugin.log < install.http

The route name is looked up in the configuration's "pluginPath"; the task
input, a JSON text, travels Base64-encoded in the "Vantorel-Plugin-Task-Input"
header, or as the body with --in-body.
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
    source.add_argument("--input", metavar="JSON", help="task input as a JSON text")
    source.add_argument("--input-file", metavar="FILE", help="task input read from a JSON file")
    parser.add_argument("--in-body", action="store_true",
                        help="send the Base64 task input as the body instead of the Vantorel-Plugin-Task-Input header")
    parser.add_argument("--request-id", metavar="ID", help="X-Request-Id header (none when not given)")
    parser.add_argument("--timeout", metavar="SECONDS", type=int,
                        help="Plugin-Execution-Timeout header: time limit in whole seconds")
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


def build(path, task_input=None, in_body=False, request_id=None, timeout=None):
    """The request bytes: request line, Host, the optional headers, a blank line, the optional body."""
    headers = [("Host", "plugin")]
    if request_id is not None:
        headers.append(("X-Request-Id", request_id))
    if timeout is not None:
        headers.append(("Plugin-Execution-Timeout", str(timeout)))
    body = b""
    if task_input is not None:
        encoded = base64.b64encode(task_input.encode("utf-8")).decode("ascii")
        if in_body:
            body = encoded.encode("ascii")
            headers.append(("Content-Length", str(len(body))))
        else:
            headers.append(("Vantorel-Plugin-Task-Input", encoded))
    head = "GET %s HTTP/1.1\r\n" % path + "".join("%s: %s\r\n" % h for h in headers) + "\r\n"
    return head.encode("utf-8") + body


def request_from_args(args):
    """Builds the request the parsed options describe; raises RequestError."""
    path = route_path(args.config, args.route)
    text = task_input_text(args.input, args.input_file)
    if args.in_body and text is None:
        raise RequestError("--in-body needs a task input (--input or --input-file)")
    return build(path, text, args.in_body, args.request_id, args.timeout)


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
