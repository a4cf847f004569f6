# XScreenSaver's settings dialog, as it reads zorb.xml: it puts every widget
# at its default, reads the entry's command line into the widgets and makes
# the command line back from them (the preview runs that one, and Save writes
# it into ~/.xscreensaver). Here that reading and writing are done by its
# rules (a select's default is its first option without arg-set and gives
# nothing; a number at its default and an empty string give nothing; a
# string's value is quoted as for the shell; an option matches a switch by
# its text before the value, -name and --name alike; the token after a
# switch is its value unless it begins with -- or a dash and a letter), and:
#   - an untouched entry, `zorb --root` as README has it, is made back into
#     `zorb --root` exactly: the preview runs what the daemon runs, and the
#     saver's settings come from the setup window's vozorb.ini;
#   - every command line the dialog can make reads back into the same
#     widgets, so that reopening the dialog shows what the entry runs;
#   - each of them runs the hack as configured: headless, the trace's timer
#     period is the one of the display option and speed asked for, and the
#     pictures painted are the cats asked for, the rest from vozorb.ini (or
#     the defaults). The user's vozorb.ini is never touched.
source "$(dirname "$0")/lib.sh" "$@"
unset DISPLAY

# XScreenSaver reads the file with libxml2; so does xmllint.
if command -v xmllint >/dev/null; then
  xmllint --noout "$SRC/packaging/zorb.xml" || fail "libxml2 does not read zorb.xml"
  ok "libxml2 reads zorb.xml"
else
  echo "note: xmllint is missing (libxml2-utils), zorb.xml not read with libxml2"
fi

"$PY" - "$ZORB" "$SRC/packaging/zorb.xml" "$TMP" "$WINDIR" <<'PYEOF'
import filecmp, json, os, shlex, subprocess, sys
import xml.etree.ElementTree as ET

zorb, xml_path, tmp, windir = sys.argv[1:5]
root = ET.parse(xml_path).getroot()
SETUP_LABEL = "As chosen in Zorb's setup window"

# The widgets in the dialog's order.
widgets = []
for el in root:
    if el.tag == "command":
        widgets.append({"kind": "command", "arg": el.get("arg")})
    elif el.tag == "select":
        widgets.append({"kind": "select", "id": el.get("id"),
                        "options": [(o.get("_label"), o.get("arg-set")) for o in el.findall("option")]})
    elif el.tag == "number":
        lo, hi, de = (int(el.get(k)) for k in ("low", "high", "default"))
        widgets.append({"kind": "number", "id": el.get("id"), "arg": el.get("arg"),
                        "range": (lo, hi), "default": de})
    elif el.tag == "string":
        if not el.get("_label") or not el.get("arg"):
            sys.exit(f"FAIL: string {el.get('id')} without _label or arg (the dialog refuses it)")
        widgets.append({"kind": "string", "id": el.get("id"), "arg": el.get("arg"), "default": ""})

def defaults():
    v = {}
    for w in widgets:
        if w["kind"] == "select":
            v[w["id"]] = next((i for i, (_, a) in enumerate(w["options"]) if a is None), 0)
        elif w["kind"] in ("number", "string"):
            v[w["id"]] = w["default"]
    return v

def quote(s):
    # The dialog's quoting of a string value for the shell.
    out, need = [], not s
    for c in s:
        if c in '!"$':
            need = True
            out.append("\\" + c)
        else:
            if c <= " " or c >= "\x7f" or c in "'#%&()*":
                need = True
            out.append(c)
    return '"' + "".join(out) + '"' if need else s

def to_command_line(v):
    out = []
    for w in widgets:
        k = w["kind"]
        if k == "command":
            out.append(w["arg"])
        elif k == "select":
            a = w["options"][v[w["id"]]][1]
            if a: out.append(a)
        elif k == "number":
            if v[w["id"]] != w["default"]: out.append(w["arg"].replace("%", str(v[w["id"]])))
        elif k == "string":
            if v[w["id"]] != w["default"]: out.append(w["arg"].replace("%", quote(v[w["id"]])))
    return " ".join(out)

def tokens(line):
    out, i = [], 0
    while i < len(line):
        while i < len(line) and line[i].isspace(): i += 1
        if i == len(line): break
        if line[i] in "'\"`":
            q, i, t = line[i], i + 1, []
            while i < len(line) and line[i] != q:
                if line[i] == "\\" and i + 1 < len(line): i += 1
                t.append(line[i]); i += 1
            i += 1
            out.append("".join(t))
        else:
            j = i
            while j < len(line) and not (line[j].isspace() or line[j] in "'\"`"): j += 1
            out.append(line[i:j]); i = j
    return out

def matches(option, value, template):
    # -arg and --arg are the same.
    if option.startswith("--"): option = option[1:]
    if template.startswith("--"): template = template[1:]
    if not template.startswith(option): return False
    rest = template[len(option):]
    if value is None: return rest == ""
    if not rest.startswith(" "): return False
    return "%" in template or rest[1:] == value

