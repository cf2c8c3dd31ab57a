#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets that come from the bundled data
(worlds, demo scene, object library, vehicle definition) or are built here
(run logs, settings files, plug-in conversations, world sets for the guard).
Run from anywhere: python3 fuzz/tools/make_seeds.py"""
import gzip
import math
import os
import random
import shutil
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "data")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def read(*parts):
    with open(os.path.join(DATA, *parts), "rb") as f:
        return f.read()


def worlds():
    demo = read("demo", "demo.wrl")
    # The demo world is large; its road, terrain and start lines are kept whole in a cut.
    yield "demo.wrl", demo
    for folder in ("Buildings", "Vehicles", "Parts"):
        for name in sorted(os.listdir(os.path.join(DATA, "library", folder))):
            if name.endswith(".wrl"):
                yield folder + "_" + name, read("library", folder, name)


def run_log(rows, seed):
    rng = random.Random(seed)
    out = ["Time,X,Y,Z,roll,pitch,yaw,Susp_0,Susp_1,Susp_2,Susp_3,Wheel_0,Wheel_1,Wheel_2,"
           "Wheel_3,Steer_0,Steer_1,Steer_2,Steer_3\r\n"]
    x = y = yaw = 0.0
    for k in range(rows):
        t = 0.004 * (k + 1)
        yaw += 0.001 * math.sin(t)
        x += 0.08 * math.cos(yaw)
        y += 0.08 * math.sin(yaw)
        values = [t, x, y, 0.5, 0.01, -0.02, yaw] + [0.4 + rng.uniform(-0.01, 0.01) for _ in range(4)]
        values += [k * 0.3 % 6.28 for _ in range(4)] + [0.02, 0.02, 0.0, 0.0] + [0.0] * 4
        out.append("".join(" %0.3f," % v for v in values) + "\r\n")
    return "".join(out)


def plugin_conversation(numbers, requests, chunk=64, pause=0):
    """The plugin_server fuzzer's form: chunks of a header byte (length - 1 in
    the low six bits, pause in 15 ms steps in the top two) and the bytes."""
    stream = b"Simulink Console\r"
    msgs = [stream]
    writes = 0
    for n in numbers:
        msgs.append(struct.pack("<f", n))
        if n > 0:
            writes += 3 if abs(n) >= 1000 else 1
    msgs.append(b"\x01" + b"\x00\x00")
    for r in range(requests):
        msgs.append(b"".join(struct.pack("<f", 0.25 * (r + i)) for i in range(writes)) or b"\x00\x00")
    out = b""
    for m in msgs:
        for at in range(0, len(m), chunk):
            piece = m[at:at + chunk]
            out += bytes([(len(piece) - 1) | (pause << 6)]) + piece
    return out


def main():
    for name, text in worlds():
        for target in ("scenery_ground", "road_course", "vrml_index"):
            put(target, name, text)
    demo = read("demo", "demo.wrl")
    put("world_guard", "demo.wrl", demo)
    sep = b"\n#----\n"
    inline = b'#VRML V2.0 utf8\nInline { url "a.wrl" }\nInline { url [ "sub/c.wrl" "b.wrl" ] }\n'
    put("world_guard", "inline_chain",
        inline + sep + b'#VRML V2.0 utf8\nInline { url "b.wrl" }\n' + sep
        + b'#VRML V2.0 utf8\nEXTERNPROTO P [ field SFFloat f 1 ] "sub/c.wrl#P"\nP { }\n' + sep
        + b'#VRML V2.0 utf8\nPROTO P [ field SFFloat f 1 ] { Group { } }\nInline { url "../world.wrl" }\n')
    put("world_guard", "gzip_home",
        b'#VRML V2.0 utf8\nInline { url "home.wrl.gz" }\nInline { url "home/home.wrl.gz" }\n'
        + sep + sep + sep + sep + gzip.compress(read("library", "Parts", "Cone.wrl"), mtime=0))
    put("world_guard", "gzip_world", gzip.compress(read("library", "Buildings", "Barn.wrl"), mtime=0))
    put("world_guard", "deep", b"#VRML V2.0 utf8\n" + b"Group { children [ " * 150 + b"] }" * 150)

    put("scene_file", "demo.pvk", read("demo", "demo.pvk"))
    put("scene_edit", "demo_ops.pvk", read("demo", "demo.pvk") + bytes(range(1, 121)) + b"\x14")
    with open(os.path.join(CORPUS, "scene_file", "small.pvk"), "rb") as f:
        put("scene_edit", "small_ops.pvk", f.read() + bytes([1, 7, 2, 2, 3, 4, 8, 6] * 8) + b"\x0c")
    put("scene_library", "SceneLib.xml", read("library", "SceneLib.xml"))
    put("vehicle_file", "default.def", read("vehicles", "default.def"))

    put("animation_log", "run_100.csv", run_log(100, 1))
    put("animation_log", "run_300.csv", run_log(300, 2))

    put("settings_profile", "defaults.ini",
        "[General]\r\nWelcome=1\r\nWindow=@ByteArray(\\0\\0\\0\\0\\x80\\x2\\xe0\\x1)\r\nWorld=-1\r\n"
        "Brightness=50\r\nDensity=0\r\nEngineSound=0\r\nVRML%20Scene=/home/u/MyScenes/scene.wrl\r\n"
        "VehicleDef=/home/u/MyScenes/Vehicle.def\r\ndt=40\r\nsubsample=10\r\nsubplug=10\r\n"
        "nViews=2\r\nView0=@ByteArray(\\xf6\\xff\\n\\0\\0\\x1\\0\\x1)\r\nView1=@ByteArray(abcdefgh)\r\n"
        "Vehicle=2\r\nController=\"Keyboard, arrows\"\r\n")
    put("settings_profile", "odd.ini",
        "[General]\nBrightness=250\nDensity=-4\ndt=99999999\nsubsample=2147483647\nsubplug=0\n"
        "nViews=11\nWindow=@ByteArray(\\xff\\xff\\xff\\xff)\n[Other]\nBrightness=3\n")

    put("plugin_server", "read_write.bin", plugin_conversation([-1, -1001, 2, 1004], 4))
    put("plugin_server", "trickle.bin", plugin_conversation([-5, 7], 3, chunk=1, pause=1))
    put("plugin_server", "many_blocks.bin",
        plugin_conversation([-(1 + k % 19) if k % 2 else 1 + k % 19 for k in range(40)], 2))

    rng = random.Random(7)
    for k in range(4):
        put("plugin_link_diff", "seed%d" % k, bytes(rng.randrange(256) for _ in range(64 + 96 * k)))


if __name__ == "__main__":
    main()
