"""What the docs checks share: the pages' tables, code blocks and marked
samples, and runs of the Linux build of the program, which reads the
configuration and the request exactly like the Windows one."""
import base64
import json
import os
import re
import subprocess
import tempfile
import threading

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLE_CONFIG = os.path.join(ROOT, "examples", "os-patching_agent_plugin_cfg.json")


def read(*parts):
    with open(os.path.join(ROOT, *parts), encoding="utf-8") as f:
        return f.read()


def read_bytes(*parts):
    with open(os.path.join(ROOT, *parts), "rb") as f:
        return f.read()


def section(text, heading):
    """The text below the heading line `heading` up to the next heading of
    the same or a higher level."""
    level = len(heading) - len(heading.lstrip("#"))
    lines = text.splitlines()
    start = lines.index(heading)
    end = len(lines)
    for i in range(start + 1, len(lines)):
        m = re.match(r"^(#+) ", lines[i])
        if m and len(m.group(1)) <= level:
            end = i
            break
    return "\n".join(lines[start + 1:end])


def table(text, first_header):
    """The rows of the first table whose header row starts with
    `| first_header |`, as lists of stripped cells."""
    rows, inside = [], False
    for line in text.splitlines():
        if not inside:
            inside = line.startswith("| %s |" % first_header)
            continue
        if not line.startswith("|"):
            break
        if re.match(r"^\|[-| ]+\|$", line):
            continue
        rows.append([c.strip() for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]])
    return rows


def code_spans(cell):
    return re.findall(r"`([^`]+)`", cell)


def marked_block(text, marker):
    """The lines of the fenced or indented block right after the line
    `<!-- marker -->`."""
    lines = text.splitlines()
    i = lines.index("<!-- %s -->" % marker) + 1
    if lines[i].startswith("```"):
        end = lines.index("```", i + 1)
        return lines[i + 1:end]
    block = []
    while i < len(lines) and lines[i].startswith("    "):
        block.append(lines[i][4:])
        i += 1
    return block


def markers(text, kind):
    """The names of every `<!-- kind: name -->` marker, in order."""
    return re.findall(r"^<!-- %s: (.+) -->$" % re.escape(kind), text, re.M)


def indented_block_after(text, line):
    """The indented block that follows the paragraph holding `line`."""
    lines = text.splitlines()
    i = next(n for n, l in enumerate(lines) if line in l)
    while not lines[i].startswith("    "):
        i += 1
    block = []
    while i < len(lines) and (lines[i].startswith("    ") or lines[i].strip() == ""):
        block.append(lines[i][4:])
        i += 1
    while block and block[-1] == "":
        block.pop()
    return block


def request(path, headers=(), body=b""):
    head = "GET %s HTTP/1.1\r\nHost: plugin\r\n" % path
    head += "".join("%s: %s\r\n" % h for h in headers)
    return head.encode() + b"\r\n" + body


def task_input(record):
    return base64.b64encode(json.dumps(record, separators=(",", ":")).encode()).decode()


class Run:
    def __init__(self, status, stdout, stderr):
        self.status, self.stdout, self.stderr = status, stdout, stderr

    def reply(self):
        """(status, headers, body) of the one reply on standard output."""
        head, _, body = self.stdout.partition(b"\r\n\r\n")
        lines = head.decode().split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(": ")
            headers[name.rstrip(":")] = value
        return int(lines[0].split(" ")[1]), headers, body.decode()

    def record(self):
        return json.loads(self.reply()[2])


def config_file(folder, **overrides):
    cfg = json.loads(read("examples", "os-patching_agent_plugin_cfg.json"))
    cfg.update(overrides)
    path = os.path.join(folder, "os-patching_agent_plugin_cfg.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(cfg, f)
    return path


def run_plugin(plugin, stdin=b"", args=None, cwd=None, keep_stdin_open=False, timeout=30):
    """Runs the program once; `args` defaults to a configuration with a
    request timeout of 1 s in a scratch folder, which is also the working
    directory unless `cwd` is given. With `keep_stdin_open` standard input
    stays open until the program has ended."""
    with tempfile.TemporaryDirectory() as scratch:
        if args is None:
            args = [config_file(scratch, requestTimeout="1s"), "plugin.log"]
        p = subprocess.Popen([plugin] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=cwd or scratch)
        outputs = {}
        readers = [threading.Thread(target=lambda n=n, s=s: outputs.__setitem__(n, s.read()))
                   for n, s in (("out", p.stdout), ("err", p.stderr))]
        for r in readers:
            r.start()
        try:
            p.stdin.write(stdin)
            p.stdin.flush()
            if not keep_stdin_open:
                p.stdin.close()
            p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            raise
        finally:
            if not p.stdin.closed:
                p.stdin.close()
            for r in readers:
                r.join()
            p.stdout.close()
            p.stderr.close()
        return Run(p.returncode, outputs["out"], outputs["err"])