def read_command_line(args):
    v, t, i = defaults(), tokens(args), 0
    unmatched = []
    while i < len(t):
        option, value = t[i], None
        i += 1
        if option[:1] not in ("-", "+"):
            unmatched.append(option); continue
        # The next token is the next switch when it begins with -- or -letter.
        if i < len(t) and not (t[i][:1] == "-" and (t[i][1:2] == "-" or t[i][1:2].isalpha())):
            value, i = t[i], i + 1
        for w in widgets:
            if w["kind"] == "select":
                hit = next((n for n, (_, a) in enumerate(w["options"]) if a and matches(option, value, a)), None)
                if hit is not None:
                    v[w["id"]] = hit; break
            elif matches(option, value, w["arg"]):
                if w["kind"] == "number": v[w["id"]] = int(float(value))
                elif w["kind"] == "string": v[w["id"]] = value
                break
        else:
            unmatched.append(option)
    return v, unmatched

# Each select's first option is the one that gives nothing and says so.
for w in widgets:
    if w["kind"] == "select":
        label, arg = w["options"][0]
        if arg is not None or label != SETUP_LABEL:
            sys.exit(f"FAIL: the first option of {w['id']} is {label!r} ({arg!r}), not {SETUP_LABEL!r} without arg-set")
    if w["kind"] == "number" and not w["range"][0] <= w["default"] <= w["range"][1]:
        sys.exit(f"FAIL: {w['id']}'s default is out of its range")

# The untouched entry: README's `zorb --root`, and XScreenSaver's old
# spelling `zorb -root`.
for entry in ("--root", "-root"):
    v, unmatched = read_command_line(entry)
    if v != defaults():
        sys.exit(f"FAIL: zorb {entry} reads into {v}, not the defaults {defaults()}")
    if to_command_line(v) != "--root":
        sys.exit(f"FAIL: the untouched entry zorb {entry} previews as zorb {to_command_line(v)}")
print("ok: an untouched entry previews as zorb --root, what the daemon runs")

# Every command line the dialog can make: each widget at each of its values
# (its ends, its default and one between), with every choice of the first
# select (the display option, which decides which speed counts).
CAT_TEXTS = ["", "sushi", "fluffy", "0,1", "1", "Sushi,fluffy"]
def values(w):
    k = w["kind"]
    if k == "select": return range(len(w["options"]))
    if k == "number": return sorted({w["range"][0], w["default"], w["range"][1], (w["range"][0] + w["range"][1]) // 2})
    if k == "string": return CAT_TEXTS
    return []
editable = [w for w in widgets if w["kind"] != "command"]
first = next(w for w in editable if w["kind"] == "select")
lines = set()
for v0 in values(first):
    for w in editable:
        for x in values(w):
            v = defaults(); v[first["id"]] = v0; v[w["id"]] = x
            line = to_command_line(v)
            back, unmatched = read_command_line(line)
            if unmatched or back != v:
                sys.exit(f"FAIL: {line} reads back as {back} (unmatched {unmatched}), not {v}")
            lines.add(line)

NAMES = {"sushi": "Bmp00", "fluffy": "Bmp01", "0": "Bmp00", "1": "Bmp01"}
DEFAULTS = {"option": "expanding", "interval": 5, "rate": 47, "cats": "sushi,fluffy"}

def expected(words, stored):
    s = dict(stored)
    for i, w in enumerate(words[:-1]):
        if w in ("--option", "--interval", "--rate", "--cats"):
            s[w[2:]] = words[i + 1]
    period = {"still": int(s["interval"]) * 1000, "floating": 1000,
              "expanding": (51 - int(s["rate"])) * 200}[s["option"]]
    return period, {NAMES[c.lower()] for c in s["cats"].split(",")}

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
print(f"ok: {len(lines)} command lines read back into the widgets that made them")
for line in sorted(lines):
    run(line, DEFAULTS, "no settings file")

# With a stored file, what the dialog leaves untouched comes from it, and
# the file stays as it was: still every 9 s, Fluffy only, rate 20.
ini = os.path.join(windir, "vozorb.ini")
with open(ini, "wb") as f:
    f.write(b"[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=9\r\n"
            b"Speed Expanding=20\r\nOption=1\r\nNumber of cats=1\r\nCats=1 \r\n\0")
saved = os.path.join(tmp, "saved.ini")
with open(saved, "wb") as f:
    f.write(open(ini, "rb").read())
before = os.stat(ini).st_mtime_ns
stored = {"option": "still", "interval": 9, "rate": 20, "cats": "fluffy"}
for line in sorted(lines):
    run(line, stored, "vozorb.ini: still, 9 s, rate 20, Fluffy")
if not filecmp.cmp(ini, saved, shallow=False) or os.stat(ini).st_mtime_ns != before:
    sys.exit("FAIL: vozorb.ini was changed")
if sorted(os.listdir(windir)) != ["vozorb.ini"]:
    sys.exit(f"FAIL: the Windows directory holds {os.listdir(windir)}")
print(f"ok: {len(lines)} command lines, vozorb.ini untouched")
PYEOF
