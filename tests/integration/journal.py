"""The journal of the simulated update agent (tests/wua_simulator), read after a run.

The server writes one JSON object per line: "load", "scenario", "create" and
"destroy" (with the object's id and class), "call" (member, kind, arguments,
HRESULT, result), "unknown_name", "can_unload" (live objects when COM asked
whether the DLL may go) and "unload" (live objects, and whether the process
was ending rather than COM unloading the DLL after the last CoUninitialize).
"""
import json
import os


class LeakError(AssertionError):
    """An object of the simulated agent outlived its client's COM."""


def read(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def calls(events, member=None, cls=None):
    return [e for e in events if e["ev"] == "call"
            and (member is None or e["member"] == member)
            and (cls is None or e["class"] == cls)]


def replayable(events):
    """The calls, creations and destructions of a journal, without their sequence numbers and with the object ids
    numbered in the order they first appear: two runs that made the same calls and got the same answers give
    equal lists. Ids start again with each load of the server (COM unloads it when the client's COM ends), so
    they are told apart by the load they belong to."""
    ids = {}
    loads = 0

    def number(value):
        return ids.setdefault((loads, value), len(ids)) if isinstance(value, int) else value

    def objects(value):
        if isinstance(value, dict) and "object" in value:
            return dict(value, object=number(value["object"]))
        return value

    out = []
    for e in events:
        loads += e["ev"] == "load"
        if e["ev"] not in ("call", "create", "destroy"):
            continue
        e = {k: v for k, v in e.items() if k != "seq"}
        e["id"] = number(e["id"])
        if "args" in e:
            e["args"] = [objects(a) for a in e["args"]]
        if "result" in e:
            e["result"] = objects(e["result"])
        out.append(e)
    return out


def check_no_leaks(events):
    """Raises LeakError unless every object the server handed out was destroyed
    before COM unloaded the server, i.e. before the client's last CoUninitialize.

    COM asks DllCanUnloadNow when the apartment ends and unloads the DLL when
    it answers yes; an object still alive then was leaked (or released too
    late). A server that stays loaded until the process ends means COM was
    never uninitialised, or refused to unload it.
    """
    live = {}
    loaded = False
    for e in events:
        ev = e["ev"]
        if ev == "load":
            loaded = True
        elif ev == "create":
            live[e["id"]] = e["class"]
        elif ev == "destroy":
            live.pop(e["id"], None)
        elif ev == "can_unload" and e["live"] > 0:
            raise LeakError("%d object(s) alive when COM uninitialised: %s" % (e["live"], _describe(live)))
        elif ev == "unload":
            if e["process_exit"]:
                raise LeakError("the server was still loaded when the process ended (COM not uninitialised"
                                " or objects alive): %s" % _describe(live))
            if live or e["live"]:
                raise LeakError("%d object(s) alive at unload: %s" % (e["live"], _describe(live)))
            loaded = False
    if loaded:
        raise LeakError("the server was never unloaded: %s" % _describe(live))


def _describe(live):
    return ", ".join("%s#%s" % (cls, i) for i, cls in sorted(live.items())) or "none recorded"
