#!/usr/bin/env python3
"""Differential test of the store's property-list reader and writer against Python's plistlib.

Random trees (seeded) are written in many layouts: plistlib's, libplist's, hand-made XML layouts
and the binary form. For every file: the store reads the tree that plistlib reads; what the store
saves is well-formed (xmllint) and reads, in plistlib, as the same tree; a binary source comes back
as the same tree; saving the saved file again gives the same bytes.

Hostile files too (invalid values, characters XML cannot hold, unknown elements, a single-byte
encoding; with --hostile-binary also binary files the text form cannot carry exactly, and ones the
converter must refuse): each is either kept exactly (plistlib reads the same tree from the saved
file, no error) or its original is kept byte for byte as NAME.bak with an error recorded; the saved
file is valid, and loading it again records no error. A binary file the converter refuses is left
as it was and never saved.

    plist_differential.py --dump build/bin/plist_dump [--trees 25] [--seed 1] [--keep DIR]
                          [--hostile-binary]

plutil (the project's) must be on PATH. Exit status 1 on any disagreement.
"""
import argparse
import base64
import binascii
import collections
import datetime
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import plistlib

# ---- Random trees --------------------------------------------------------------------------

PIECES = ["a", "Z", "0", " ", "  ", "&", "<", ">", "]]>", "]]", "\t", "\n", "\n\t", "\n  ", "\n\t\t",
          "\r", "\r\n", "\U0001F600", "\u00e9", "\u4e2d", "\u2028", "&amp;", "&#xD800;", "&#13;", "&lt;",
          "&nbsp;", "&#0;", "\"", "'", "-", "--", "R&D", "<!--", "-->", "<![CDATA[", "&#", ";", "\ufeff"]


def random_text(rng, most=8):
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(0, most)))


def random_key(rng):
    kind = rng.random()
    if kind < 0.1:
        return rng.choice(["", " ", "\t", "0", "key", "dict", "</key>", "Tom & Jerry.Left", "a b"])
    return random_text(rng, 5)


INTEGERS = [0, 1, -1, 2**31, -2**31, 2**63 - 1, -2**63, 2**64 - 1, 2**63]
REALS = [0.0, -0.0, float("inf"), float("-inf"), 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
         0.1, -1.5, 1e100, 123456789.125]


def random_scalar(rng):
    kind = rng.randrange(7)
    if kind == 0:
        return random_text(rng)
    if kind == 1:
        return rng.choice(INTEGERS) if rng.random() < 0.5 else rng.randint(-2**63, 2**64 - 1)
    if kind == 2:
        if rng.random() < 0.5:
            return rng.choice(REALS)
        return struct.unpack("<d", struct.pack("<Q", rng.getrandbits(63)))[0] or 0.5
    if kind == 3:
        return datetime.datetime(rng.choice([1, 9, 99, 999, 1000, 1970, 2001, 2024, 9999, rng.randint(1, 9999)]),
                                 rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59),
                                 rng.randint(0, 59))
    if kind == 4:
        return bytes(rng.getrandbits(8) for _ in range(rng.choice([0, 1, 2, 3, 4, 5, rng.randint(0, 200)])))
    return rng.random() < 0.5


def random_tree(rng, depth=0, array=None):
    if array is None:
        array = rng.random() < 0.5
    size = rng.randint(0, 5 if depth < 3 else 2)
    items = []
    for _ in range(size):
        kind = rng.random()
        value = random_tree(rng, depth + 1) if kind < 0.25 and depth < 4 else random_scalar(rng)
        items.append(value)
    if array:
        return items
    out = {}
    for value in items:
        out[random_key(rng)] = value
    return out


# ---- Layouts -------------------------------------------------------------------------------

def escape(text, refs=False):
    out = []
    for ch in text:
        if refs and not (ch.isascii() and ch.isalnum()):
            out.append("&#%d;" % ord(ch) if ord(ch) % 2 else "&#x%X;" % ord(ch))
        elif ch == "&":
            out.append("&amp;")
        elif ch == "<":
            out.append("&lt;")
        elif ch == ">":
            out.append("&gt;")
        elif ch == "\r":
            out.append("&#13;")
        else:
            out.append(ch)
    return "".join(out)


