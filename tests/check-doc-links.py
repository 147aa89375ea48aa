#!/usr/bin/python3
"""Fails if a link or picture in README.md or docs/*.md points at no file
of the source tree, or at a heading its file does not have.

    check-doc-links.py SOURCE_DIR
"""
import pathlib
import re
import sys

src = pathlib.Path(sys.argv[1]).resolve()
pages = [src / "README.md", *sorted((src / "docs").glob("*.md"))]
link = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def anchors(page):
    # GitHub's: lower case, punctuation dropped, spaces made hyphens.
    text = re.sub(r"```.*?```", "", page.read_text(), flags=re.S)
    return {re.sub(r"[^\w\- ]", "", h.strip().lower()).replace(" ", "-")
            for h in re.findall(r"^#+ (.*)$", text, flags=re.M)}


faults = []
count = 0
for page in pages:
    if not page.is_file():
        faults.append(f"{page.relative_to(src)} is missing")
        continue
    # Code is not prose: a [x](y) inside backquotes is no link.
    text = re.sub(r"```.*?```|`[^`\n]*`", "", page.read_text(), flags=re.S)
    for target in link.findall(text):
        count += 1
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        where = (page.parent / path).resolve() if path else page
        name = f"{page.relative_to(src)}: {target}"
        if not where.is_relative_to(src) or not where.exists():
            faults.append(f"{name}: no such file")
        elif anchor and (where.suffix != ".md" or anchor not in anchors(where)):
            faults.append(f"{name}: no heading '{anchor}' there")

for fault in faults:
    print("FAIL:", fault)
if faults:
    sys.exit(1)
print(f"{count} links in {len(pages)} pages, each to a file and heading that exist")
