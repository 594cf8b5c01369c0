"""Every reply the Wine suite gets from the plugin, checked against the JSON
Schemas of docs/schemas (tools/reply_schema.py): wine.run checks the plugin's
runs, the install and examples modules their own."""
import os
import sys

import wine

sys.path.insert(0, os.path.join(wine.source_dir(), "tools"))
import reply_schema  # noqa: E402

_warned = []


def check(output):
    """Raises AssertionError when a reply on the plugin's standard output departs from its schema. Output that
    is no reply (plain text, nothing) is not checked here. Without python3-jsonschema the check fails in CI
    and is skipped, once said, elsewhere."""
    if not output.startswith(b"HTTP/"):
        return
    try:
        found = reply_schema.reply_problems(output)
    except reply_schema.MissingJsonschema as e:
        if os.environ.get("CI") == "true":
            raise AssertionError(str(e))
        if not _warned:
            print("NOT CHECKED against docs/schemas: %s" % e, file=sys.stderr)
            _warned.append(True)
        return
    if found:
        raise AssertionError("the plugin's reply departs from docs/schemas:\n  %s\n--- reply\n%s"
                             % ("\n  ".join(found), output.decode("utf-8", "replace")[:4000]))
