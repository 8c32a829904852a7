#!/usr/bin/env python3
"""Every relative link in the README and docs/ leads to a file that exists and, when it
names a heading (#anchor), to a heading of that file, as the anchor GitHub makes of it.
Usage: doc_links.py SOURCE_DIR"""
import os
import re
import sys

FENCE = re.compile(r"^```.*?^```", re.S | re.M)


def anchors(path):
    text = FENCE.sub("", open(path, encoding="utf-8").read())
    out = set()
    for title in re.findall(r"^#{1,6}\s+(.*?)\s*#*\s*$", text, re.M):
        out.add(re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-"))
    return out


def main(root):
    files = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    files += sorted(os.path.join(docs, f) for f in os.listdir(docs) if f.endswith(".md"))
    broken = []
    for path in files:
        text = FENCE.sub("", open(path, encoding="utf-8").read())
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # http:, mailto: and the like are not ours to check
            name, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
            where = os.path.relpath(path, root)
            if not os.path.exists(linked):
                broken.append(f"{where}: {target}: no such file")
            elif anchor and (not linked.endswith(".md") or anchor not in anchors(linked)):
                broken.append(f"{where}: {target}: no such heading")
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