def cdata(text, rng):
    # "]]>" cannot stand in a CDATA section: it is split over two sections. Carriage returns go
    # as references, as a raw one would read as a line break.
    parts = []
    for piece in re.split(r"(\r)", text):
        if piece == "\r":
            parts.append("&#13;")
        elif piece:
            parts.append("<![CDATA[" + piece.replace("]]>", "]]]]><![CDATA[>") + "]]>")
        if rng.random() < 0.3:
            parts.append("<!-- x -->")
    return "".join(parts)


def real_text(value):
    return repr(value)


class Layout:
    """A hand-made XML layout: indentation, line ends, and the forms of text and tags."""

    def __init__(self, name, indent="\t", newline="\n", comments=False, refs=False, use_cdata=False,
                 tag_blanks=False, header=None):
        self.name = name
        self.indent = indent
        self.newline = newline
        self.comments = comments
        self.refs = refs
        self.use_cdata = use_cdata
        self.tag_blanks = tag_blanks
        self.header = header

    def text(self, value, rng):
        if self.use_cdata:
            return cdata(value, rng)
        return escape(value, self.refs)

    def open(self, name):
        return "<%s >" % name if self.tag_blanks else "<%s>" % name

    def close(self, name):
        return "</%s >" % name if self.tag_blanks else "</%s>" % name

    def empty(self, name):
        return "<%s />" % name if self.tag_blanks else "<%s/>" % name

    def lines(self, value, level, rng, out):
        pad = self.indent * level

        def put(line):
            out.append(pad + line + self.newline)
            if self.comments:
                out.append(pad + "<!-- %s -->" % rng.choice(["note", "a - b", "<key>x</key>", "&amp;"]) +
                           self.newline)

        if isinstance(value, bool):
            put(self.empty("true" if value else "false"))
        elif isinstance(value, int):
            put(self.open("integer") + (hex(value) if self.refs and value >= 0 else str(value)) +
                self.close("integer"))
        elif isinstance(value, float):
            put(self.open("real") + real_text(value) + self.close("real"))
        elif isinstance(value, datetime.datetime):
            put(self.open("date") + value.strftime("%Y-%m-%dT%H:%M:%SZ").rjust(20, "0") + self.close("date"))
        elif isinstance(value, bytes):
            encoded = base64.b64encode(value).decode()
            if len(encoded) > 40:
                chunks = [encoded[i:i + 40] for i in range(0, len(encoded), 40)]
                put(self.open("data"))
                for chunk in chunks:
                    put(self.indent + chunk)
                put(self.close("data"))
            else:
                put(self.open("data") + encoded + self.close("data"))
        elif isinstance(value, str):
            put(self.open("string") + self.text(value, rng) + self.close("string"))
        elif isinstance(value, list):
            if not value:
                put(self.empty("array"))
                return
            put(self.open("array"))
            for item in value:
                self.lines(item, level + 1, rng, out)
            put(self.close("array"))
        else:
            if not value:
                put(self.empty("dict") if rng.random() < 0.5 else self.open("dict") + self.close("dict"))
                return
            put(self.open("dict"))
            for key, item in value.items():
                put(self.indent + self.open("key") + self.text(key, rng) + self.close("key"))
                self.lines(item, level + 1, rng, out)
            put(self.close("dict"))

    def write(self, tree, rng):
        header = self.header or ('<?xml version="1.0" encoding="UTF-8"?>' + self.newline +
                                 '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
                                 '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">' + self.newline)
        out = [header, '<plist version="1.0">' + self.newline]
        self.lines(tree, 0, rng, out)
        out.append("</plist>" + self.newline)
        return "".join(out).encode("utf-8")


HEADERS = [
    "",
    "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n",
    '<?xml version="1.0"?>\n<!DOCTYPE plist SYSTEM "file://localhost/System/Library/DTDs/PropertyList.dtd">\n',
    '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist [ <!ELEMENT plist ANY> ]>\n<?tidy done?>\n',
    '\ufeff<?xml version="1.0" encoding="UTF-8"?>\n<!-- made by hand -->\n',
]


def plistlib_layout(tree, rng):
    return plistlib.dumps(tree, sort_keys=rng.random() < 0.5)


