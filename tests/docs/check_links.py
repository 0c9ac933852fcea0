#!/usr/bin/env python3
"""Every relative link and image of the README and the docs pages resolves: the file exists
and, when the link names an anchor, the target page has a heading with that anchor."""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def prose_lines(path):
    """The lines of a Markdown file outside fenced code blocks, with inline code removed."""
    inside = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                inside = not inside
                continue
            if not inside:
                yield number, re.sub(r"`[^`]*`", "", line)


def heading_anchor(text):
    """The anchor a Markdown renderer gives a heading, as the common hosting sites do."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text.strip()).lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def raw_headings(path):
    """Headings with their inline code kept: a heading's anchor includes the code's text."""
    inside = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if FENCE.match(line):
                inside = not inside
            elif not inside:
                match = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
                if match:
                    yield match.group(1)


def page_anchors(path):
    seen = {}
    result = set()
    for heading in raw_headings(path):
        base = heading_anchor(heading.replace("`", ""))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def pages():
    yield os.path.join(ROOT, "README.md")
    docs = os.path.join(ROOT, "docs")
    for name in sorted(os.listdir(docs)):
        if name.endswith(".md"):
            yield os.path.join(docs, name)


def broken_links(page):
    for number, line in prose_lines(page):
        for target in LINK.findall(line):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # an address outside the project
            file_part, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(page), file_part)) if file_part else page
            where = f"{os.path.relpath(page, ROOT)}:{number}: {target}"
            if not os.path.exists(resolved):
                yield f"{where}: no such file"
            elif anchor and (not resolved.endswith(".md") or anchor not in page_anchors(resolved)):
                yield f"{where}: no heading with this anchor"


def main():
    faults = [fault for page in pages() for fault in broken_links(page)]
    for fault in faults:
        print(fault)
    print(f"check_links: {len(faults)} broken links")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
