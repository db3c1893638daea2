#!/usr/bin/env python3
"""Writes the machine-readable copyright file of what the build ships.

It lists what the program carries of others, read from the build itself so
it cannot fall behind:
  - the npm packages that end up in the embedded page (the list the page's
    build writes), each with its own licence file;
  - the code of Debian packages compiled into the executable or its window
    module: header-only libraries whose headers the compiler read (Ninja's
    dependency records of the shipped objects) and static libraries linked
    in, each with the Files paragraphs of its own copyright file.
Shared libraries the program links are not copied into it; their packages,
which the package depends on, carry their own copyright files.

  copyright.py --build DIR --ninja NINJA --out FILE [--page-packages FILE] TARGET...
"""

import argparse
import json
import os
import re
import subprocess
import sys
import textwrap

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"

# The compiler's and the C library's own headers: part of the system every
# program is built on, not a library the program chose to carry.
TOOLCHAIN = re.compile(r"^(libc6-dev|linux-libc-dev|libc-dev-bin|libstdc\+\+-\d+-dev|libgcc-\d+-dev|gcc-\d+|g\+\+-\d+|cpp-\d+)$")
SHARED_LIBRARY = re.compile(r"/lib/.*\.so(\.\d+)*$")
LICENCE_FILE = re.compile(r"^(licen[cs]e|copying|ofl)(\.(md|txt))?$", re.IGNORECASE)
# DEP-5's names for the SPDX identifiers npm packages use, where they differ.
DEP5_NAME = {"MIT": "Expat"}


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, check=False, capture_output=True, text=True)


def field_text(text):
    """A text as a DEP-5 continuation: indented, blank lines as '.'."""
    lines = text.strip("\n").splitlines()
    return "\n".join(" " + line.rstrip() if line.strip() else " ." for line in lines)


def wrapped(text):
    return field_text(textwrap.fill(text, 76))


def paragraph(fields):
    out = []
    for name, value in fields:
        first, _, rest = value.partition("\n")
        out.append(f"{name}: {first}".rstrip() if first else f"{name}:")
        if rest:
            out.append(rest)
    return "\n".join(out)


# ---- the page's npm packages ------------------------------------------------


def licence_file(folder):
    names = sorted(n for n in os.listdir(folder) if LICENCE_FILE.match(n))
    if not names:
        sys.exit(f"copyright: the npm package in {folder} has no licence file")
    with open(os.path.join(folder, names[0]), encoding="utf-8") as f:
        return f.read()


def copyright_lines(text):
    """The copyright statements of a licence text, each once; a line may hold
    several (one per font file, say)."""
    found = []
    for line in text.splitlines():
        for part in re.split(r"(?i)(?=\bcopyright\b)", line):
            part = re.sub(r"\s+\S+:$", "", part.strip())
            if re.match(r"(?i)copyright\b.*(\d{4}|\(c\)|©)", part) and part not in found:
                found.append(part)
    return found