def make_layouts(plutil):
    def binary(tree, rng):
        return plistlib.dumps(tree, fmt=plistlib.FMT_BINARY, sort_keys=False)

    # libplist's own tool when it is there, else the project's converter, which is libplist too.
    plistutil = shutil.which("plistutil")

    def libplist(tree, rng):
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(binary(tree, rng))
        try:
            if plistutil:
                subprocess.run([plistutil, "-i", f.name, "-o", f.name, "-f", "xml"], check=True, capture_output=True)
            else:
                subprocess.run([plutil, "-convert", "xml1", f.name], check=True, capture_output=True)
            with open(f.name, "rb") as r:
                return r.read()
        finally:
            os.unlink(f.name)

    def crlf(tree, rng):
        return plistlib_layout(tree, rng).replace(b"\n", b"\r\n")

    def variant(layout):
        return lambda tree, rng: layout.write(tree, rng)

    def doctype(tree, rng):
        layout = Layout("doctype", indent=" ", tag_blanks=True, header=rng.choice(HEADERS))
        return layout.write(tree, rng)

    return collections.OrderedDict([
        ("plistlib", plistlib_layout),
        ("libplist", libplist),
        ("spaces", variant(Layout("spaces", indent="    "))),
        ("one line", variant(Layout("one line", indent="", newline=""))),
        ("own lines", variant(Layout("own lines", indent=""))),
        ("comments", variant(Layout("comments", comments=True))),
        ("doctype", doctype),
        ("cdata", variant(Layout("cdata", use_cdata=True))),
        ("references", variant(Layout("references", indent="  ", refs=True))),
        ("crlf", crlf),
        ("binary", binary),
    ])


# ---- Comparison ----------------------------------------------------------------------------

DATE = re.compile(r"(\d\d\d\d)-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)Z")


def store_value(kind, raw):
    """The Python value of a store entry, read as plistlib reads the same text."""
    text = raw.decode("utf-8", "surrogateescape")
    if kind == "string":
        return text
    if kind == "integer":
        t = text.strip()
        return int(t, 16) if t.lower().startswith(("0x", "-0x", "+0x")) else int(t)
    if kind == "real":
        return ("real", struct.pack("<d", float(text)))
    if kind == "date":
        m = DATE.fullmatch(text.strip())
        return datetime.datetime(*map(int, m.groups()))
    if kind == "data":
        return binascii.a2b_base64(text.encode("utf-8", "surrogateescape"))
    if kind == "boolean":
        return {"true": True, "false": False}[text]
    raise ValueError("type " + kind)


def store_tree(root, entries):
    if root == "array":
        return [store_entry(kind, value) for _, kind, value in entries]
    out = {}
    for key, kind, value in entries:
        name = bytes.fromhex(key).decode("utf-8", "surrogateescape")
        if name in out:
            raise ValueError("key %r twice" % name)
        out[name] = store_entry(kind, value)
    return out


def store_entry(kind, value):
    if kind in ("dict", "array"):
        return store_tree(kind, value)
    return store_value(kind, bytes.fromhex(value))


def canonical(value):
    """plistlib's tree in the form of store_tree: exact reals, bool apart from int."""
    if isinstance(value, dict):
        return {k: canonical(v) for k, v in value.items()}
    if isinstance(value, list):
        return [canonical(v) for v in value]
    if isinstance(value, float):
        return ("real", struct.pack("<d", value))
    if isinstance(value, bytes):
        return bytes(value)
    if isinstance(value, datetime.datetime):
        return value.replace(microsecond=0)
    return value


def same(a, b):
    return type(a) is type(b) and a == b


def first_difference(a, b, path="root"):
    if type(a) is not type(b):
        return "%s: %r against %r" % (path, a, b)
    if isinstance(a, dict):
        if list(sorted(a)) != list(sorted(b)):
            return "%s: keys %r against %r" % (path, sorted(a), sorted(b))
        for k in a:
            d = first_difference(a[k], b[k], path + "/" + repr(k))
            if d:
                return d
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return "%s: %d elements against %d" % (path, len(a), len(b))
        for i, (x, y) in enumerate(zip(a, b)):
            d = first_difference(x, y, "%s/%d" % (path, i))
            if d:
                return d
        return None
    return None if a == b else "%s: %r against %r" % (path, a, b)


def plistlib_read(data):
    try:
        return canonical(plistlib.loads(data)), None
    except Exception as e:  # any refusal of the reference reader
        return None, "%s: %s" % (type(e).__name__, e)


