#!/usr/bin/env python3
"""Compares what the data readers of two commits load.

Each reader is built from its commit in a scratch git worktree (a Release
build of the library and of kelvatun_reader_dump, reader_dump.cpp), and reads

  - the reading corpus: the data files the corpus test reads
    (tests/data/files/corpus and the fixtures it names), taken from this
    script's tree, so that both readers read the same files. Each reader
    writes the corpus listing of every file; the script lists every analysis
    that the first reader loaded and the second does not, or loads with other
    values or under another name, and every file whose listing differs;
  - random typed files: the files of a range of seeds of the typed-file
    generator (typed_files_generator.h, of this tree or of a commit given),
    in which every value tells its analysis and column (the value p + i/1000
    in the header's column p belongs to analysis i). An analysis is loaded
    "with its own values" when a loaded analysis holds exactly the values of
    its row, each in its own column. The script counts the analyses that the
    first reader loaded with their own values and the second does not (or
    loads under another name), and the other way round, groups them by the
    shape of their row (typed or written by a spreadsheet, its quotes, its
    cells of several lines and where they stand, short or long rows), and
    gives the smallest example of each shape, cut down to the header and the
    rows it needs where the loss remains.

Usage (from anywhere; the scratch folder keeps the worktrees, the builds and
the readings, so a second run reuses them):

  export CCACHE_DIR=... CCACHE_BASEDIR=...   # to share the objects of builds
  compare_readers.py [--scratch DIR] [--jobs 6] [--out FILE] corpus OLD NEW
  compare_readers.py [--scratch DIR] [--jobs 6] [--out FILE] typed OLD NEW
        [--from 1] [--count 100000] [--generator REV] [--examples 1]
        [--gain-shapes N] [--details N]
  compare_readers.py ... both OLD NEW ...    (the corpus, then the typed files)
  compare_readers.py [--scratch DIR] build REV

OLD and NEW are any git revisions (a commit, a branch); "WORKTREE" names this
script's own working tree as it stands (its library sources included). The
generator is that of the working tree unless --generator names a revision.
The report goes to standard output and, with --out FILE, to FILE. The
readings of a commit's reader are kept: after a change of reader_dump.cpp,
remove the scratch folder's typed/ folder.

Besides the losses and gains, the report groups by shape the analyses that
the second reader loads with a value that is not theirs (a number of a note,
a value of another column or of another analysis).
"""

import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.normpath(os.path.join(TOOLS, "..", "..", ".."))


# ---- building a reader ----------------------------------------------------------------

def git(*args, cwd=TREE):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True, text=True).stdout.strip()


def resolve(rev):
    if rev == "WORKTREE":
        return "WORKTREE"
    return git("rev-parse", "--verify", rev + "^{commit}")


def label(rev, commit):
    return rev if commit == "WORKTREE" else f"{rev} ({commit[:7]})" if rev[:7] != commit[:7] else commit[:7]


def run(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def build_reader(scratch, rev, jobs):
    """The path of kelvatun_reader_dump built against the reader of REV."""
    commit = resolve(rev)
    if commit == "WORKTREE":
        source = TREE
        build = os.path.join(scratch, "builds", "worktree")
    else:
        source = os.path.join(scratch, "trees", commit[:12])
        if not os.path.isdir(source):
            os.makedirs(os.path.dirname(source), exist_ok=True)
            run(["git", "worktree", "add", "--detach", source, commit], cwd=TREE, stdout=subprocess.DEVNULL)
        # The same depth below the tree as a worktree's own release build, so
        # that ccache's base folder shares their objects.
        build = os.path.join(source, "build", "release")
    tool = os.path.join(build, "kelvatun_reader_tools", "kelvatun_reader_dump")
    if not os.path.exists(os.path.join(build, "build.ninja")):
        launcher = (["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
                    if shutil.which("ccache") else [])
        run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DKELVATUN_BUILD_UI=OFF", "-DKELVATUN_BUILD_BENCH=OFF", *launcher,
             "-DCMAKE_PROJECT_INCLUDE=" + os.path.join(TOOLS, "inject.cmake")], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "-j", str(jobs), "--target", "kelvatun_reader_dump"], stdout=subprocess.DEVNULL)
    return commit, tool


def build_generator(scratch, rev):
    """The path of kelvatun_typed_pack built with the generator of REV."""
    commit = resolve(rev)
    # Named by the generator's text, so that commits that leave it alone
    # share their files and readings.
    if commit == "WORKTREE":
        blob = git("hash-object", os.path.join(TREE, "tests", "files", "typed_files_generator.h"))
    else:
        blob = git("rev-parse", commit + ":tests/files/typed_files_generator.h")
    folder = os.path.join(scratch, "generators", blob[:12])
    os.makedirs(folder, exist_ok=True)
    header = os.path.join(folder, "typed_files_generator.h")
    with open(header, "w", encoding="utf-8") as f:
        f.write(git("cat-file", "blob", blob) if commit != "WORKTREE" else
                open(os.path.join(TREE, "tests", "files", "typed_files_generator.h"), encoding="utf-8").read())
    program = os.path.join(folder, "kelvatun_typed_pack")
    compiler = ["ccache", "g++"] if shutil.which("ccache") else ["g++"]
    run(compiler + ["-std=c++20", "-O2", "-Wall", "-Wextra", "-I", folder, os.path.join(TOOLS, "typed_pack.cpp"),
                    "-o", program])
    return commit, blob, program