def npm_paragraphs(listing):
    if not os.path.exists(listing):
        sys.exit(f"copyright: {listing}, the page build's list of its npm packages, is missing: build the page again")
    with open(listing, encoding="utf-8") as f:
        packages = json.load(f)
    groups = {}
    for package in packages:
        folder = package["folder"]
        with open(os.path.join(folder, "package.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        licence = manifest.get("license")
        if not isinstance(licence, str) or not licence:
            sys.exit(f"copyright: the npm package {package['name']} names no licence")
        text = licence_file(folder)
        holders = copyright_lines(text) or [f"the authors of {package['name']}"]
        key = (DEP5_NAME.get(licence, licence), text, tuple(holders))
        groups.setdefault(key, []).append(package)
    out = []
    for (name, text, holders), members in sorted(groups.items(), key=lambda g: g[1][0]["name"]):
        files = " ".join(f"frontend/node_modules/{p['name']}/*" for p in members)
        names = ", ".join(f"{p['name']} {p['version']}" for p in members)
        out.append(paragraph([
            ("Files", files),
            ("Copyright", "\n".join([holders[0]] + [" " + h for h in holders[1:]])),
            ("Comment", f"npm: {names}, in the page embedded in the window module."),
            ("License", name + "\n" + field_text(text)),
        ]))
    return out


# ---- Debian packages compiled in ----------------------------------------------


def shipped_inputs(ninja, build, targets):
    relative = [os.path.relpath(t, build) for t in targets]
    listed = run([ninja, "-C", build, "-t", "inputs", *relative])
    if listed.returncode != 0:
        sys.exit(f"copyright: ninja -t inputs failed: {listed.stderr.strip()}")
    return [l.strip() for l in listed.stdout.splitlines() if l.strip()]


def compiled_headers(ninja, build, objects):
    headers = set()
    for start in range(0, len(objects), 200):
        deps = run([ninja, "-C", build, "-t", "deps", *objects[start:start + 200]])
        if deps.returncode != 0:
            sys.exit(f"copyright: ninja -t deps failed: {deps.stderr.strip()}")
        for line in deps.stdout.splitlines():
            if line.startswith("    "):
                headers.add(os.path.normpath(os.path.join(build, line.strip())))
    return headers


def owners(paths):
    found = {}
    paths = sorted(paths)
    for start in range(0, len(paths), 500):
        answer = run(["dpkg-query", "-S", *paths[start:start + 500]])
        for line in answer.stdout.splitlines():
            package, _, path = line.partition(": ")
            if path and not package.startswith("diversion "):
                for name in package.split(", "):
                    found.setdefault(name.split(":")[0], set()).add(path)
    return found


def ships_shared_library(package):
    listed = run(["dpkg-query", "-L", package]).stdout.splitlines()
    return any(SHARED_LIBRARY.search(p) for p in listed)


def dep5_paragraphs(text):
    paragraphs, current, name = [], {}, None
    for line in text.splitlines() + [""]:
        if not line.strip():
            if current:
                paragraphs.append(current)
            current, name = {}, None
        elif line[0] in " \t" and name:
            current[name] += "\n" + line
        elif ":" in line:
            name, _, value = line.partition(":")
            current[name] = value.strip()
    return paragraphs


def debian_paragraphs(package, used_paths):
    doc = f"/usr/share/doc/{package}/copyright"
    if not os.path.exists(doc):
        sys.exit(f"copyright: {package} is compiled in but has no {doc}")
    with open(doc, encoding="utf-8", errors="replace") as f:
        text = f.read()
    version = run(["dpkg-query", "-W", "-f=${Version}", package]).stdout.strip()
    folders = []
    for folder in sorted({os.path.dirname(p).lstrip("/") for p in used_paths}):
        if not any(folder.startswith(kept + "/") for kept in folders):
            folders.append(folder)
    comment = f"Debian package {package} {version}, compiled into the program."
    if not text.startswith("Format:"):
        # Not machine-readable: the whole file travels as the licence text.
        return [paragraph([
            ("Files", " ".join(f + "/*" for f in folders)),
            ("Copyright", f"see the licence text of {package}"),
            ("Comment", comment),
            ("License", "other\n" + field_text(text)),
        ])]
    paragraphs = dep5_paragraphs(text)
    licences = {p["License"].split("\n")[0].strip(): p["License"]
                for p in paragraphs if "License" in p and "Files" not in p}
    out = []
    for p in paragraphs:
        if "Files" not in p:
            continue
        patterns = p["Files"].split()
        # Only what reaches the installed headers or libraries: the upstream
        # paragraph and those of its include folder, not tests or packaging.
        if "*" in patterns:
            files = [f + "/*" for f in folders]
        else:
            files = ["usr/" + f for f in patterns if f.startswith("include/")]
        if not files:
            continue
        licence = p.get("License", "")
        short = licence.split("\n")[0].strip()
        if "\n" not in licence and short in licences:
            licence = licences[short]
        out.append(paragraph([
            ("Files", " ".join(files)),
            ("Copyright", p.get("Copyright", "")),
            ("Comment", comment),
            ("License", licence),
        ]))
    return out


def compiled_in_paragraphs(ninja, build, targets):
    inputs = shipped_inputs(ninja, build, targets)
    objects = [i for i in inputs if i.endswith(".o")]
    source_root = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    build_root = os.path.realpath(build)
    outside = set()
    for path in compiled_headers(ninja, build, objects):
        real = os.path.realpath(path)
        if not (real.startswith(source_root + "/") or real.startswith(build_root + "/")):
            outside.add(path)
    static = {os.path.normpath(os.path.join(build, i)) for i in inputs if i.endswith(".a")}
    static = {s for s in static if not os.path.realpath(s).startswith(build_root + "/")}
    out = []
    header_owners = owners(outside)
    static_owners = owners(static)
    for package in sorted(set(header_owners) | set(static_owners)):
        if TOOLCHAIN.match(package):
            continue
        if package not in static_owners and ships_shared_library(package):
            continue
        out.extend(debian_paragraphs(package, header_owners.get(package, set()) | static_owners.get(package, set())))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--ninja", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--page-packages")
    parser.add_argument("targets", nargs="+")
    args = parser.parse_args()

    sections = [paragraph([
        ("Format", FORMAT),
        ("Upstream-Name", "Reelwright"),
        ("Comment", "\n" + wrapped(
            "Written by the build from what it ships: the npm packages that end up in the page embedded "
            "in the window module, and the code of Debian packages compiled into the program. The shared "
            "libraries it links are not copied into it; their own packages carry their copyright files.")),
    ]), paragraph([
        ("Files", "*"),
        ("Copyright", "the owner of the Reelwright project"),
        ("License", "none\n" + wrapped(
            "The owner of Reelwright has not chosen a licence for its own files, so none is given here.")),
    ])]
    if args.page_packages:
        sections += npm_paragraphs(args.page_packages)
    sections += compiled_in_paragraphs(args.ninja, args.build, args.targets)
    text = "\n\n".join(sections) + "\n"
    with open(args.out + ".part", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(args.out + ".part", args.out)


if __name__ == "__main__":
    main()