def well_formed(paths):
    """The paths xmllint refuses."""
    bad = set()
    for start in range(0, len(paths), 200):
        batch = paths[start:start + 200]
        run = subprocess.run(["xmllint", "--noout", "--nonet"] + batch, capture_output=True, text=True,
                             errors="replace")
        if run.returncode != 0:
            for p in batch:
                if p + ":" in run.stderr:
                    bad.add(p)
    return bad


def run_store(dump, paths):
    run = subprocess.run([dump], input="".join(p + "\n" for p in paths), capture_output=True, text=True,
                         check=True)
    import json
    lines = run.stdout.splitlines()
    if len(lines) != len(paths):
        raise RuntimeError("plist_dump answered %d of %d files: %s" % (len(lines), len(paths), run.stderr))
    return [json.loads(line) for line in lines]


def unhex(s):
    return bytes.fromhex(s).decode("utf-8", "replace")


# ---- Hostile files -------------------------------------------------------------------------

# Entries (key and value as XML text) that no property list holds, or holds only in part.
HOSTILE_TEXT = [
    ("NUL in a key", b"<key>a\x00b</key><integer>1</integer><key>a</key><integer>2</integer>"),
    ("NUL in a string", b"<key>h</key><string>a\x00b</string>"),
    ("NUL as a reference", b"<key>h</key><string>a&#0;b</string>"),
    ("date fraction", b"<key>h</key><date>2024-05-06T07:08:09.5Z</date>"),
    ("UID as a dictionary", b"<key>h</key><dict><key>CF$UID</key><integer>7</integer></dict>"),
    ("128-bit integer", b"<key>h</key><integer>1267650600228229401496703205376</integer>"),
    ("integer below 64 bits", b"<key>h</key><integer>-9223372036854775809</integer>"),
    ("C0 control", b"<key>h</key><string>a\x01b\x1bc</string>"),
    ("C0 control in a key", b"<key>a\x1f</key><string>x</string>"),
    ("C0 control as a reference", b"<key>h</key><string>a&#1;b&#x1F;</string>"),
    ("U+FFFE", "<key>h</key><string>a\ufffeb</string>".encode("utf-8", "surrogatepass")),
    ("U+FFFF in a key", "<key>a\uffff</key><string>x</string>".encode("utf-8", "surrogatepass")),
    ("U+FFFE as a reference", b"<key>h</key><string>&#xFFFE;</string>"),
    ("bad integer", b"<key>h</key><integer>12abc</integer>"),
    ("hexadecimal with a sign", b"<key>h</key><integer>-0x10</integer>"),
    ("bad real", b"<key>h</key><real>1.2.3</real>"),
    ("real past a double", b"<key>h</key><real>1e999</real>"),
    ("NaN", b"<key>h</key><real>NaN</real>"),
    ("bad date", b"<key>h</key><date>2020-13-01T00:00:00Z</date>"),
    ("year 0", b"<key>h</key><date>0000-01-01T00:00:00Z</date>"),
    ("empty integer", b"<key>h</key><integer/>"),
    ("empty date in an array", b"<key>h</key><array><integer>1</integer><date></date><integer>3</integer></array>"),
    ("unknown element", b"<key>h</key><foo>bar</foo>"),
    ("empty unknown element", b"<key>h</key><foo/>"),
    ("uid element", b"<key>h</key><uid>7</uid>"),
    ("bad base64", b"<key>h</key><data>QQ</data>"),
    ("base64 with stray characters", b"<key>h</key><data>Q!Q=</data>"),
]

# A single-byte encoding kept in the declaration: with text beyond ASCII, and without.
HOSTILE_ENCODINGS = [
    ("ISO-8859-1 text", "ISO-8859-1", b"<key>h</key><string>Pr\xe9f\xe9rences</string>"),
    ("US-ASCII text", "US-ASCII", b"<key>h</key><string>plain</string>"),
]