# ---- reading the dumps ----------------------------------------------------------------

def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                out.append(chr(int(text[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


A_LINE = re.compile(r'^A "(.*)"((?: \d+=\S+)*)$')
R_LINE = re.compile(r'^R (\d+) (\d+) "(.*?)" (.*)$')
J_LINE = re.compile(r'^J (\d+) (\d+) "(.*?)"$')


class Reading:
    __slots__ = ("result", "analyses", "refusals", "records")

    def __init__(self):
        self.result = ""
        self.analyses = []  # (name, {column: value})
        self.refusals = []  # (line, last line, sample, reason)
        self.records = []   # (line, last line, sample)


def read_dump(path, into):
    current = None
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("@ "):
                current = into[line[2:]] = Reading()
            elif line.startswith("result "):
                current.result = unescape(line[7:])
            elif line.startswith("A "):
                m = A_LINE.match(line)
                values = {}
                for item in m.group(2).split():
                    column, value = item.split("=")
                    values[int(column)] = float(value)
                current.analyses.append((unescape(m.group(1)), values))
            elif line.startswith("R "):
                m = R_LINE.match(line)
                current.refusals.append((int(m.group(1)), int(m.group(2)), unescape(m.group(3)), unescape(m.group(4))))
            elif line.startswith("J "):
                m = J_LINE.match(line)
                current.records.append((int(m.group(1)), int(m.group(2)), unescape(m.group(3))))
    return into


def write_pack(path, entries):
    """Entries: (name, csv delimiter, bytes)."""
    with open(path, "wb") as f:
        for name, csv, data in entries:
            f.write(f"@@ {name} {ord(csv)} {ord('.')} {len(data)}\n".encode())
            f.write(data)
            f.write(b"\n")


def dump_pack(tool, pack, out):
    with open(out + ".part", "wb") as f:
        run([tool, "pack", pack], stdout=f)
    os.replace(out + ".part", out)


# ---- the typed files: what each row holds ------------------------------------------------

BREAK = re.compile(r"\r\n|\r|\n")
PASTED = re.compile(r"pasted:(?:\r\n|\r|\n)([^\r\n]*)")
VALUE = re.compile(r"^\s*(\d+)\.(\d{3})\s*$")


def decode_text(text):
    m = VALUE.match(text)
    if not m or int(m.group(2)) == 0:
        return None
    return int(m.group(2)), int(m.group(1))


def decode_value(v):
    n = round(v * 1000)
    if abs(v * 1000 - n) > 1e-6 or n <= 0 or n % 1000 == 0:
        return None
    return n % 1000, n // 1000


ENCODINGS = {
    "UTF-8": ("utf-8", b""), "UTF-8 with its mark": ("utf-8", b"\xef\xbb\xbf"), "Latin-1": ("latin-1", b""),
    "UTF-16LE without a mark": ("utf-16-le", b""), "UTF-16LE with its mark": ("utf-16-le", b"\xff\xfe"),
    "UTF-16BE without a mark": ("utf-16-be", b""), "UTF-16BE with its mark": ("utf-16-be", b"\xfe\xff"),
    "UTF-32LE without a mark": ("utf-32-le", b""), "UTF-32LE with its mark": ("utf-32-le", b"\xff\xfe\x00\x00"),
    "UTF-32BE without a mark": ("utf-32-be", b""), "UTF-32BE with its mark": ("utf-32-be", b"\x00\x00\xfe\xff"),
}


def encode(text, encoding):
    codec, mark = ENCODINGS[encoding]
    return mark + text.encode(codec)


class Row:
    """A row of a typed file's model, or an analysis line pasted into a note."""

    def __init__(self, model, index, raw, pasted_in=None, pasted_text=None):
        self.model, self.index, self.raw = model, index, raw
        self.pasted_in = pasted_in
        self.id = raw["id"]
        self.expected = {}
        if pasted_text is not None:
            self.text = pasted_text
            fields = pasted_text.split(model["delimiter"])
        else:
            self.text = raw["text"]
            fields = raw["cells"]
        for field in fields:
            d = decode_text(field)
            if d and d[0] == self.id:
                self.expected[d[1]] = round(d[1] + d[0] / 1000, 3)


def rows_of(model):
    """The rows of a model with their first and last line, and the pasted
    analysis lines of its notes."""
    header = model["headerText"] + model["headerEnd"]
    line = 1 + len(BREAK.findall(header))
    out = []
    for k, raw in enumerate(model["rows"]):
        breaks = len(BREAK.findall(raw["text"]))
        if not raw["blank"]:
            row = Row(model, k, raw)
            row.first, row.last = line, line + breaks
            out.append(row)
            for cell in raw["cells"]:
                for pasted in PASTED.findall(cell):
                    d = None
                    for field in pasted.split(model["delimiter"]):
                        d = d or decode_text(field)
                    if d:
                        p = Row(model, k, {"id": d[0]}, pasted_in=row, pasted_text=pasted)
                        p.first, p.last = row.first, row.last
                        out.append(p)
        line += breaks + len(BREAK.findall(raw["end"]))
    return out


def name_key(text):
    """A name as the reader keeps it (the characters a field keeps), without
    quotes, a line break read as a blank, blanks run together."""
    kept = "".join(c for c in text.replace("\r\n", " ").replace("\n", " ").replace("\r", " ")
                   if (32 <= ord(c) <= 58 or 65 <= ord(c) <= 90 or ord(c) == 95 or 97 <= ord(c) <= 122) and c != '"')
    return " ".join(kept.split())


def own_name(row):
    """The key of the name a person reads in the row, or None where the row
    does not tell it (a typed row short or long by one whose name cell does
    not begin with the analysis's number)."""
    model = row.model
    names = [k for k, c in enumerate(model["columns"]) if c[1] == "name"]
    column = names[0] if names else 0
    if row.pasted_in is not None:
        for pid, name in row.pasted_in.raw.get("pasted", []):
            if pid == row.id:
                return name_key(name)
        fields = row.text.split(model["delimiter"])
        return name_key(fields[column]) if column < len(fields) else None
    if "name" in row.raw:
        return name_key(row.raw["name"])
    cells = row.raw["cells"]
    for cell in cells:
        if re.match(r'^"?S%d(\D|$)' % row.id, cell):
            return name_key(cell)
    if len(cells) == len(model["columns"]):
        return name_key(cells[column])
    return None


def status(reading, row):
    """What a reading made of a row: 'exact', 'partial', 'moved', 'absent'
    or 'refused file', and the name it loaded under."""
    if reading.result != "loaded":
        return "refused file", None
    own, moved = [], False
    for name, values in reading.analyses:
        decoded = [decode_value(v) for v in values.values()]
        if not any(d and d[0] == row.id for d in decoded):
            continue
        if all(d and d[0] == row.id and d[1] == column for d, column in zip(decoded, values.keys())):
            own.append((name, values))
        else:
            moved = True
    for name, values in own:
        if values == row.expected:
            return "exact", name
    if own:
        return "partial", own[0][0]
    return ("moved" if moved else "absent"), None


def named(state, truth):
    """Whether an analysis loaded under the name its row gives it."""
    return truth is None or name_key(state[1] or "") == truth


def loss(before, after, truth):
    """What a row loses from one reading to another: 'values' when the first
    loaded it with its own values and the second does not, 'name' when both
    do and only the first under its own name, else None."""
    if before[0] != "exact":
        return None
    if after[0] != "exact":
        return "values"
    if named(before, truth) and not named(after, truth):
        return "name"
    return None


def how_moved(values):
    """How a loaded analysis's values are not its own."""
    decoded = [(column, decode_value(v)) for column, v in values.items()]
    kinds = []
    if any(d is None for _, d in decoded):
        kinds.append("a number that is no value of the file (a piece of a note or a name)")
    if any(d and d[1] != column for column, d in decoded):
        kinds.append("a value in another column")
    if len({d[0] for _, d in decoded if d}) > 1:
        kinds.append("values of two analyses")
    return "loads " + " and ".join(kinds)


def moved_analyses(reading):
    """The analyses of a reading that hold a value of another analysis or
    another column."""
    out = []
    for name, values in reading.analyses:
        ids = set()
        ok = True
        for column, v in values.items():
            d = decode_value(v)
            if not d or d[1] != column:
                ok = False
            else:
                ids.add(d[0])
        if not ok or len(ids) > 1:
            out.append((name, values))
    return out


# ---- the shape of a row ----------------------------------------------------------------------

def quote_shape(cell, delimiter):
    """The typist's quote of a typed cell, or None."""
    if '"' not in cell:
        return None
    if cell == '"':
        return "ditto mark"
    if cell.strip(" ") == '"':
        return "ditto mark between blanks"
    several = "\n" in cell or "\r" in cell
    if cell.startswith('"') and cell.endswith('"') and len(cell) > 1:
        if several:
            return "cell of several lines quoted by hand" + (" holding an analysis line" if PASTED.search(cell) else "")
        return "cell quoted by hand holding the delimiter" if delimiter in cell else "cell quoted by hand"
    if cell.startswith('"'):
        if delimiter in cell[1:]:
            return "cell quoted by hand holding the delimiter, its closing quote forgotten"
        return "stray opening quote"
    if cell.endswith('"'):
        return "inch mark at the cell's end"
    return "quote inside the cell"


def sheet_shape(cell, delimiter):
    if "\n" in cell or "\r" in cell:
        s = "cell of several lines"
        if PASTED.search(cell):
            s += " holding an analysis line"
        elif delimiter in cell:
            s += " holding the delimiter"
        if '"' in cell:
            s += " and quotes"
        return s
    if '"' in cell:
        return "quoted cell with a quote inside"
    if delimiter in cell:
        return "quoted cell holding the delimiter"
    return None


def cell_roles(model, raw):
    """The role of each written cell: 'name', 'text' or 'value', and where it
    stands against the row's values ('before', 'between', 'after')."""
    columns = model["columns"]
    cells = raw["cells"]
    values = [k for k, c in enumerate(cells) if decode_text(c)]
    roles = []
    for k, cell in enumerate(cells):
        if decode_text(cell):
            roles.append(("value", ""))
            continue
        if len(cells) == len(columns):
            kind = columns[k][1]
        else:
            # a row short or long by one: the name is the cell that names the
            # analysis where one does, else the header's column of its place
            named = re.match(r'^"?S%d\b' % raw["id"], cell)
            kind = "name" if named else (columns[k][1] if k < len(columns) and columns[k][1] != "value" else "text")
        pos = "" if not values else "before" if k < values[0] else "after" if k > values[-1] else "between"
        roles.append((kind, pos))
    return roles


def row_features(model, raw):
    delimiter = model["delimiter"]
    feats = []
    cells = raw["cells"]
    n = len(model["columns"])
    feats.append("spreadsheet row" if raw["sheet"] else "typed row")
    change = raw.get("change", 0 if raw["sheet"] else len(cells) - n)
    if change:
        feats.append("short by one" if change < 0 else "long by one")
    for cell, (kind, pos) in zip(cells, cell_roles(model, raw)):
        if kind == "value":
            continue
        shape = sheet_shape(cell, delimiter) if raw["sheet"] else quote_shape(cell, delimiter)
        if shape:
            feats.append(f"{shape} in the {kind} {pos} the values" if pos else f"{shape} in the {kind}")
    return feats


def open_features(model, raw):
    """What of a row may run into the next: a cell of several lines or a quote
    that opens and does not close."""
    out = []
    for f in row_features(model, raw):
        if "several lines" in f or "stray opening quote" in f or "closing quote forgotten" in f:
            out.append(f)
    return out


def shape_of(row):
    model = row.model
    if row.pasted_in is not None:
        key = ["an analysis line pasted into a note of a spreadsheet row"]
    else:
        key = row_features(model, row.raw)
    prev = [r for r in model["rows"][:row.index] if not r["blank"]]
    if prev and row.pasted_in is None:
        opens = open_features(model, prev[-1])
        if opens:
            key.append("after a row with: " + "; ".join(opens))
    if any("\n" in h for h in model["header"]):
        key.append("header name of several lines")
    return " | ".join(key)


def family_of(row):
    """The shape of a row told coarsely: a typed row by the kinds of its
    typist's quotes and its length, a spreadsheet row by its cells of several
    lines and where they stand."""
    model = row.model
    if row.pasted_in is not None:
        return "an analysis line pasted into a note of a spreadsheet row"
    raw = row.raw
    delimiter = model["delimiter"]
    roles = cell_roles(model, raw)
    if raw["sheet"]:
        several = sorted({f"{kind} of several lines" + (f" {pos} the values" if pos else "")
                          for cell, (kind, pos) in zip(raw["cells"], roles)
                          if kind != "value" and ("\n" in cell or "\r" in cell)})
        change = raw.get("change", 0)
        length = "" if not change else " short by one" if change < 0 else " long by one"
        key = f"spreadsheet row{length}: " + (", ".join(several) if several else "no cell of several lines")
    else:
        kinds = sorted({quote_shape(cell, delimiter) for cell, (kind, _) in zip(raw["cells"], roles)
                        if kind != "value" and quote_shape(cell, delimiter)})
        marks = sum(1 for cell, (kind, _) in zip(raw["cells"], roles) if kind != "value" and '"' in cell)
        change = raw.get("change", len(raw["cells"]) - len(model["columns"]))
        length = "" if not change else " short by one" if change < 0 else " long by one"
        key = f"typed row{length}: " + (" + ".join(kinds) + f" ({marks} cell{'s' if marks > 1 else ''} with "
                                         "quotes)" if kinds else "no quote")
    prev = [r for r in model["rows"][:row.index] if not r["blank"]]
    if prev and open_features(model, prev[-1]):
        key += "; after a row that leaves a cell open"
    return key


def misread(state):
    """A note for an analysis that loaded under a name with zero bytes: its
    file was read as 8-bit text, its encoding not told."""
    return "; the file read as 8-bit text (its name holds zero bytes)" if "\x00" in (state[1] or "") else ""


def outcome_of(reading, row, state):
    st, name = state
    if st == "exact":
        return "loaded under another name"
    if st == "partial":
        return "loaded with some of its values missing"
    if st == "moved":
        return "its values loaded under another analysis or in another column"
    if row.first is not None and st in ("absent", "refused file"):
        reasons = [reason for line, last, _, reason in reading.refusals if line <= row.last and last >= row.first]
        if reasons:
            return "refused: " + re.sub(r"\b\d+\b", "N", reasons[0])
        joined = [r for r in reading.records if r[0] <= row.last and r[1] >= row.first]
        if joined:
            return "joined into a record of several lines without its values"
    if st == "refused file":
        return "the file refused: " + reading.result
    return "not loaded, without a word"


# ---- the comparison of the typed files ------------------------------------------------------

CHUNK = 5000  # seeds a pack holds


def run_all(commands, jobs):
    """Runs commands (argument list, output file or None), at most jobs at
    once; an output is written under a temporary name and renamed when whole."""
    running = []
    for cmd, out in commands:
        while len(running) >= jobs:
            wait_one(running)
        handle = open(out + ".part", "wb") if out else None
        running.append((subprocess.Popen(cmd, stdout=handle), out, handle))
    while running:
        wait_one(running)


def wait_one(running):
    proc, out, handle = running.pop(0)
    if proc.wait() != 0:
        sys.exit(f"{' '.join(proc.args)} failed")
    if handle:
        handle.close()
        os.replace(out + ".part", out)


def typed_readings(args, readers):
    gen_commit, blob, gen = build_generator(args.scratch, args.generator)
    folder = os.path.join(args.scratch, "typed", blob[:12])
    os.makedirs(folder, exist_ok=True)
    # packs of CHUNK seeds each, whatever the range, so that any range reuses
    # the packs and readings of another
    parts, commands = [], []
    for first in range((args.start - 1) // CHUNK * CHUNK + 1, args.start + args.count, CHUNK):
        pack = os.path.join(folder, f"seeds{first}.pack")
        models = os.path.join(folder, f"seeds{first}.models")
        parts.append((pack, models))
        if not os.path.exists(models):
            for f in (pack, models):
                if os.path.exists(f):
                    os.remove(f)
            commands.append(([gen, str(first), str(CHUNK), pack, models], None))
    run_all(commands, args.jobs)
    dumps = {}
    for commit, tool in readers:
        files, commands = [], []
        for pack, _ in parts:
            out = pack + "." + ("worktree" if commit == "WORKTREE" else commit[:12]) + ".dump"
            files.append(out)
            if commit == "WORKTREE" or not os.path.exists(out):
                commands.append(([tool, "pack", pack], out))
        run_all(commands, args.jobs)
        readings = {}
        for out in files:
            read_dump(out, readings)
        dumps[commit] = readings
    models = []
    last = args.start + args.count - 1
    for _, path in parts:
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            for line in f:
                m = json.loads(line)
                if args.start <= m["seed"] <= last:
                    models.append(m)
    return (gen_commit, blob), models, dumps


def reduced_text(row, with_prev):
    """The file cut down to its header and the row (and the row before it)."""
    model = row.model
    text = model["headerText"] + model["headerEnd"]
    rows = [r for r in model["rows"][:row.index] if not r["blank"]]
    keep = ([rows[-1]] if with_prev and rows else []) + [model["rows"][row.index]]
    for r in keep:
        text += r["text"] + (r["end"] or "\n")
    return text


def compare_typed(args, names, readers, report):
    gen_commit, models, dumps = typed_readings(args, readers)
    (a, tool_a), (b, tool_b) = readers
    ra, rb = dumps[a], dumps[b]
    name_a, name_b = names
    w = report.write
    gen_commit, blob = gen_commit
    w(f"\n## Random typed files: seeds {args.start}..{args.start + args.count - 1}, generator "
      f"{'of the worktree' if gen_commit == 'WORKTREE' else 'of ' + gen_commit[:12]} (its text {blob[:12]})\n\n")
    totals = collections.Counter()
    losses = collections.defaultdict(list)  # shape -> [(row, outcome, state before, state after)]
    gains = collections.defaultdict(list)
    moved = {a: collections.defaultdict(list), b: collections.defaultdict(list)}
    moved_rows = collections.defaultdict(list)
    files_exact = {a: 0, b: 0}
    exact_a_lose_b = 0
    exact_a_lose_b_value = 0
    for model in models:
        key = f"seed-{model['seed']}"
        da, db = ra[key], rb[key]
        rows = rows_of(model)
        exact = {a: True, b: True}
        file_loses = file_loses_value = False
        for reader, reading in ((a, da), (b, db)):
            m = moved_analyses(reading) if reading.result == "loaded" else []
            if m:
                exact[reader] = False
                moved[reader][model["seed"]].extend(m)
        # the rows whose values the second reader moves: the analysis most of
        # a moved analysis's values belong to
        by_id = {row.id: row for row in rows}
        for name, values in (moved_analyses(db) if db.result == "loaded" else []):
            ids = collections.Counter(d[0] for d in map(decode_value, values.values()) if d and d[0] in by_id)
            if ids:
                row = by_id[ids.most_common(1)[0][0]]
                moved_rows[family_of(row)].append((row, how_moved(values), status(da, row), status(db, row)))
        for row in rows:
            sa, sb = status(da, row), status(db, row)
            truth = own_name(row)
            totals["analyses"] += 1
            totals["pasted" if row.pasted_in else "rows"] += 1
            for reader, s in ((a, sa), (b, sb)):
                if s[0] == "exact":
                    totals["exact " + reader] += 1
                if row.pasted_in is None and not (s[0] == "exact" and named(s, truth)):
                    exact[reader] = False
            lost = loss(sa, sb, truth)
            if lost:
                losses[family_of(row) + misread(sa)].append((row, outcome_of(db, row, sb), sa, sb))
                totals["lost " + lost] += 1
                file_loses = True
                file_loses_value |= lost == "values"
            gained = loss(sb, sa, truth)
            if gained:
                gains[family_of(row) + misread(sb)].append((row, outcome_of(da, row, sa), sb, sa))
                totals["gained " + gained] += 1
        totals["files"] += 1
        for reader in (a, b):
            files_exact[reader] += exact[reader]
        if exact[a]:
            exact_a_lose_b += file_loses
            exact_a_lose_b_value += file_loses_value

    w(f"{totals['files']} files, {totals['rows']} analysis rows and {totals['pasted']} analysis lines pasted into "
      f"notes.\n\n")
    w(f"- {name_a} loaded {totals['exact ' + a]} analyses with their own values, {name_b} {totals['exact ' + b]}.\n")
    for reader, nm in ((a, name_a), (b, name_b)):
        n = sum(len(v) for v in moved[reader].values())
        w(f"- {nm} loaded every row of {files_exact[reader]} files with its own values and moved no value; it loaded "
          f"{n} analyses with a value of another analysis or column, in {len(moved[reader])} files.\n")
    pct = 100.0 * exact_a_lose_b / files_exact[a] if files_exact[a] else 0.0
    w(f"- Of the {files_exact[a]} files {name_a} loaded exactly, {exact_a_lose_b} ({pct:.1f} %) lose an analysis "
      f"or its name with {name_b} ({exact_a_lose_b_value} lose an analysis's values).\n")
    w(f"- Analyses {name_a} loaded with their own values that {name_b} does not: {totals['lost values']}; that "
      f"both load with their own values, {name_a} under their own name and {name_b} not: {totals['lost name']}.\n")
    w(f"- The other way: {name_b} loads {totals['gained values']} analyses with their own values that {name_a} did "
      f"not, and {totals['gained name']} under their own name where {name_a} did not.\n")

    for title, groups in (("lost with " + name_b, losses), ("gained with " + name_b, gains)):
        outcomes = collections.Counter(o for items in groups.values() for _, o, _, _ in items)
        if outcomes:
            w(f"- The analyses {title}, by what the other reader made of them: " +
              "; ".join(f"{n} {o}" for o, n in outcomes.most_common()) + ".\n")
    w(f"\n### Lost with {name_b}: analyses {name_a} loaded with their own values, by shape\n")
    describe_groups(args, losses, "loss", readers, names, w)
    w(f"\n### Gained with {name_b}: analyses {name_a} did not load with their own values, by shape\n")
    describe_groups(args, gains, "gain", readers, names, w, limit=args.gain_shapes)
    w(f"\n### Values {name_b} loads under another analysis or in another column, by the shape of the row they "
      "belong to\n")
    describe_groups(args, moved_rows, "moved", readers, names, w, limit=args.gain_shapes)
    return totals


def describe_groups(args, groups, kind, readers, names, w, limit=None):
    """Groups: family -> [(row, outcome, state before, state after)]; kind
    is 'loss', 'gain' (the readers the other way round) or 'moved' (values
    the second reader moved)."""
    ordered = sorted(groups.items(), key=lambda kv: (-len(kv[1]), kv[0]))
    if not ordered:
        w("\nNone.\n")
        return
    shown = ordered if limit is None else ordered[:limit]
    for family, items in shown:
        w(f"\n- **{len(items)}**: {family}\n")
        outcomes = collections.Counter(o for _, o, _, _ in items)
        w("  - what became of them: " + "; ".join(f"{n} {o}" for o, n in outcomes.most_common()) + "\n")
        fine = collections.Counter(shape_of(row) for row, _, _, _ in items)
        if len(fine) > 1 or args.details:
            w("  - in detail:\n")
            for shape, n in fine.most_common(args.details or 8):
                w(f"    - {n}: {shape}\n")
            if len(fine) > (args.details or 8):
                w(f"    - and {len(fine) - (args.details or 8)} more\n")
        w(smallest_example(args, items, readers, names, kind))
    if limit is not None and len(ordered) > limit:
        rest = sum(len(v) for _, v in ordered[limit:])
        w(f"\n- and {rest} more in {len(ordered) - limit} other shapes\n")


def whole_text(model):
    return model["headerText"] + model["headerEnd"] + "".join(r["text"] + r["end"] for r in model["rows"])


def smallest_example(args, items, readers, names, kind):
    """The smallest file of the group, cut down to its header and the row (and
    the row before it) where the readers still read it so, else whole."""
    (a, tool_a), (b, tool_b) = readers

    def keeps(ra_, rb_, row):
        if kind == "moved":
            return any(row.id in {d[0] for d in map(decode_value, v.values()) if d} for _, v in moved_analyses(rb_))
        before, after = (rb_, ra_) if kind == "gain" else (ra_, rb_)
        return bool(loss(status(before, row), status(after, row), own_name(row)))

    items = sorted(items, key=lambda it: it[0].model["bytes"])[:max(1, args.examples * 4)]
    folder = os.path.join(args.scratch, "examples")
    os.makedirs(folder, exist_ok=True)
    entries, cands = [], []
    for k, (row, _, _, _) in enumerate(items):
        texts = [(reduced_text(row.pasted_in or row, False), True), (reduced_text(row.pasted_in or row, True), True)]
        if k == 0:
            texts.append((whole_text(row.model), False))
        for j, (text, cut) in enumerate(texts):
            name = f"cand-{k}-{j}"
            entries.append((name, row.model["csv"], encode(text, row.model["encoding"])))
            cands.append((name, row, text, cut))
    pack = os.path.join(folder, "cands.pack")
    write_pack(pack, entries)
    dump_pack(tool_a, pack, pack + ".a")
    dump_pack(tool_b, pack, pack + ".b")
    da, db = read_dump(pack + ".a", {}), read_dump(pack + ".b", {})
    chosen = next((c for c in cands if c[3] and keeps(da[c[0]], db[c[0]], c[1])), None)
    if chosen is None:
        chosen = next(c for c in cands if not c[3])
    name, row, text, cut = chosen
    out = (f"  - example (seed {row.model['seed']}, {row.model['encoding']}, delimiter "
           f"{row.model['delimiter']!r}, analysis S{row.id}{', cut down' if cut else ', whole file'}):\n")
    out += "    ```\n" + "".join("    " + l + "\n" for l in show_text(text)) + "    ```\n"
    out += "    - " + reading_line(names[0], da[name]) + "\n    - " + reading_line(names[1], db[name]) + "\n"
    return out


def show_text(text):
    """The lines of a text with their line ends shown."""
    out, line = [], ""
    i = 0
    while i < len(text):
        if text.startswith("\r\n", i):
            out.append(line + "⏎(CR LF)")
            line, i = "", i + 2
        elif text[i] in "\r\n":
            out.append(line + ("⏎(CR)" if text[i] == "\r" else "⏎"))
            line, i = "", i + 1
        else:
            line += "⇥" if text[i] == "\t" else text[i]
            i += 1
    if line:
        out.append(line)
    return out


def reading_line(who, reading):
    parts = []
    if reading.result != "loaded":
        return f"{who}: {reading.result}"
    for name, values in reading.analyses:
        parts.append(f'"{name}" ' + " ".join(f"{c}={v:g}" for c, v in sorted(values.items())))
    for line, last, sample, reason in reading.refusals:
        parts.append(f"line{'s' if last > line else ''} {line}{'-' + str(last) if last > line else ''} refused: {reason}")
    for line, last, sample in reading.records:
        parts.append(f"lines {line}-{last} joined")
    return f"{who}: " + "; ".join(parts)


# ---- the corpus ---------------------------------------------------------------------------

def corpus_files():
    root = os.path.join(TREE, "tests", "data")
    with open(os.path.join(TREE, "tests", "files", "data_file_corpus_test.cpp"), encoding="utf-8") as f:
        source = f.read()
    block = re.search(r"FixtureFiles\[\] = \{(.*?)\};", source, re.S).group(1)
    files = re.findall(r'"([^"]+)"', block)
    corpus = os.path.join(root, "files", "corpus")
    own = sorted("files/corpus/" + n for n in os.listdir(corpus)
                 if os.path.isfile(os.path.join(corpus, n)) and not n.endswith(".py"))
    return root, files + own


def parse_listing(text):
    """The outcome, the analyses (name, {quantity [column]: value}) and the
    refused lines of a corpus listing."""
    result, analyses, refused = "", [], []
    section = None
    for line in text.splitlines():
        if line.startswith("result: "):
            result = line[8:]
        elif line.startswith("analysis "):
            m = re.match(r'^analysis \d+ "(.*)"$', line)
            analyses.append((m.group(1), {}))
            section = "analysis"
        elif line.startswith("  ") and section == "analysis" and analyses:
            m = re.match(r"^  (.+?) (\[\d+\]) = (.*)$", line)
            if m:
                analyses[-1][1][m.group(1) + " " + m.group(2)] = m.group(3)
        elif line.startswith("refused lines:"):
            section = "refused"
        elif line.startswith("  line ") and section == "refused":
            refused.append(line.strip())
        elif not line.startswith("  "):
            section = None
    return result, analyses, refused


def compare_corpus(args, names, readers, report):
    root, files = corpus_files()
    listings = {}
    for commit, tool in readers:
        out = os.path.join(args.scratch, "listings", "worktree" if commit == "WORKTREE" else commit[:12])
        if os.path.isdir(out):
            shutil.rmtree(out)
        run([tool, "listings", root, out] + files)
        listings[commit] = out
    (a, _), (b, _) = readers
    name_a, name_b = names
    w = report.write
    w(f"\n## The corpus: {len(files)} files (tests/data/files/corpus and the fixtures the corpus test names)\n\n")
    counts = collections.Counter()
    detail = []
    differ = []
    for file in files:
        listing = file.replace("/", "_") + ".txt"
        with open(os.path.join(listings[a], listing), encoding="utf-8", errors="surrogateescape") as f:
            ta = f.read()
        with open(os.path.join(listings[b], listing), encoding="utf-8", errors="surrogateescape") as f:
            tb = f.read()
        if ta != tb:
            differ.append(file)
        res_a, an_a, ref_a = parse_listing(ta)
        res_b, an_b, ref_b = parse_listing(tb)
        counts["analyses " + a] += len(an_a)
        counts["analyses " + b] += len(an_b)
        left = list(an_b)
        lines = []
        for name, values in an_a:
            if (name, values) in left:
                left.remove((name, values))
                continue
            same_values = [x for x in left if x[1] == values]
            same_name = [x for x in left if x[0] == name]
            if same_values:
                left.remove(same_values[0])
                counts["other name"] += 1
                lines.append(f'  - "{name}" loads as "{same_values[0][0]}" with the same values')
            elif same_name:
                other = same_name[0][1]
                left.remove(same_name[0])
                counts["other values"] += 1
                changed = [f"{q}: {values.get(q)} → {other.get(q)}" for q in sorted(set(values) | set(other))
                           if values.get(q) != other.get(q)]
                lines.append(f'  - "{name}" loads with other values: ' + ", ".join(changed))
            else:
                counts["lost"] += 1
                lines.append(f'  - "{name}" no longer loads')
        for name, values in left:
            counts["new"] += 1
            lines.append(f'  - "{name}" loads now and did not before')
        if res_a != res_b:
            lines.insert(0, f"  - the file was {res_a}, now {res_b}")
        if lines or ref_a != ref_b:
            gone = [r for r in ref_a if r not in ref_b]
            came = [r for r in ref_b if r not in ref_a]
            lines += [f"  - no longer refused: {r}" for r in gone] + [f"  - refused now: {r}" for r in came]
            detail.append((file, lines))
    w(f"- {name_a} loads {counts['analyses ' + a]} analyses, {name_b} {counts['analyses ' + b]}.\n")
    w(f"- Analyses {name_a} loaded that {name_b} does not: {counts['lost']}; with other values: "
      f"{counts['other values']}; under another name: {counts['other name']}; analyses only {name_b} loads: "
      f"{counts['new']}.\n")
    w(f"- Listings that differ in any line: {len(differ)} of {len(files)}"
      + (": " + ", ".join(os.path.basename(f) for f in differ) if differ else "") + ".\n")
    w(f"- The listings are in {listings[a]} and {listings[b]} (diff them for every line).\n")
    for file, lines in detail:
        w(f"\n`{file}`:\n" + "\n".join(lines) + "\n")
    return counts


class Tee:
    def __init__(self, path):
        self.file = open(path, "w", encoding="utf-8") if path else None

    def write(self, text):
        sys.stdout.write(text)
        if self.file:
            self.file.write(text)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--scratch", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "kelvatun_reader_compare"))
    p.add_argument("--jobs", type=int, default=6)
    p.add_argument("--out")
    sub = p.add_subparsers(dest="what", required=True)
    b = sub.add_parser("build")
    b.add_argument("rev")
    for name in ("corpus", "typed", "both"):
        c = sub.add_parser(name)
        c.add_argument("old")
        c.add_argument("new")
        c.add_argument("--from", dest="start", type=int, default=1)
        c.add_argument("--count", type=int, default=100000)
        c.add_argument("--generator", default="WORKTREE")
        c.add_argument("--examples", type=int, default=1,
                       help="the smallest files of a shape tried for its example, four for each")
        c.add_argument("--gain-shapes", type=int, default=None, help="shapes of the gains shown")
        c.add_argument("--details", type=int, default=0, help="detailed shapes shown in each group")
    args = p.parse_args()
    args.scratch = os.path.abspath(args.scratch)
    os.makedirs(args.scratch, exist_ok=True)
    if args.what == "build":
        print(build_reader(args.scratch, args.rev, args.jobs)[1])
        return
    readers = [build_reader(args.scratch, args.old, args.jobs), build_reader(args.scratch, args.new, args.jobs)]
    names = (label(args.old, readers[0][0]), label(args.new, readers[1][0]))
    report = Tee(args.out)
    report.write(f"# What {names[0]} loaded and {names[1]} loads\n")
    if args.what in ("corpus", "both"):
        compare_corpus(args, names, readers, report)
    if args.what in ("typed", "both"):
        compare_typed(args, names, readers, report)


if __name__ == "__main__":
    main()
