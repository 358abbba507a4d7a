#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The files that state Mervo's licence agree: LICENSE is Debian's GPL-3 text as it is, the package's copyright
file is valid in Debian's machine-readable format and puts every file under GPL-3+, and the AppStream data names
the same licence by its SPDX name; each program given prints its version and that name with --version, and
does so without a display. Usage: check_licence.py SOURCE_DIR VERSION [PROGRAM...]"""
import os
import re
import subprocess
import sys

from debian import copyright as debian_copyright

SPDX = "GPL-3.0-or-later"
DEBIAN_NAME = "GPL-3+"


def version_problems(program, version):
    name = os.path.basename(program)
    env = dict(os.environ, DISPLAY="", WAYLAND_DISPLAY="", QT_QPA_PLATFORM="xcb")
    result = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=60, env=env)
    lines = result.stdout.splitlines()
    if result.returncode != 0 or lines[:1] != [f"{name} {version}"] or \
            not "".join(lines[1:2]).startswith(f"Licence {SPDX}: "):
        return [f"{name} --version gave {result.returncode}: {result.stdout!r} {result.stderr!r}"]
    return []


def main(source, version, programs):
    problems = []
    for program in programs:
        problems += version_problems(program, version)
    with open(f"{source}/LICENSE", "rb") as ours, open("/usr/share/common-licenses/GPL-3", "rb") as debians:
        if ours.read() != debians.read():
            problems.append("LICENSE is not /usr/share/common-licenses/GPL-3")
    with open(f"{source}/dist/copyright") as text:
        try:
            parsed = debian_copyright.Copyright(text, strict=True)
        except (debian_copyright.Error, ValueError) as error:
            problems.append(f"dist/copyright: {error}")
        else:
            files = [(paragraph.files, paragraph.license.synopsis) for paragraph in parsed.all_files_paragraphs()]
            if not files or files[0][0] != ("*",) or any(synopsis != DEBIAN_NAME for _, synopsis in files):
                problems.append(f"dist/copyright puts the files under {files}")
            texts = {p.license.synopsis: p.license.text for p in parsed.all_license_paragraphs()}
            if "/usr/share/common-licenses/GPL-3" not in texts.get(DEBIAN_NAME, ""):
                problems.append(f"dist/copyright has no {DEBIAN_NAME} paragraph pointing at the full text")
    with open(f"{source}/dist/org.example.mervo.metainfo.xml") as metainfo:
        named = re.findall(r"<project_license>([^<]*)</project_license>", metainfo.read())
    if named != [SPDX]:
        problems.append(f"the AppStream data names {named}")
    for problem in problems:
        print(problem, file=sys.stderr)
    if not problems:
        print(f"ok: LICENSE, dist/copyright ({DEBIAN_NAME}), the AppStream data and {len(programs)} programs "
              f"({SPDX}) agree")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