def hostile_text_files(rng):
    """(name, bytes) of each hostile entry in a few layouts, among ordinary entries."""
    out = []
    for name, entry in HOSTILE_TEXT + [(n, e) for n, _, e in HOSTILE_ENCODINGS]:
        encoding = next((enc for n, enc, _ in HOSTILE_ENCODINGS if n == name), "UTF-8")
        ascii = encoding == "US-ASCII"  # the ordinary entries by references only
        for layout in (Layout("tabs", refs=ascii), Layout("one line", indent="", newline="", refs=ascii),
                       Layout("crlf", indent="  ", newline="\r\n", refs=ascii)):
            ordinary = random_tree(rng, depth=2, array=False)
            ordinary["ordinary"] = 1
            body = b"".join(s.encode("utf-8") for s in _lines(layout, ordinary, rng))
            nl = layout.newline.encode()
            cut = body.index(b"<dict>") + len(b"<dict>")
            body = body[:cut] + nl + entry + nl + body[cut:]
            head = ('<?xml version="1.0" encoding="%s"?>' % encoding).encode() + nl + b'<plist version="1.0">' + nl
            out.append(("%s, %s" % (name, layout.name), head + body + b"</plist>" + nl))
    return out


def _lines(layout, tree, rng):
    out = []
    layout.lines(tree, 0, rng, out)
    return out


def bplist(objects, top=0):
    """A binary property list of `objects`: each (marker and payload bytes, [object numbers])."""
    ref = 1 if len(objects) < 256 else 2 if len(objects) < 65536 else 4
    body, offsets = bytearray(b"bplist00"), []
    for head, refs in objects:
        offsets.append(len(body))
        body += head + b"".join(r.to_bytes(ref, "big") for r in refs)
    table = len(body)
    size = 1 if table < 256 else 2 if table < 65536 else 4
    for o in offsets:
        body += o.to_bytes(size, "big")
    body += bytes(6) + bytes([size, ref]) + len(objects).to_bytes(8, "big") + top.to_bytes(8, "big")
    body += table.to_bytes(8, "big")
    return bytes(body)


def marker(kind, count):
    """An object marker with its count, the count as an integer object past 14."""
    if count < 15:
        return bytes([kind << 4 | count])
    return bytes([kind << 4 | 15, 0x13]) + count.to_bytes(8, "big")


def b_ascii(raw):
    return (marker(5, len(raw)) + raw, [])


