#!/usr/bin/env python3
"""Black-box tests of tdcv4232.exe under Wine: fixture configuration files in
a temporary directory, the side files compared byte for byte, the rewritten
keys, standard output and the exit code. Reruns after failures included."""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

EXE = sys.argv[1]
failures = []


def check(label, condition, detail=""):
    if not condition:
        failures.append(f"{label}: {detail}")


def crlf(*lines):
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


def no_room(limit):
    """For the child: no file may grow beyond limit bytes, as on a full disk
    (writes there fail; the signal that would end the program is ignored).
    Unlike a mount of a tiny file system this needs no privilege and leaves
    nothing behind. The wineserver is already running, outside the limit."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def run(cwd, *args, file_limit=None):
    proc = subprocess.run(["wine", EXE, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                          preexec_fn=None if file_limit is None else no_room(file_limit))
    text = proc.stdout.decode("latin-1").replace("\r\n", "\n").replace("\r", "")
    code = proc.returncode
    return text, code if code < 128 else code - 256


def ini_sections(path):
    """{section: {key: value}} with keys in file order, as the profile
    functions see them (case kept, blanks around '=' trimmed)."""
    sections, current = {}, None
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
            elif current is not None and line:
                key, _, value = line.partition("=")
                current[key.strip()] = value.strip()
    return sections


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


OLD_INI = crlf(
    "[Tidbell]",
    "TidbellVersion=4.1",
    "MailFile=C:\\MAIL\\BOX",
    "WindowAction=2",
    "[WAVBase]",
    "news#C:\\SOUNDS\\DING.WAV#1=x",
    "plain#C:\\SOUNDS\\PLAIN.WAV=",
    "[Filters]",
    "spam#1#2=",
    "^From: bulk#0#1=ignored value",
)
TDS = crlf("1 news", "C:\\SOUNDS\\DING.WAV", "0 plain", "C:\\SOUNDS\\PLAIN.WAV")
FLT = crlf("1 2 spam", "0 1 ^From: bulk")


def converted_ok(label, d, name="CONF", window_action="3"):
    s = ini_sections(os.path.join(d, name + ".INI"))
    check(label + " version", s.get("Tidbell", {}).get("TidbellVersion") == "4.2", s)
    check(label + " WindowAction", s.get("Tidbell", {}).get("WindowAction") == window_action, s)
    check(label + " other keys kept", s.get("Tidbell", {}).get("MailFile") == "C:\\MAIL\\BOX", s)
    check(label + " sections removed", "WAVBase" not in s and "Filters" not in s, s)


def case(label):
    def wrap(fn):
        d = tempfile.mkdtemp(prefix="tdcv-")
        try:
            fn(label, d)
        except Exception as e:  # a broken case must not hide the others
            failures.append(f"{label}: {e!r}")
        finally:
            shutil.rmtree(d, ignore_errors=True)
        return fn
    return wrap


@case("full conversion")
def _(label, d):
    write(os.path.join(d, "CONF.INI"), OLD_INI)
    out, code = run(d, "CONF.INI")
    check(label + " exit", code == 0, code)
    check(label + " output", out == "", repr(out))
    check(label + " TDS bytes", read(os.path.join(d, "CONF.TDS")) == TDS,
          read(os.path.join(d, "CONF.TDS")))
    check(label + " FLT bytes", read(os.path.join(d, "CONF.FLT")) == FLT,
          read(os.path.join(d, "CONF.FLT")))
    converted_ok(label, d)
    # A second run finds the file at 4.2 and leaves everything alone.
    before = read(os.path.join(d, "CONF.INI"))
    out, code = run(d, "CONF.INI")
    check(label + " rerun message", out == "File already OK for version 4.2\n", repr(out))
    check(label + " rerun exit", code == 0, code)
    check(label + " rerun unchanged", read(os.path.join(d, "CONF.INI")) == before)


for version in ["4.2", "4.2a", "5.0", "10"]:
    @case(f"already {version}")
    def _(label, d, version=version):
        data = OLD_INI.replace(b"TidbellVersion=4.1", b"TidbellVersion=" + version.encode())
        write(os.path.join(d, "CONF.INI"), data)
        out, code = run(d, "CONF.INI")
        check(label + " message", out == "File already OK for version 4.2\n", repr(out))
        check(label + " exit", code == 0, code)
        check(label + " INI unchanged", read(os.path.join(d, "CONF.INI")) == data)
        check(label + " no side files", not os.path.exists(os.path.join(d, "CONF.TDS")) and
              not os.path.exists(os.path.join(d, "CONF.FLT")))


@case("no version key counts as 0")
def _(label, d):
    write(os.path.join(d, "CONF.INI"), OLD_INI.replace(b"TidbellVersion=4.1\r\n", b""))
    out, code = run(d, "CONF.INI")
    check(label + " exit", code == 0, code)
    check(label + " output", out == "", repr(out))
    check(label + " TDS", read(os.path.join(d, "CONF.TDS")) == TDS)
    converted_ok(label, d)


@case("version 4.19 is older")
def _(label, d):
    write(os.path.join(d, "CONF.INI"), OLD_INI.replace(b"=4.1\r", b"=4.19\r"))
    out, code = run(d, "CONF.INI")
    check(label + " exit", code == 0, code)
    converted_ok(label, d)


for action, expected in [("0", "0"), ("1", "1"), ("3", "3"), (None, None)]:
    @case(f"WindowAction {action}")
    def _(label, d, action=action, expected=expected):
        data = OLD_INI.replace(b"WindowAction=2\r\n",
                               b"" if action is None else f"WindowAction={action}\r\n".encode())
        write(os.path.join(d, "CONF.INI"), data)
        out, code = run(d, "CONF.INI")
        check(label + " exit", code == 0, code)
        got = ini_sections(os.path.join(d, "CONF.INI"))["Tidbell"].get("WindowAction")
        check(label + " value", got == expected, got)


@case("default name without file")
def _(label, d):
    out, code = run(d)
    check(label + " exit", code == 0, code)
    check(label + " silent", out == "", repr(out))
    check(label + " nothing created", os.listdir(d) == [], os.listdir(d))


@case("default name with file")
def _(label, d):
    write(os.path.join(d, "TIDBELL.INI"), OLD_INI)
    out, code = run(d)
    check(label + " exit", code == 0, code)
    check(label + " output", out == "", repr(out))
    check(label + " TDS", read(os.path.join(d, "TIDBELL.TDS")) == TDS)
    check(label + " FLT", read(os.path.join(d, "TIDBELL.FLT")) == FLT)
    converted_ok(label, d, "TIDBELL")


@case("name without extension and with final point")
def _(label, d):
    write(os.path.join(d, "CONF.INI"), OLD_INI)
    out, code = run(d, "CONF.")
    check(label + " exit", code == 0, code)
    check(label + " output", out == "", repr(out))
    converted_ok(label, d)


@case("quoted name with blank, unquoted rest ignored")
def _(label, d):
    os.mkdir(os.path.join(d, "MY DIR"))
    write(os.path.join(d, "MY DIR", "CONF.INI"), OLD_INI)
    out, code = run(d, "MY DIR\\CONF.INI", "ignored.ini")  # wine quotes the first
    check(label + " exit", code == 0, code)
    check(label + " output", out == "", repr(out))
    check(label + " FLT", read(os.path.join(d, "MY DIR", "CONF.FLT")) == FLT)
    write(os.path.join(d, "CONF.INI"), OLD_INI)
    out, code = run(d, "CONF.INI", "MY DIR\\CONF.INI")
    check(label + " second argument ignored", code == 0 and out == "", (out, code))
    check(label + " first argument used", read(os.path.join(d, "CONF.FLT")) == FLT)


@case("rejected names")
def _(label, d):
    wine_dir = "Z:" + d.replace("/", "\\")
    for args, message in [
        (["x?.ini"], "Wildcard not allowed in configuration filename:\n\nx?.ini\n"),
        (["*.ini"], "Wildcard not allowed in configuration filename:\n\n*.ini\n"),
        (["mine.cfg"], "Invalid configuration filename:\n\n\"mine.cfg\"\n"),
        (["nodir\\x.ini"],
         f"Invalid drive or directory for configuration file:\n\n\"{wine_dir}\\nodir\"\n"),
        (["a\\\\b.ini"],
         f"Invalid drive or directory for configuration file:\n\n\"{wine_dir}\\a\\\"\n"),
    ]:
        out, code = run(d, *args)
        check(f"{label} {args} message", out == message, repr(out))
        check(f"{label} {args} exit", code == 0, code)
    check(label + " nothing created", os.listdir(d) == [], os.listdir(d))


@case("named file missing")
def _(label, d):
    out, code = run(d, "MISSING.INI")
    check(label + " message", out == "Can't create .INI file\n", repr(out))
    check(label + " exit", code == 1, code)
    check(label + " not created", os.listdir(d) == [], os.listdir(d))


@case("key without separators is skipped")
def _(label, d):
    data = OLD_INI.replace(b"[Filters]\r\n", b"lonely=\r\n[Filters]\r\nhalf#1=\r\n")
    write(os.path.join(d, "CONF.INI"), data)
    out, code = run(d, "CONF.INI")
    check(label + " exit", code == 0, code)
    check(label + " messages", out == "Skipped WAVBase key without #: lonely\n"
                                      "Skipped Filters key without #: half#1\n", repr(out))
    check(label + " TDS", read(os.path.join(d, "CONF.TDS")) == TDS)
    check(label + " FLT", read(os.path.join(d, "CONF.FLT")) == FLT)
    converted_ok(label, d)


@case("empty sections leave side files untouched")
def _(label, d):
    write(os.path.join(d, "CONF.INI"),
          crlf("[Tidbell]", "TidbellVersion=4.0", "MailFile=C:\\MAIL\\BOX", "[WAVBase]", "[Filters]"))
    write(os.path.join(d, "CONF.TDS"), b"old tds")
    write(os.path.join(d, "CONF.FLT"), b"old flt")
    out, code = run(d, "CONF.INI")
    check(label + " exit", code == 0 and out == "", (out, code))
    check(label + " TDS kept", read(os.path.join(d, "CONF.TDS")) == b"old tds")
    check(label + " FLT kept", read(os.path.join(d, "CONF.FLT")) == b"old flt")
    s = ini_sections(os.path.join(d, "CONF.INI"))
    check(label + " version", s["Tidbell"].get("TidbellVersion") == "4.2", s)


@case("old side files replaced")
def _(label, d):
    write(os.path.join(d, "CONF.INI"), OLD_INI)
    write(os.path.join(d, "CONF.TDS"), b"x" * 500)
    out, code = run(d, "CONF.INI")
    check(label + " exit", code == 0, code)
    check(label + " TDS replaced", read(os.path.join(d, "CONF.TDS")) == TDS)


@case("rerun after blocked WAVBase file")
def _(label, d):
    write(os.path.join(d, "CONF.INI"), OLD_INI)
    os.mkdir(os.path.join(d, "CONF.TDS"))  # a directory where the file must go
    out, code = run(d, "CONF.INI")
    check(label + " message", out == "Can't open WAVBase file\n", repr(out))
    check(label + " exit", code == 1, code)
    s = ini_sections(os.path.join(d, "CONF.INI"))
    check(label + " WindowAction renumbered", s["Tidbell"].get("WindowAction") == "3", s)
    check(label + " version stays", s["Tidbell"].get("TidbellVersion") == "4.1", s)
    check(label + " sections stay", len(s.get("WAVBase", {})) == 2 and len(s.get("Filters", {})) == 2, s)
    check(label + " no FLT", not os.path.exists(os.path.join(d, "CONF.FLT")))
    os.rmdir(os.path.join(d, "CONF.TDS"))
    out, code = run(d, "CONF.INI")
    check(label + " rerun exit", code == 0 and out == "", (out, code))
    check(label + " rerun TDS", read(os.path.join(d, "CONF.TDS")) == TDS)
    check(label + " rerun FLT", read(os.path.join(d, "CONF.FLT")) == FLT)
    converted_ok(label, d)


@case("rerun after blocked Filters file")
def _(label, d):
    write(os.path.join(d, "CONF.INI"), OLD_INI)
    os.mkdir(os.path.join(d, "CONF.FLT"))
    out, code = run(d, "CONF.INI")
    check(label + " message", out == "Can't open Filters file\n", repr(out))
    check(label + " exit", code == 1, code)
    s = ini_sections(os.path.join(d, "CONF.INI"))
    check(label + " WAVBase moved", "WAVBase" not in s and
          read(os.path.join(d, "CONF.TDS")) == TDS, s)
    check(label + " Filters stay", len(s.get("Filters", {})) == 2, s)
    check(label + " version stays", s["Tidbell"].get("TidbellVersion") == "4.1", s)
    os.rmdir(os.path.join(d, "CONF.FLT"))
    write(os.path.join(d, "CONF.TDS"), b"edited since")  # moved list is not redone
    out, code = run(d, "CONF.INI")
    check(label + " rerun exit", code == 0 and out == "", (out, code))
    check(label + " TDS untouched", read(os.path.join(d, "CONF.TDS")) == b"edited since")
    check(label + " rerun FLT", read(os.path.join(d, "CONF.FLT")) == FLT)
    converted_ok(label, d)


@case("bytes above 127 kept")
def _(label, d):
    write(os.path.join(d, "CONF.INI"),
          crlf("[Tidbell]", "TidbellVersion=3.0", "[WAVBase]", "caf\xe9#C:\\S\\\xe9t\xe9.WAV#2=",
               "[Filters]", "\xfcber#1#0="))
    out, code = run(d, "CONF.INI")
    check(label + " exit", code == 0 and out == "", (out, code))
    check(label + " TDS", read(os.path.join(d, "CONF.TDS")) == crlf("2 caf\xe9", "C:\\S\\\xe9t\xe9.WAV"),
          read(os.path.join(d, "CONF.TDS")))
    check(label + " FLT", read(os.path.join(d, "CONF.FLT")) == crlf("1 0 \xfcber"))


for limit in [0, 10]:
    @case(f"full disk, room for {limit} bytes")
    def _(label, d, limit=limit):
        ini = os.path.join(d, "CONF.INI")
        # WindowAction 3: nothing rewrites the INI before the side files (the
        # limit, unlike a full disk, would not let even a same-size rewrite
        # of it through).
        data = OLD_INI.replace(b"WindowAction=2", b"WindowAction=3")
        write(ini, data)
        write(os.path.join(d, "CONF.TDS"), b"old tds")
        out, code = run(d, "CONF.INI", file_limit=limit)
        check(label + " message", out == "Can't write WAVBase file\n", repr(out))
        check(label + " exit", code == 1, code)
        check(label + " INI untouched", read(ini) == data, read(ini))
        check(label + " old TDS kept whole", read(os.path.join(d, "CONF.TDS")) == b"old tds",
              read(os.path.join(d, "CONF.TDS")))
        check(label + " nothing else left", sorted(os.listdir(d)) == ["CONF.INI", "CONF.TDS"],
              os.listdir(d))
        # With room again, a rerun does the whole conversion.
        out, code = run(d, "CONF.INI")
        check(label + " rerun exit", code == 0 and out == "", (out, code))
        check(label + " rerun TDS", read(os.path.join(d, "CONF.TDS")) == TDS)
        check(label + " rerun FLT", read(os.path.join(d, "CONF.FLT")) == FLT)
        converted_ok(label, d)


@case("patterns beginning with or holding =")
def _(label, d):
    # The profile functions see a line beginning with "=" as a key with an
    # empty name, and a list of key names ends at an empty name.
    write(os.path.join(d, "CONF.INI"),
          crlf("[Tidbell]", "TidbellVersion=4.1", "MailFile=C:\\MAIL\\BOX",
               "[WAVBase]", "=?utf-8?b?bmV3cw==?=#C:\\S\\D.WAV#1=", "plain#C:\\P.WAV=",
               "[Filters]", "=?iso-8859-1?q?spam?=#1#0=", "a=b#0#1=", "spam#1#2=", "=nohash"))
    out, code = run(d, "CONF.INI")
    check(label + " exit", code == 0, code)
    check(label + " reported", out == "Skipped Filters key without #: =nohash\n", repr(out))
    check(label + " TDS", read(os.path.join(d, "CONF.TDS")) ==
          crlf("1 =?utf-8?b?bmV3cw==?=", "C:\\S\\D.WAV", "0 plain", "C:\\P.WAV"),
          read(os.path.join(d, "CONF.TDS")))
    check(label + " FLT", read(os.path.join(d, "CONF.FLT")) ==
          crlf("1 0 =?iso-8859-1?q?spam?=", "0 1 a=b", "1 2 spam"), read(os.path.join(d, "CONF.FLT")))
    s = ini_sections(os.path.join(d, "CONF.INI"))
    check(label + " version", s["Tidbell"].get("TidbellVersion") == "4.2", s)
    check(label + " sections removed", "WAVBase" not in s and "Filters" not in s, s)


for f in failures:
    print("FAIL", f)
print(f"converter black-box: {len(failures)} failures")
sys.exit(1 if failures else 0)
