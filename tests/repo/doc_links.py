# SPDX-License-Identifier: Apache-2.0 OR MIT
# doc_links.py SOURCE_DIR: the README and the docs/ pages hold together.
#   - every relative link names a file of the tree, and a #fragment a heading
#     of the page it points to (headings made into anchors as GitHub does);
#   - every marker line of a checked block (<!-- tests/... -->,
#     <!-- python... -->) stands right above a fence, and no marker is used
#     twice, so an extractor never takes another block or none.
import re
import sys
from pathlib import Path

root = Path(sys.argv[1]).resolve()
pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
MARKER = re.compile(r"^<!-- (tests/|python).* -->$")
faults = []


def prose(path):
    """The page's lines outside fenced blocks, with their numbers."""
    fenced = False
    for n, line in enumerate(path.read_text().splitlines(), 1):
        if line.startswith("```"):
            fenced = not fenced
            continue
        if not fenced:
            yield n, line


def anchors(path):
    seen = {}
    for _, line in prose(path):
        m = re.match(r"#+ (.*)", line)
        if m:
            slug = re.sub(r"[^\w\- ]", "", m[1].strip().lower()).replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            yield slug if count == 0 else f"{slug}-{count}"


markers = {}
for page in pages:
    name = page.relative_to(root)
    lines = page.read_text().splitlines()
    for n, line in prose(page):
        for target in LINK.findall(line):
            if re.match(r"[a-z]+:", target):
                continue  # a URL
            file, _, fragment = target.partition("#")
            dest = (page.parent / file).resolve() if file else page
            if not dest.exists():
                faults.append(f"{name}:{n}: {target}: no such file")
            elif fragment and dest.suffix == ".md" and fragment not in set(anchors(dest)):
                faults.append(f"{name}:{n}: {target}: no heading makes #{fragment}")
        if MARKER.match(line):
            if n >= len(lines) or not lines[n].startswith("```"):
                faults.append(f"{name}:{n}: {line} is not right above a fenced block")
            if line in markers:
                faults.append(f"{name}:{n}: {line} also at {markers[line]}")
            markers[line] = f"{name}:{n}"

if not markers:
    faults.append("no marker of a checked block found")
for f in faults:
    print(f)
print(f"doc links: {len(pages)} pages, {len(markers)} markers, {len(faults)} faults")
sys.exit(1 if faults else 0)