def b_utf16(text):
    data = text.encode("utf-16-be", "surrogatepass")
    return (marker(6, len(data) // 2) + data, [])


def b_int(value, size=8):
    return (bytes([0x10 | {1: 0, 2: 1, 4: 2, 8: 3, 16: 4}[size]]) + value.to_bytes(size, "big", signed=True), [])


def b_dict(pairs):
    """A root dictionary of (key object, value object) pairs: objects numbered from 1."""
    objects = [None]
    keys, values = [], []
    for k, v in pairs:
        objects.append(k)
        keys.append(len(objects) - 1)
        objects.append(v)
        values.append(len(objects) - 1)
    objects[0] = (marker(13, len(pairs)), keys + values)
    return bplist(objects)


def hostile_binary_files():
    """(name, bytes, refused): binary files the text form cannot carry exactly, and ones the
    converter must refuse (refused true)."""
    key = b_ascii(b"k")
    files = [
        ("binary NUL in a string", b_dict([(key, b_ascii(b"a\x00b"))]), False),
        ("binary NUL in keys", b_dict([(b_ascii(b"a\x00b"), b_int(1)), (b_ascii(b"a"), b_int(2))]), False),
        ("binary NUL in a non-ASCII key", b_dict([(b_utf16("\u00e9\x00x"), b_int(1))]), False),
        ("binary date fraction", b_dict([(key, (b"\x33" + struct.pack(">d", 736671889.5), []))]), False),
        ("binary UID", b_dict([(key, (b"\x80\x07", []))]), False),
        ("binary 2^100", b_dict([(key, b_int(2**100, 16))]), False),
        ("binary -5 in 16 bytes", b_dict([(key, b_int(-5, 16))]), False),
        ("binary C0 control", b_dict([(key, b_ascii(b"a\x01b"))]), False),
        ("binary C0 control in a key", b_dict([(b_ascii(b"a\x1b"), b_int(1))]), False),
        ("binary ASCII string with high bytes", b_dict([(key, b_ascii(b"\xfe\xff\xff\xff"))]), False),
        ("binary U+FFFE", b_dict([(key, b_utf16("a\ufffe"))]), False),
    ]
    # One 10 KB string referred to 20,000 times: a text form of 200 MB.
    big = 20000
    objects = [(marker(13, 1), [1, 2]), b_ascii(b"k"), (marker(10, big), [3] * big), b_ascii(b"x" * 10240)]
    files.append(("binary expansion bomb", bplist(objects), True))
    # Arrays nested 50,000 deep.
    deep = 50000
    objects = [(marker(13, 1), [1, 2]), b_ascii(b"k")]
    objects += [(marker(10, 1), [n + 1]) for n in range(2, 2 + deep)] + [(marker(10, 0), [])]
    files.append(("binary nested 50,000 deep", bplist(objects), True))
    return files


def strict(value):
    """plistlib's tree with every value as it is: reals by their bits, dates with fractions."""
    if isinstance(value, dict):
        return {k: strict(v) for k, v in value.items()}
    if isinstance(value, list):
        return [strict(v) for v in value]
    if isinstance(value, float):
        return ("real", struct.pack("<d", value))
    if isinstance(value, plistlib.UID):
        return ("uid", value.data)
    return value


def strict_read(data):
    try:
        return strict(plistlib.loads(data)), None
    except Exception as e:  # any refusal of the reference reader
        return None, "%s: %s" % (type(e).__name__, e)


def check_hostile(path, source, refused, answer, problem, text_saved):
    """The rule for one hostile file after its first load and save; True when its saved file is to
    be loaded again."""
    with open(path, "rb") as f:
        saved = f.read()
    backup = path + ".bak"
    folder, name = os.path.split(path)
    if "loadError" in answer:  # the store read nothing of it
        error = unhex(answer["loadError"])
        if not refused:
            problem("hostile: refused", path, error[:200])
    else:
        error, save_error = unhex(answer["error"]), unhex(answer["saveError"])
        if refused:
            problem("hostile: a file to refuse was read", path, error[:200])
    if refused or "loadError" in answer:
        if "could not be converted" not in error:
            problem("hostile: a refused conversion not reported", path, error[:200])
        if saved != source or os.path.exists(backup):
            problem("hostile: a file the converter refused was changed", path, "")
        left = [f for f in os.listdir(folder) if f.startswith(name) and f != name]
        if left:
            problem("hostile: a copy left behind", path, left)
        return False
    if save_error:
        problem("hostile: save failed", path, save_error)
    back, why = strict_read(saved)
    if back is None:
        problem("hostile: plistlib refused the saved file", path, why)
    if not saved.startswith(b"bplist"):
        text_saved.append(path)
    if not error:
        before, _ = strict_read(source)
        if before is None or back != before:
            problem("hostile: changed without an error", path, first_difference(back, before) if before else "")
        if os.path.exists(backup):
            problem("hostile: a backup without an error", path, "")
    else:
        with open(backup, "rb") if os.path.exists(backup) else open(os.devnull, "rb") as f:
            if not os.path.exists(backup) or f.read() != source:
                problem("hostile: an error without the original in NAME.bak", path, error[:200])
    return True


def run_hostile(args, folder, rng, problem):
    """Writes, loads and saves the hostile files; the number of files."""
    files = [(n, d, False) for n, d in hostile_text_files(rng)]
    if args.hostile_binary:
        files += hostile_binary_files()
    paths = []
    for i, (name, data, refused) in enumerate(files):
        path = os.path.join(folder, "h%03d-%s.plist" % (i, re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-")))
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    again, text_saved = [], []
    for path, (name, data, refused), answer in zip(paths, files, run_store(args.dump, paths)):
        if check_hostile(path, data, refused, answer, lambda kind, p, d, name=name: problem(kind, p, name, d),
                         text_saved):
            again.append((path, name))
    names = dict(zip(paths, (f[0] for f in files)))
    for path in well_formed(text_saved):
        problem("hostile: xmllint refused the saved file", path, names[path], "")
    for (path, name), answer in zip(again, run_store(args.dump, [p for p, _ in again])):
        if unhex(answer["error"]):
            problem("hostile: the saved file's next load records an error", path, name, unhex(answer["error"]))
    return len(files)


# ---- The run -------------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--dump", required=True, help="the plist_dump executable")
    ap.add_argument("--trees", type=int, default=25)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", help="a folder to keep the files in (else a temporary one)")
    ap.add_argument("--show", type=int, default=10, help="disagreements shown in full")
    ap.add_argument("--hostile-binary", action="store_true",
                    help="also binary files the text form cannot carry exactly, and ones to refuse")
    args = ap.parse_args()
    plutil = shutil.which("plutil")
    if not plutil or not shutil.which("xmllint"):
        sys.exit("plutil (the project's) and xmllint must be on PATH")
    folder = args.keep or tempfile.mkdtemp(prefix="zr-differential-")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(args.seed)
    layouts = make_layouts(plutil)

    files = []  # (path, layout, expected tree, source bytes)
    skipped = collections.Counter()
    for t in range(args.trees):
        tree = random_tree(rng)
        for name, make in layouts.items():
            data = make(tree, rng)
            expected, why = plistlib_read(data)
            if expected is None:
                skipped[name] += 1
                continue
            path = os.path.join(folder, "t%05d-%s.plist" % (t, name.replace(" ", "-")))
            with open(path, "wb") as f:
                f.write(data)
            files.append((path, name, expected, data))

    problems = collections.defaultdict(list)  # kind -> [(path, layout, detail)]

    def problem(kind, path, layout, detail):
        problems[kind].append((path, layout, detail))

    # First load and save.
    firsts = {}
    for (path, layout, expected, source), answer in zip(files, run_store(args.dump, [f[0] for f in files])):
        if unhex(answer["error"]):
            problem("store refused a valid file", path, layout, unhex(answer["error"]))
        try:
            got = store_tree(answer["root"], answer["tree"])
            diff = first_difference(got, expected)
        except Exception as e:
            diff = "%s: %s" % (type(e).__name__, e)
        if diff:
            problem("store read another tree", path, layout, diff)
        if unhex(answer["saveError"]):
            problem("save failed", path, layout, unhex(answer["saveError"]))
            continue
        with open(path, "rb") as f:
            saved = f.read()
        binary = source.startswith(b"bplist")
        xml = bytes.fromhex(answer["xml"]) if binary else saved
        if binary and not saved.startswith(b"bplist"):
            problem("binary source not saved as binary", path, layout, saved[:40])
        for what, data in (("saved file", saved), ("saved XML", xml)) if binary else (("saved file", saved),):
            back, why = plistlib_read(data)
            if back is None:
                problem("plistlib refused the " + what, path, layout, why)
            elif first_difference(back, expected):
                problem("plistlib read another tree from the " + what, path, layout,
                        first_difference(back, expected))
        xml_path = path + ".saved.xml"
        with open(xml_path, "wb") as f:
            f.write(xml)
        firsts[path] = (saved, xml)

    for path in well_formed(sorted(p + ".saved.xml" for p in firsts)):
        layout = next(f[1] for f in files if f[0] + ".saved.xml" == path)
        problem("xmllint refused the saved XML", path[:-len(".saved.xml")], layout, "")

    # A second load and save of what the first one saved.
    again = list(firsts)
    answers = run_store(args.dump, again)
    layout_of = {f[0]: f[1] for f in files}
    for path, answer in zip(again, answers):
        saved, xml = firsts[path]
        if unhex(answer["error"]):
            problem("store refused its own file", path, layout_of[path], unhex(answer["error"]))
        with open(path, "rb") as f:
            second = f.read()
        if second != saved or (saved.startswith(b"bplist") and bytes.fromhex(answer.get("xml", "")) != xml):
            problem("second save differs from the first", path, layout_of[path], "")

    hostile = run_hostile(args, folder, random.Random(args.seed), problem)

    per_layout = collections.Counter(f[1] for f in files)
    print("differential: %d trees, %d files in %d layouts (%s)" %
          (args.trees, len(files), len(layouts), ", ".join("%s %d" % kv for kv in per_layout.items())))
    if skipped:
        print("  not readable by plistlib, left out: %s" % dict(skipped))
    print("  hostile files: %d%s" % (hostile, " (with binary ones)" if args.hostile_binary else ""))
    total = sum(len(v) for v in problems.values())
    print("  disagreements: %d" % total)
    shown = 0
    for kind, items in sorted(problems.items()):
        by_layout = collections.Counter(i[1] for i in items)
        print("  %s: %d (%s)" % (kind, len(items), ", ".join("%s %d" % kv for kv in by_layout.items())))
        for path, layout, detail in items[:3]:
            if shown < args.show:
                print("    %s [%s]: %s" % (path, layout, str(detail)[:300]))
                shown += 1
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
