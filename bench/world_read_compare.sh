#!/bin/sh
# Compares what two builds read from every world we have: the fuzz corpora, the
# bundled data, the tests' worlds, and mutated copies of the worlds (cut short,
# bytes dropped, braces and brackets swapped, numbers spoiled).
#   bench/world_read_compare.sh OLD_BUILD NEW_BUILD
# Each build needs the world_read_digest target (ninja -C BUILD world_read_digest).
# Prints the differences and exits 1 when there are any. Relative addresses of
# the mutated copies resolve against data/demo, as the demo world's do.
set -eu
old="$1/bench/world_read_digest"
new="$2/bench/world_read_digest"
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$src" "$work/mutated" "$work/list" <<'EOF'
import os, random, sys
src, out, listing = sys.argv[1:]
os.makedirs(out)
worlds = []
for d in ["fuzz/corpus/vrml_index", "fuzz/corpus/scenery_ground", "fuzz/corpus/road_course",
          "fuzz/corpus/world_guard"]:
    base = os.path.join(src, d)
    if os.path.isdir(base):
        worlds += sorted(os.path.join(base, f) for f in os.listdir(base))
for top in ["data", "view", "ground", "shell", "model", "scene_generator", "python", "examples"]:
    for root, dirs, files in os.walk(os.path.join(src, top)):
        dirs.sort()
        worlds += [os.path.join(root, f) for f in sorted(files) if f.endswith((".wrl", ".wrl.gz"))]
rng = random.Random(7)
mutated = []
for w in worlds:
    if not w.endswith(".wrl"):
        continue
    text = open(w, "rb").read()
    if not text:
        continue
    cuts = []
    for k in range(4):
        at = rng.randrange(len(text))
        cuts.append(text[:at])                               # cut short
        cuts.append(text[:at] + text[at + 1:])               # a byte dropped
        swap = {ord("{"): b"}", ord("}"): b"{", ord("["): b"]", ord("]"): b"["}
        i = text.find(b"{[]}"[k:k + 1], at)
        if i >= 0:
            cuts.append(text[:i] + swap[text[i]] + text[i + 1:])  # a brace turned
        j = text.find(b".", at)
        if j >= 0:
            cuts.append(text[:j] + b"x" + text[j + 1:])       # a number spoiled
    for n, t in enumerate(cuts):
        name = os.path.join(out, "%s.%d.wrl" % (w.replace("/", "_"), n))
        open(name, "wb").write(t)
        mutated.append(name)
open(listing, "w").write("\n".join(worlds + mutated) + "\n")
EOF

xargs "$old" --home "$src/data/demo" < "$work/list" > "$work/old.txt" 2>&1 || true
xargs "$new" --home "$src/data/demo" < "$work/list" > "$work/new.txt" 2>&1 || true
echo "$(wc -l < "$work/list") worlds, $(grep -c '^index refused' "$work/new.txt") refused by the name index"
if diff -u "$work/old.txt" "$work/new.txt"; then
    echo "no differences"
else
    exit 1
fi
