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


def hostile_definitions(base):
    """Definitions a user may write by mistake: each one value changed, a keyword
    misspelled or dropped, or the bytes not text at all."""
    def value(keyword, text):
        lines = base.split("\n")
        for i, line in enumerate(lines):
            if line.split()[:1] == [keyword]:
                lines[i] = f" {keyword} {text}  // changed\r"
        return "\n".join(lines)
    changes = [("M", "0"), ("M", "-800"), ("M", "NaN"), ("M", "1e30"), ("M", "1,600"),
               ("INERTIA_X", "0"), ("INERTIA_Z", "-5"), ("MT", "0"), ("TIRE_SC", "0"),
               ("TIRE_SC", "1e40"), ("CA", "NaN"), ("MU0", "1e30"), ("RMAX", "0"),
               ("ALENGTH", "-1.225"), ("GRAVITY", "-9.81"), ("SUSP_SC_F", "1e7"),
               ("ANTIROLL", "1e7"), ("MT", "2"), ("TIRE_DC", "0"), ("INERTIA_W", "1e-3")]
    for keyword, text in changes:
        yield f"hostile_{keyword}_{text.replace(',', '_')}.def", value(keyword, text)
    yield "hostile_misspelled.def", base.replace(" MU0 ", " MU ")
    yield "hostile_missing.def", "\n".join(l for l in base.split("\n") if " TIRE_SC " not in l)
    yield "hostile_twice.def", base + " M 1600\r\n"
    yield "hostile_binary.def", b"\x7fELF\x02\x01\x01" + bytes(64) + base.encode("latin-1")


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


def vehicle_fmu_programs():
    """Call sequences for the vehicle FMU target: one byte per operation (its number
    modulo 12), then its arguments (see vehicle_fmu_fuzz.cpp). Value references: 0
    steering, 1 throttle, 42 dt, 43 world_file, 44 vehicle_file, 56 M, 60 GRAVITY, 69 MU0,
    75 MAX_SPEED, 80 INERTIA_Y."""
    def set_real(vr, how, *more):
        return bytes([0, vr // 256, vr % 256, how, *more])

    init, step, save, serialise = b"\x05", b"\x06\x00", b"\x08", b"\x0a"
    throttle = set_real(1, 4)  # 0.5
    steer = set_real(0, 18)  # the steering limit
    yield "drive", throttle + steer + init + step * 20
    # Parameters from their start values: halved, doubled, negated.
    yield "parameters", b"".join(set_real(vr, 200, factor) for vr, factor in
                                 ((56, 48), (69, 128), (60, 32), (75, 0), (80, 96))) + init + step * 4
    yield "dt_and_steps", set_real(42, 5) + init + b"".join(bytes([6, k]) for k in range(9))
    yield "states", (throttle + init + step * 3 + save + step * 3 + serialise
                     + b"\x09\x01\x03\x05\x11\x20\x07\x40\x01" + b"\x09\x00\x00" + step)
    world = b"#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ " \
        b"0 0 0, 10 0 0, 0 0 10 ] } coordIndex [ 0 1 2 -1 ] } }\n"
    yield "files", (bytes([2, 0, 43, len(world) + 1]) + b"F" + world + init + step * 2
                    + b"\x0b\x00" + bytes([2, 0, 44, 9]) + b"/no/such\x00" + init)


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
    for name, data in hostile_definitions(read("vehicles", "default.def").decode("latin-1")):
        put("vehicle_file", name, data)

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

    for name, data in vehicle_fmu_programs():
        put("vehicle_fmu", name, data)

    rng = random.Random(7)
    for k in range(4):
        put("plugin_link_diff", "seed%d" % k, bytes(rng.randrange(256) for _ in range(64 + 96 * k)))


if __name__ == "__main__":
    main()
