"""The Windows platform layer under Wine: the registry, the process launcher
and a few file-system calls, driven by platform_driver.exe, with
platform_child.exe as the program the launcher runs."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import uuid

import wine

KEY_QUERY_VALUE = 0x0001
KEY_READ = 0x20019
KEY_ALL_ACCESS = 0xF003F
KEY_WOW64_64KEY = 0x0100


def program_dir():
    return os.path.join(wine.build_dir(), "tests", "platform_driver")


def driver_exe():
    return os.path.join(program_dir(), "platform_driver.exe")


def child_exe():
    return os.path.join(program_dir(), "platform_child.exe")


def drive(commands, extra_env=None, cwd=None, timeout=120, quiet=False):
    """Runs the driver on the commands; one result per command. `quiet` leaves
    its standard error unread, for commands that start programs which outlive
    the driver: every Wine process keeps its parent's Unix standard error."""
    stdin = "".join(json.dumps(c) + "\n" for c in commands).encode()
    r = wine.run(driver_exe(), stdin=stdin, extra_env=extra_env, cwd=cwd, timeout=timeout, quiet=quiet)
    if r.returncode != 0:
        raise AssertionError("driver failed: %d %s\ncommands: %s\nstdout: %s" % (
            r.returncode, r.stderr.decode(errors="replace"), commands, r.stdout.decode(errors="replace")))
    out = [json.loads(line) for line in r.stdout.decode().splitlines() if line.strip()]
    if len(out) != len(commands):
        raise AssertionError("%d results for %d commands: %s" % (len(out), len(commands), out))
    return out


def reg(*args, view=None):
    """`reg` of the build's own bitness, which sees the registry view the driver
    sees; with `view` (32 or 64) the 64-bit `reg` in that view."""
    command = [wine.loader(), "reg", *args] if view is None else [wine.WINE64, "reg", *args, "/reg:%d" % view]
    p = subprocess.run(command, env=wine.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=wine.limit(60))
    return p.returncode, p.stdout.decode("utf-8", "replace")


