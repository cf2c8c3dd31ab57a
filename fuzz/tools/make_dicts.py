#!/usr/bin/env python3
"""Writes the libFuzzer dictionaries in fuzz/dict from the bundled data: VRML
keywords, node and field names; the object library's element and attribute
names; the vehicle definition's keywords; the settings profile's keys."""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def q(s):
    out = ""
    for ch in s.encode("latin-1"):
        c = chr(ch)
        if c in '\\"':
            out += "\\" + c
        elif 32 <= ch < 127:
            out += c
        else:
            out += "\\x%02X" % ch
    return '"' + out + '"'


def write(name, comment, entries):
    seen = []
    for e in entries:
        if e not in seen:
            seen.append(e)
    with open(os.path.join(ROOT, "fuzz", "dict", name), "w") as f:
        f.write("# " + comment + "\n")
        for e in seen:
            f.write(q(e) + "\n")


def main():
    words = set()
    for d, _, files in os.walk(os.path.join(ROOT, "data")):
        for name in files:
            if name.endswith(".wrl"):
                with open(os.path.join(d, name), encoding="latin-1") as f:
                    words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", f.read()))
    markers = ["#VRML V2.0 utf8\n", "DEF ROAD", "# Start:", "EXTERNPROTO", "PROTO", "Inline",
               "IS", "ROUTE", "TO", "USE", "DEF", "field", "exposedField", "eventIn",
               "eventOut", "[", "]", "{", "}", "url", "\"file:", "#", ".wrl", ".wrl.gz",
               "\x1f\x8b\x08\x00", "nan", "inf", "-1e39", "1e39", "\n#----\n", "\"../", "\"/",
               "\"home.wrl.gz\"", "\"a.wrl\"", "\"b.wrl\"", "\"sub/c.wrl\""]
    write("vrml.dict", "VRML keywords, node and field names of the bundled worlds, file markers",
          markers + sorted(w for w in words if 2 <= len(w) <= 24))

    with open(os.path.join(ROOT, "data", "library", "SceneLib.xml")) as f:
        xml = f.read()
    tags = sorted(set(re.findall(r"</?([A-Za-z]+)", xml)))
    attrs = sorted(set(re.findall(r"\s([A-Za-z]+)=\"", xml)))
    entries = []
    for t in tags:
        entries += ["<" + t + ">", "</" + t + ">", "<" + t + " "]
    entries += [a + "=\"" for a in attrs]
    entries += ["Road", "Tree", "Building", "Scene", "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
                "<!--", "-->", "<![CDATA[", "&amp;", "&#", "nan", "inf", ","]
    write("scene_library.dict", "Object library: element and attribute names, types", entries)

    with open(os.path.join(ROOT, "data", "vehicles", "default.def")) as f:
        keys = sorted(set(re.findall(r"^\s*([A-Z][A-Z0-9_]+)\s", f.read(), re.M)))
    write("vehicle_file.dict", "Vehicle definition keywords",
          [" " + k + " " for k in keys] + ["//", "Stored:", "nan", "inf", "-1e39", "1e39", "\n"])

    keys = ["Welcome", "Window", "World", "Brightness", "Density", "EngineSound", "VRML%20Scene",
            "VehicleDef", "dt", "subsample", "subplug", "nViews", "View0", "View9", "Vehicle",
            "Controller"]
    write("settings_profile.dict", "Settings profile keys and INI syntax",
          [k + "=" for k in keys] + ["[General]", "[%General]", "@ByteArray(", "@Variant(",
                                     "@Invalid()", "\\x", "\\0", "\"", ",", "\r\n", "2147483647",
                                     "-2147483648", "0x", "1e9"])


if __name__ == "__main__":
    main()
