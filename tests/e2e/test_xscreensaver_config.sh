# Every command line that XScreenSaver's settings dialog can make from
# zorb.xml (each widget at its ends and at its default, the others at
# theirs, under each display option) runs the hack as configured: headless, the trace's timer period is
# the one of the display option and speed asked for, and the pictures
# painted are the cats asked for. The user's vozorb.ini is never touched.
source "$(dirname "$0")/lib.sh" "$@"
unset DISPLAY

"$PY" - "$ZORB" "$SRC/packaging/zorb.xml" "$TMP" "$WINDIR" <<'PYEOF'
import filecmp, json, os, shlex, subprocess, sys
import xml.etree.ElementTree as ET

zorb, xml_path, tmp, windir = sys.argv[1:5]
root = ET.parse(xml_path).getroot()
command = root.find("command").get("arg")

# The widgets, as the dialog builds a command line from them: a select
# gives its chosen option's arg-set (the default: the first without one,
# else the first); a number gives its arg with the value, left out at
# the default.
widgets = []
for el in root:
    if el.tag == "select":
        opts = [o.get("arg-set") for o in el.findall("option")]
        default = next((i for i, a in enumerate(opts) if a is None), 0)
        widgets.append(("select", el.get("id"), opts, default))
    elif el.tag == "number":
        lo, hi, de = (int(el.get(k)) for k in ("low", "high", "default"))
        widgets.append(("number", el.get("id"), el.get("arg"), (lo, hi, de)))

def args_for(choice):
    out = [command]
    for kind, wid, arg, extra in widgets:
        if kind == "select":
            a = arg[choice.get(wid, extra)]
            if a: out.append(a)
        else:
            v = choice.get(wid, extra[2])
            if v != extra[2]: out.append(arg.replace("%", str(v)))
    return " ".join(out)

# Each widget at each of its values, with every choice of the first
# widget (the display option, which decides which speed counts).
def values(w):
    kind, wid, arg, extra = w
    return range(len(arg)) if kind == "select" else extra

first = widgets[0]
lines = set()
for v0 in values(first):
    for w in widgets:
        for v in values(w):
            lines.add(args_for({first[1]: v0, w[1]: v}))

NAMES = {"sushi": "Bmp00", "fluffy": "Bmp01", "0": "Bmp00", "1": "Bmp01"}
DEFAULTS = {"option": "expanding", "interval": 5, "rate": 47, "cats": "sushi,fluffy"}

def expected(words, stored):
    s = dict(stored)
    for i, w in enumerate(words[:-1]):
        if w in ("--option", "--interval", "--rate", "--cats"):
            s[w[2:]] = words[i + 1]
    period = {"still": int(s["interval"]) * 1000, "floating": 1000,
              "expanding": (51 - int(s["rate"])) * 200}[s["option"]]
    return period, {NAMES[c] for c in s["cats"].split(",")}

def run(line, stored, label):
    words = shlex.split(line)
    assert words[0] in ("-root", "--root"), line
    trace = os.path.join(tmp, "trace.jsonl")
    cmd = [zorb, "--screen", "320x240", "--for", "2000", "--windir", windir,
           "--trace", trace] + words
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    if p.returncode != 0:
        sys.exit(f"FAIL: {' '.join(cmd)}: exit {p.returncode}: {p.stderr}")
    recs = [json.loads(l) for l in open(trace)]
    timers = [r["ms"] for r in recs if r["call"] == "SetTimer"]
    painted = {r["name"] for r in recs if r["call"] == "FindResource"}
    period, cats = expected(words, stored)
    if not timers or timers[-1] != period or painted != cats:
        sys.exit(f"FAIL: {line} ({label}): timer {timers[-1:]} pictures {sorted(painted)}, "
                 f"expected {period} and {sorted(cats)}")
    print(f"ok: {line} ({label}): every {period} ms, {' '.join(sorted(cats))}")

if len(lines) < 10:
    sys.exit(f"FAIL: only {len(lines)} command lines from {xml_path}")
for line in sorted(lines):
    run(line, DEFAULTS, "no settings file")

# With a stored file, what the dialog leaves at its default comes from it,
# and the file stays as it was.
ini = os.path.join(windir, "vozorb.ini")
with open(ini, "wb") as f:
    f.write(b"[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=9\r\n"
            b"Speed Expanding=20\r\nOption=3\r\nNumber of cats=1\r\nCats=1 \r\n\0")
saved = os.path.join(tmp, "saved.ini")
with open(saved, "wb") as f:
    f.write(open(ini, "rb").read())
before = os.stat(ini).st_mtime_ns
stored = {"option": "expanding", "interval": 9, "rate": 20, "cats": "fluffy"}
for line in sorted(lines):
    run(line, stored, "vozorb.ini: 9 s, rate 20, Fluffy")
if not filecmp.cmp(ini, saved, shallow=False) or os.stat(ini).st_mtime_ns != before:
    sys.exit("FAIL: vozorb.ini was changed")
if sorted(os.listdir(windir)) != ["vozorb.ini"]:
    sys.exit(f"FAIL: the Windows directory holds {os.listdir(windir)}")
print(f"ok: {len(lines)} command lines, vozorb.ini untouched")
PYEOF