def reg_values(key, view=None):
    """name -> (type, data) as `reg query` lists them."""
    code, out = reg("query", "HKLM\\" + key, view=view)
    if code != 0:
        return None
    values = {}
    for line in out.splitlines():
        m = re.match(r"^\s+(\S+)\s+(REG_\w+)\s+(.*?)\s*$", line)
        if m:
            values[m.group(1)] = (m.group(2), m.group(3))
    return values


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def flood_bytes(total, first):
    alphabet = bytes(range(ord(first), ord(first) + 26))
    return (alphabet * (total // 26 + 1))[:total]


class RegistryTest(unittest.TestCase):
    def setUp(self):
        self.key = "Software\\PlatformTest-" + uuid.uuid4().hex[:8]

    def tearDown(self):
        reg("delete", "HKLM\\" + self.key, "/f")
        reg("delete", "HKLM\\" + self.key, "/f", view=64)

    def test_round_trip_seen_by_reg_query(self):
        access = KEY_ALL_ACCESS | KEY_WOW64_64KEY
        out = drive([
            ["create", "k", self.key, access],
            ["setdword", "k", "Alpha", 0xDEADBEEF],
            ["setstring", "k", "beta", "plain text"],
            ["setstring", "k", "Gamma", "gr\u00fc\u00dfe \u65e5\u672c"],
            ["names", "k"],
            ["string", "k", "beta"],
            ["string", "k", "Gamma"],
            ["dword", "k", "Alpha"],
            ["close", "k"],
            ["close", "k"],
            ["create", "again", self.key, access],
        ])
        self.assertEqual(out[0], {"ok": True, "existed": False})
        self.assertTrue(all(r["ok"] for r in out[1:4]), out)
        self.assertEqual(out[4]["names"], ["Alpha", "beta", "Gamma"])
        self.assertEqual(out[5]["value"], "plain text")
        self.assertEqual(out[6]["value"], "gr\u00fc\u00dfe \u65e5\u672c")
        self.assertEqual(out[7]["value"], 0xDEADBEEF)
        self.assertTrue(out[8]["ok"])
        self.assertEqual((out[9]["ok"], out[9]["code"]), (False, 6))  # ERROR_INVALID_HANDLE: already closed
        self.assertEqual(out[10], {"ok": True, "existed": True})

        # Written with KEY_WOW64_64KEY: in the 64-bit view, also from a 32-bit build.
        values = reg_values(self.key, view=64)
        self.assertEqual(values["Alpha"], ("REG_DWORD", "0xdeadbeef"))
        self.assertEqual(values["beta"], ("REG_SZ", "plain text"))

    def test_reads_what_others_wrote(self):
        # Wine enumerates names sorted without regard to case, Windows in
        # creation order: these names are in both orders at once.
        for name in ["apple", "Banana", "cherry"]:
            self.assertEqual(reg("add", "HKLM\\" + self.key, "/v", name, "/t", "REG_DWORD", "/d", "1", "/f")[0], 0)
        self.assertEqual(reg("add", "HKLM\\" + self.key, "/v", "List", "/t", "REG_MULTI_SZ",
                             "/d", "one\\0two words\\0three", "/f")[0], 0)
        out = drive([
            ["rawsz", self.key, "Raw", "no terminator"],
            ["open", "k", self.key, KEY_READ],
            ["names", "k"],
            ["multi", "k", "List"],
            ["string", "k", "Raw"],
            ["string", "k", "apple"],
            ["multi", "k", "Raw"],
            ["dword", "k", "Banana"],
            ["dword", "k", "List"],
            ["dword", "k", "Raw"],
        ])
        self.assertTrue(out[0]["ok"] and out[1]["ok"], out)
        self.assertEqual(out[2]["names"], ["apple", "Banana", "cherry", "List", "Raw"])
        self.assertEqual(out[3]["values"], ["one", "two words", "three"])
        self.assertEqual(out[4]["value"], "no terminator")
        self.assertEqual(out[7]["value"], 1)
        for wrong_type in out[5:7] + out[8:10]:
            self.assertEqual(wrong_type["text"], "unexpected key value type")
            self.assertFalse(wrong_type["not_exist"])

    def test_missing_key_told_apart_from_other_failures(self):
        self.assertEqual(reg("add", "HKLM\\" + self.key, "/f")[0], 0)
        out = drive([
            ["open", "missing", self.key + "\\Nothing", KEY_READ],
            ["open", "k", self.key, KEY_QUERY_VALUE],
            ["string", "k", "NoSuchValue"],
            ["setdword", "k", "Denied", 1],
            ["create", "w", self.key + "\\Sub", KEY_ALL_ACCESS],
            ["close", "w"],
            ["create", "parent", self.key, KEY_ALL_ACCESS],
            ["deletesub", "parent", "Sub"],
            ["deletesub", "parent", "Sub"],
            ["open", "gone", self.key + "\\Sub", KEY_READ],
        ])
        self.assertEqual((out[0]["ok"], out[0]["code"], out[0]["not_exist"]), (False, 2, True))
        self.assertTrue(out[1]["ok"])
        self.assertTrue(out[2]["not_exist"], out[2])
        # Opened for reading only: writing is refused, and that is not "missing".
        self.assertEqual((out[3]["ok"], out[3]["code"], out[3]["not_exist"]), (False, 5, False))
        self.assertTrue(out[7]["ok"], out[7])
        self.assertTrue(out[8]["not_exist"], out[8])
        self.assertTrue(out[9]["not_exist"], out[9])
        self.assertIsNone(reg_values(self.key + "\\Sub"))


class LauncherTest(unittest.TestCase):
    def run_child(self, args, deadline_ms=60000):
        return drive([["run", deadline_ms, wine.windows_path(child_exe()), *args]])[0]

    def test_hostile_arguments_round_trip(self):
        args = ["plain", "two words", "", "say \"hi\"", "\"", "a\\\"b", "a\\\\\"b",
                "C:\\my dir\\", "C:\\dir\\", "trail\\\\", "\\", "\\\\server\\share\\",
                " ", "\t", "tab\there", "\u00fcn\u00ef\u00e7\u00f8d\u00e9", "\u65e5\u672c\u8a9e \u30c6\u30ad\u30b9\u30c8",
                "\U0001F600", "/packagepath:C:\\a b\\x.cab", "end"]
        r = self.run_child(["echo", *args])
        self.assertTrue(r["ok"], r)
        self.assertEqual(r["exit_code"], 0)
        echoed = json.loads(r["stdout"])
        self.assertEqual(echoed["shell"], args)
        self.assertEqual(echoed["crt"], args)

    def test_exit_codes(self):
        for code, text in [(3010, "exit status 3010"), (703710, "exit status 0xabcde")]:
            r = self.run_child(["exit", str(code)])
            self.assertEqual((r["exit_code"], r["exit_error"], r["killed"]), (code, text, False))
        self.assertEqual(self.run_child(["exit", "0"])["exit_code"], 0)

    # What the launcher keeps of each output (kMaxOutputBytes).
    MAX_OUTPUT = 16 * 1024 * 1024

    def test_megabytes_on_each_pipe_at_once_kept_up_to_the_bound(self):
        for size in (10 * 1024 * 1024, self.MAX_OUTPUT + 3 * 1024 * 1024 + 7):
            with self.subTest(size=size):
                r = self.run_child(["flood", str(size)], deadline_ms=300000)
                self.assertTrue(r["ok"], r)
                self.assertFalse(r["killed"], r)
                self.assertEqual(r["exit_code"], 0)
                # The rest is read to the end and dropped: the program is not held.
                kept = min(size, self.MAX_OUTPUT)
                self.assertEqual((r["stdout_len"], r["stdout_fnv"]), (kept, fnv1a(flood_bytes(size, "a")[:kept])))
                self.assertEqual((r["stderr_len"], r["stderr_fnv"]), (kept, fnv1a(flood_bytes(size, "A")[:kept])))

    def test_deadline_kills_the_child_and_its_grandchild(self):
        tmp = tempfile.mkdtemp(prefix="platform-")
        self.addCleanup(shutil.rmtree, tmp, True)
        pidfile = os.path.join(tmp, "pids.txt")
        seconds = str(600 + uuid.uuid4().int % 100)  # marks this test's processes
        out = drive([
            ["run", 5000, wine.windows_path(child_exe()), "spawn", wine.windows_path(pidfile), seconds],
            ["systemprogram", "cmd"],  # something in between, so the kill has been done, not just begun
        ])
        self.assertTrue(out[0]["ok"], out[0])
        self.assertTrue(out[0]["killed"], out[0])
        with open(pidfile) as f:
            child, grandchild = [int(p) for p in f.read().split()]
        alive = drive([["alive", child], ["alive", grandchild]])
        self.assertEqual([a["alive"] for a in alive], [False, False])
        # Seen from Linux too: no Wine process of this test is left.
        left = []
        for pid in os.listdir("/proc"):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
            except OSError:
                continue
            if "platform_child" in cmd and " sleep %s" % seconds in cmd:
                left.append(cmd)
        self.assertEqual(left, [])

    def test_no_deadline_and_a_deadline_not_reached(self):
        out = drive([["run", None, wine.windows_path(child_exe()), "exit", "7"],
                     ["run", 60000, wine.windows_path(child_exe()), "sleep", "1"]])
        self.assertEqual((out[0]["exit_code"], out[0]["killed"]), (7, False))
        self.assertEqual((out[1]["exit_code"], out[1]["killed"]), (0, False))

    def pids(self, pidfile):
        with open(pidfile) as f:
            return [int(p) for p in f.read().split()]

    def await_file(self, path, seconds=60):
        for _ in range(seconds * 10):
            if os.path.exists(path) and os.path.getsize(path) > 0:
                return True
            subprocess.run(["sleep", "0.1"])
        return False

    def test_what_a_program_hands_off_runs_to_its_end(self):
        # A setup program that hands its work to a helper and ends: the run
        # ends with it, and the helper finishes, with or without a deadline.
        tmp = tempfile.mkdtemp(prefix="platform-")
        self.addCleanup(shutil.rmtree, tmp, True)
        # The helper outlives the run by far, also where the child's start is
        # slow (emulated 32-bit code).
        helper_seconds = wine.limit(3)
        for deadline in (None, 60000):
            marker = os.path.join(tmp, "helper-%s" % deadline)
            r = drive([["run", deadline, wine.windows_path(child_exe()), "hand-off", wine.windows_path(marker),
                        str(helper_seconds)]], quiet=True)[0]
            self.assertEqual((r["exit_code"], r["killed"]), (0, False), r)
            self.assertLess(r["seconds"], helper_seconds, r)
            self.assertTrue(self.await_file(marker), "the helper was stopped (deadline %s)" % deadline)

    def test_a_helper_holding_the_pipes_does_not_hold_the_run(self):
        # The program ends at once; its helper keeps both output pipes open for
        # 20 s. The run takes what the pipes give for a short grace, then ends,
        # and leaves the helper alone.
        tmp = tempfile.mkdtemp(prefix="platform-")
        self.addCleanup(shutil.rmtree, tmp, True)
        pidfile = os.path.join(tmp, "pids.txt")
        # The wall time around the driver, not only the driver's own figure:
        # a helper that held the driver's own standard output would hold
        # this call for its 20 s.
        started = time.monotonic()
        r = drive([["run", None, wine.windows_path(child_exe()), "hold-pipes", wine.windows_path(pidfile), "20"]],
                  quiet=True)[0]
        wall = time.monotonic() - started
        self.assertEqual((r["exit_code"], r["killed"], r["stdout"]), (0, False, "parent done"), r)
        self.assertLess(r["seconds"], 10, r)
        self.assertLess(wall, 15, r)
        _, helper = self.pids(pidfile)
        self.assertTrue(drive([["alive", helper]], quiet=True)[0]["alive"], "the helper was stopped")

    # The stated margin of a kill at the deadline or of the end of the grace:
    # the clock is read on every pass, so a flood adds at most one pass of
    # reads (16 x 64 KiB a pipe) and the kill itself; each takes longer where
    # 32-bit code runs emulated.
    MARGIN = wine.limit(1.0)

    def test_a_flood_past_the_deadline_is_killed_at_the_deadline(self):
        started = time.monotonic()
        r = drive([["run", 3000, wine.windows_path(child_exe()), "flood-forever"]], quiet=True)[0]
        wall = time.monotonic() - started
        self.assertTrue(r["ok"], r)
        self.assertTrue(r["killed"], r)
        self.assertGreater(r["stdout_len"], 0, r)
        self.assertLessEqual(r["stdout_len"], self.MAX_OUTPUT, r)
        self.assertLess(r["seconds"], 3 + self.MARGIN, r)
        self.assertLess(wall, 3 + self.MARGIN + 10, r)  # the driver's own start and end

    def test_a_helper_flooding_the_pipe_after_its_parent_ended_does_not_hold_the_run(self):
        tmp = tempfile.mkdtemp(prefix="platform-")
        self.addCleanup(shutil.rmtree, tmp, True)
        pidfile = os.path.join(tmp, "pids.txt")
        for deadline in (None, 60000):
            r = drive([["run", deadline, wine.windows_path(child_exe()), "flood-helper", wine.windows_path(pidfile)]],
                      quiet=True)[0]
            self.assertEqual((r["exit_code"], r["killed"]), (0, False), r)
            self.assertLess(r["seconds"], 2 + self.MARGIN, r)
            # Its reader gone, the helper's next write fails and it ends.
            _, helper = self.pids(pidfile)
            for _ in range(100):
                if not drive([["alive", helper]], quiet=True)[0]["alive"]:
                    break
                time.sleep(0.1)
            else:
                self.fail("the flooding helper still runs (deadline %s)" % deadline)

    def test_background_hand_over_many_times_in_one_process(self):
        # The request reader and the timed work: one task hands its value over
        # and ends while the next one starts, thousands of times in a process.
        r = drive([["handover", 3000]], timeout=600)[0]
        self.assertEqual((r["lost"], r["failed_starts"]), (0, 0), r)

    def test_start_does_not_wait(self):
        tmp = tempfile.mkdtemp(prefix="platform-")
        self.addCleanup(shutil.rmtree, tmp, True)
        pidfile = os.path.join(tmp, "pids.txt")
        # Every Wine process keeps its parent's Unix standard error for Wine's
        # own messages, whatever handles it was given: here that must not be
        # a pipe we read to its end. Standard output is the driver's pipe, which
        # the started program must not hold: the run returns before it ends.
        wine.ensure_server()
        cmd = json.dumps(["start", wine.windows_path(child_exe()), "spawn", wine.windows_path(pidfile), "20"])
        p = subprocess.run([wine.loader(), driver_exe()], input=(cmd + "\n").encode(), stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, env=wine.env(), timeout=60)
        self.assertEqual(json.loads(p.stdout), {"ok": True})
        # The driver has ended; what it started runs on and writes its pids.
        for _ in range(300):
            if os.path.exists(pidfile) and os.path.getsize(pidfile) > 0:
                break
            subprocess.run(["sleep", "0.1"])
        with open(pidfile) as f:
            child, _ = [int(p) for p in f.read().split()]
        self.assertTrue(drive([["alive", child]])[0]["alive"])

    def test_programs_that_cannot_start(self):
        missing = wine.windows_path(os.path.join(program_dir(), "no_such_program.exe"))
        out = drive([["run", 1000, missing], ["run", 1000, "no_such_program"], ["start", missing],
                     ["start", "no_such_program"]])
        self.assertEqual(out[0]["text"], "fork/exec %s: %s" % (missing, out[0]["text"].split(": ", 1)[1]))
        self.assertTrue(out[0]["not_exist"], out[0])
        self.assertTrue(out[2]["not_exist"], out[2])
        # A program is named by its full path: a bare or relative name would
        # be looked for in the working folder, so it is never started.
        for r in (out[1], out[3]):
            self.assertTrue(r["text"].startswith("fork/exec no_such_program: "), r)
            self.assertEqual(r["code"], 161, r)  # ERROR_BAD_PATHNAME


class SystemProgramTest(unittest.TestCase):
    """Windows' own programs come from the system folder and nowhere else:
    one of the same name in the working folder or earlier on PATH is never
    the one found."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="platform-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        for folder in ("cwd", "bin"):
            os.makedirs(os.path.join(self.tmp, folder))
            for name in ("dism.exe", "expand.exe", "powershell.exe", "nosuchtool.exe"):
                shutil.copy(child_exe(), os.path.join(self.tmp, folder, name))

    def find(self, *names):
        extra = {"WINEPATH": wine.windows_path(os.path.join(self.tmp, "bin"))}
        return drive([["systemprogram", n] for n in names], extra_env=extra, cwd=os.path.join(self.tmp, "cwd"))

    def test_from_the_system_folder_whatever_is_on_path_or_in_the_working_folder(self):
        system32 = drive([["getenv", "SystemRoot"]])[0]["value"] + "\\system32"
        found = self.find("dism", "expand", "powershell")
        self.assertEqual([r["path"].lower() for r in found],
                         [(system32 + p).lower() for p in ("\\dism.exe", "\\expand.exe",
                                                          "\\WindowsPowerShell\\v1.0\\powershell.exe")])

    def test_not_there_is_the_text_of_a_failed_search(self):
        for r, name in zip(self.find("nosuchtool", "dism.exe", "..\\dism", "C:\\x\\dism", ""),
                           ["nosuchtool", "dism.exe", "..\\dism", "C:\\x\\dism", ""]):
            self.assertEqual(r["text"], 'exec: "%s": executable file not found in %%PATH%%' % name)


class FileSystemTest(unittest.TestCase):
    def test_rename_replaces_and_env_tells_empty_from_unset(self):
        tmp = tempfile.mkdtemp(prefix="platform-")
        self.addCleanup(shutil.rmtree, tmp, True)
        for name, text in [("new", "fresh"), ("old", "stale")]:
            with open(os.path.join(tmp, name), "w") as f:
                f.write(text)
        w = wine.windows_path(tmp)
        out = drive([
            ["rename", w + "\\new", w + "\\old"],
            ["readdir", w],
            ["glob", w + "\\*"],
            ["stat", w + "\\new"],
            ["getenv", "PLATFORM_TEST_EMPTY"],
            ["getenv", "PLATFORM_TEST_UNSET"],
        ], extra_env={"PLATFORM_TEST_EMPTY": ""})
        self.assertTrue(out[0]["ok"], out[0])
        self.assertEqual(out[1]["names"], ["old"])
        self.assertEqual(out[2]["paths"], [w + "\\old"])
        with open(os.path.join(tmp, "old")) as f:
            self.assertEqual(f.read(), "fresh")
        self.assertTrue(out[3]["not_exist"])
        self.assertTrue(out[3]["text"].startswith("CreateFile %s\\new: " % w), out[3])
        self.assertEqual(out[4], {"ok": True, "found": True, "value": ""})
        self.assertEqual(out[5], {"ok": True, "found": False, "value": ""})

    def test_tree_operations(self):
        tmp = tempfile.mkdtemp(prefix="platform-")
        self.addCleanup(shutil.rmtree, tmp, True)
        outside = os.path.join(tmp, "outside")
        os.makedirs(outside)
        with open(os.path.join(outside, "keep"), "w") as f:
            f.write("precious")
        w = wine.windows_path(tmp)
        tree = w + "\\tree"
        made = drive([["mkdirs", tree + "\\a\\b"], ["mkdirs", tree + "\\a\\b"], ["mkdir", tree + "\\a"]])
        self.assertEqual([m["ok"] for m in made], [True, True, False])
        for name in ["b.cab", ".dot", "a.msu", "C.cab"]:
            open(os.path.join(tmp, "tree", name), "w").close()
        os.chmod(os.path.join(tmp, "tree", "a.msu"), 0o444)
        os.symlink(outside, os.path.join(tmp, "tree", "a", "link"))
        out = drive([
            ["readdir", tree],
            ["glob", tree + "\\*"],
            ["glob", tree + "\\*.cab"],
            ["glob", tree + "\\?.msu"],
            ["glob", w + "\\nothing\\*"],
            ["stat", tree + "\\a\\link"],
            ["removeall", tree],
            ["removeall", w + "\\nothing"],
        ])
        names = [".dot", "C.cab", "a", "a.msu", "b.cab"]
        self.assertEqual(out[0]["names"], names)
        self.assertEqual(out[1]["paths"], [tree + "\\" + n for n in names])
        self.assertEqual(out[2]["paths"], [tree + "\\C.cab", tree + "\\b.cab"])
        self.assertEqual(out[3]["paths"], [tree + "\\a.msu"])
        self.assertEqual(out[4]["paths"], [])
        self.assertEqual(out[5], {"ok": True, "is_dir": True})  # Stat follows the link
        # The link goes by itself or stays (Wine cannot remove a Unix link to a
        # folder), but what it points to is never touched.
        with open(os.path.join(outside, "keep")) as f:
            self.assertEqual(f.read(), "precious")
        if not out[6]["ok"]:
            self.assertIn("link", out[6]["text"])
        self.assertFalse(os.path.exists(os.path.join(tmp, "tree", "a.msu")))  # read-only files too
        self.assertTrue(out[7]["ok"], out[7])

    def test_a_folder_swapped_for_a_link_during_the_removal(self):
        # While a tree is being removed, a user who may write in it replaces
        # each folder the removal has started on by a link to a folder
        # elsewhere holding files of the same names.
        tmp = tempfile.mkdtemp(prefix="platform-")
        self.addCleanup(shutil.rmtree, tmp, True)
        names = ["f%03d" % i for i in range(300)]
        outside = os.path.join(tmp, "outside")
        os.makedirs(outside)
        for name in names:
            open(os.path.join(outside, name), "w").close()
        folders = [os.path.join(tmp, "tree", "d%02d" % i) for i in range(8)]
        for folder in folders:
            os.makedirs(folder)
            for name in names:
                open(os.path.join(folder, name), "w").close()
        stop = threading.Event()
        swapped = []

        def swap():
            while not stop.is_set() and len(swapped) < len(folders):
                for i, folder in enumerate(folders):
                    if i in swapped:
                        continue
                    try:
                        started = len(os.listdir(folder)) < len(names)
                    except OSError:
                        continue
                    if started:
                        os.rename(folder, folder + ".moved")
                        os.symlink(outside, folder)
                        swapped.append(i)

        swapper = threading.Thread(target=swap)
        swapper.start()
        try:
            out = drive([["removeall", wine.windows_path(os.path.join(tmp, "tree"))]])
        finally:
            stop.set()
            swapper.join()
        self.assertEqual(sorted(os.listdir(outside)), names, "files elsewhere were deleted (%d folders swapped, %s)"
                         % (len(swapped), out[0]))
        print("folders swapped during the removal:", len(swapped), "of", len(folders))



if __name__ == "__main__":
    unittest.main()
