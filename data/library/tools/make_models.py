#!/usr/bin/python3
"""Writes the VRML models of the scene object library.

    /usr/bin/python3 data/library/tools/make_models.py [library-folder]

Vehicles/*.wrl   vehicle prototypes that exported worlds instantiate as CAR0, CAR1, ...
Parts/Trailer.wrl, Parts/Cone.wrl   trailer and traffic-cone prototypes
Buildings/*.wrl  building models, inlined at each building's place

Vehicle frame (what the simulator writes into the prototype fields): +z is
forward, +x is the vehicle's left, +y is up, the origin lies at the wheels'
contact level below the body centre. The wheel layout matches the bundled
default vehicle definition (axles at +-1.225 m, track 1.62 m, spring anchors
0.65 m and spring length 0.4 m, so an unloaded wheel centre sits 0.25 m up and
the suspension deflection lifts it from there).
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_LIB = os.path.normpath(os.path.join(HERE, ".."))

HEADER = "#VRML V2.0 utf8\n"


def num(v):
    s = f"{v:.4f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def vec(*vs):
    return " ".join(num(v) for v in vs)


def indent(text, n):
    pad = " " * n
    return "\n".join(pad + line if line else line for line in text.split("\n"))


# ---------------------------------------------------------------- appearance


class Mat:
    """A material, written once with DEF and then reused."""

    def __init__(self, name, diffuse, specular=(0.1, 0.1, 0.1), shininess=0.1, emissive=None,
                 transparency=0.0):
        self.name = name
        self.diffuse = diffuse
        self.specular = specular
        self.shininess = shininess
        self.emissive = emissive
        self.transparency = transparency
        self.written = False

    def appearance(self):
        if self.written:
            return f"appearance USE {self.name}"
        self.written = True
        lines = [f"diffuseColor {vec(*self.diffuse)}", f"specularColor {vec(*self.specular)}",
                 f"shininess {num(self.shininess)}"]
        if self.emissive:
            lines.append(f"emissiveColor {vec(*self.emissive)}")
        if self.transparency:
            lines.append(f"transparency {num(self.transparency)}")
        body = "\n".join("    " + line for line in lines)
        return f"appearance DEF {self.name} Appearance {{\n  material Material {{\n{body}\n  }}\n}}"


def shape(mat, geometry):
    return f"Shape {{\n{indent(mat.appearance(), 2)}\n{indent('geometry ' + geometry, 2)}\n}}"


def transform(children, translation=None, rotation=None, scale=None, extra=None):
    fields = []
    if translation is not None:
        fields.append(f"translation {vec(*translation)}")
    if rotation is not None:
        fields.append(f"rotation {vec(*rotation)}")
    if scale is not None:
        fields.append(f"scale {vec(*scale)}")
    if extra:
        fields.extend(extra)
    body = ",\n".join(children) if isinstance(children, list) else children
    head = "\n".join("  " + f for f in fields)
    return f"Transform {{\n{head + chr(10) if head else ''}  children [\n{indent(body, 4)}\n  ]\n}}"


def box(mat, size, at=(0, 0, 0), rotation=None):
    return transform(shape(mat, f"Box {{ size {vec(*size)} }}"), translation=at, rotation=rotation)


def cylinder_x(mat, radius, length, at=(0, 0, 0)):
    """Cylinder with its axis along x."""
    return transform(shape(mat, f"Cylinder {{ radius {num(radius)} height {num(length)} }}"), translation=at,
                     rotation=(0, 0, 1, math.pi / 2))


def cylinder_y(mat, radius, height, at=(0, 0, 0)):
    return transform(shape(mat, f"Cylinder {{ radius {num(radius)} height {num(height)} }}"), translation=at)


def face_set(points, faces, crease=0.0, convex=True):
    pts = ",\n".join("    " + vec(*p) for p in points)
    idx = ",\n".join("    " + ", ".join(str(i) for i in f) + ", -1" for f in faces)
    conv = "" if convex else "\n  convex FALSE"
    return (f"IndexedFaceSet {{\n  solid FALSE{conv}\n  creaseAngle {num(crease)}\n"
            f"  coord Coordinate {{ point [\n{pts}\n  ] }}\n  coordIndex [\n{idx}\n  ]\n}}")


def signed_area(poly):
    a = 0.0
    for i in range(len(poly)):
        z0, y0 = poly[i]
        z1, y1 = poly[(i + 1) % len(poly)]
        a += z0 * y1 - z1 * y0
    return 0.5 * a


def loft(profile, half_width, convex=False):
    """A solid from a side profile [(z, y), ...] extruded across the vehicle;
    half_width(y) gives the half width at height y (tumblehome).  Faces are wound
    so that they face outwards."""
    if signed_area(profile) > 0:
        profile = list(reversed(profile))  # left side, seen from +x, counter-clockwise
    n = len(profile)
    pts = [(half_width(y), y, z) for z, y in profile] + [(-half_width(y), y, z) for z, y in profile]
    faces = [list(range(n)), [n + i for i in reversed(range(n))]]
    for i in range(n):
        j = (i + 1) % n
        faces.append([j, i, n + i, n + j])
    return face_set(pts, faces, convex=convex)


def side_panels(profile, half_width):
    """Two flat panels with the outline of a side profile, on the left at
    x = half_width(y) and mirrored on the right (windows, pillars, stripes)."""
    n = len(profile)
    pts = [(half_width(y), y, z) for z, y in profile] + [(-half_width(y), y, z) for z, y in profile]
    return face_set(pts, [list(range(n)), [n + i for i in reversed(range(n))]])


def quad_strip(points_a, points_b):
    """Faces between two polylines of the same length."""
    n = len(points_a)
    faces = [[i, i + 1, n + i + 1, n + i] for i in range(n - 1)]
    return face_set(points_a + points_b, faces)


def ring_x(x, r_in, r_out, segments=20):
    """Annulus in the plane x = const (tyre sidewall)."""
    inner = [(x, r_in * math.cos(a), r_in * math.sin(a)) for a in circle(segments)]
    outer = [(x, r_out * math.cos(a), r_out * math.sin(a)) for a in circle(segments)]
    return quad_strip(inner, outer)


def circle(segments):
    return [2 * math.pi * i / segments for i in range(segments + 1)]


def arch(zc, yc, r, segments=8):
    """Points of a wheel arch from its rear foot over the top to its front foot."""
    return [(zc - r * math.cos(a), yc + r * math.sin(a)) for a in
            [math.pi * i / segments for i in range(segments + 1)]]


# ---------------------------------------------------------------- vehicles

VEHICLE_FIELDS = """  exposedField SFVec3f carPos 0 0 0
  exposedField SFRotation carRot 0 1 0 0
  exposedField SFVec3f LFPos 0 0 0
  exposedField SFRotation LFRot 0 0 1 0
  exposedField SFVec3f RFPos 0 0 0
  exposedField SFRotation RFRot 0 0 1 0
  exposedField SFVec3f LRPos 0 0 0
  exposedField SFRotation LRRot 0 0 1 0
  exposedField SFVec3f RRPos 0 0 0
  exposedField SFRotation RRRot 0 0 1 0"""

AXLE_Z = 1.225
TRACK_HALF = 0.81
WHEEL_Y = 0.25  # anchor height 0.65 minus spring length 0.4


def wheel(prefix, mats, radius=0.335, width=0.21, rim=0.21, spokes=5):
    """One wheel with its axle along x: tread, sidewalls, rim, spokes, hub."""
    tyre, rim_mat, spoke_mat = mats
    half = width / 2
    tread_pts_a = [(half, radius * math.cos(a), radius * math.sin(a)) for a in circle(24)]
    tread_pts_b = [(-half, radius * math.cos(a), radius * math.sin(a)) for a in circle(24)]
    parts = [
        shape(tyre, quad_strip(tread_pts_a, tread_pts_b)),
        shape(tyre, ring_x(half, rim, radius)),
        shape(tyre, ring_x(-half, rim, radius)),
        cylinder_x(rim_mat, rim, width - 0.03),
    ]
    spoke_len = rim - 0.04
    for k in range(spokes):
        a = 2 * math.pi * k / spokes
        parts.append(transform(box(spoke_mat, (width - 0.02, spoke_len, 0.045), at=(0, 0.04 + spoke_len / 2, 0)),
                               rotation=(1, 0, 0, a)))
    parts.append(cylinder_x(spoke_mat, 0.05, width - 0.005))
    return f"DEF {prefix}_Wheel Group {{ children [\n{indent(','.join(chr(10) + p for p in parts)[1:], 2)}\n] }}"


def wheel_mount(prefix, corner, x, z, first_wheel=None, y=WHEEL_Y):
    """The wheel at one corner.  Its position field moves it along the body's
    up axis; its rotation field (steer about y, then spin about z) is turned a
    quarter turn about y, so that the spin reaches the wheel as a turn about its
    axle (x) and forward travel rolls it forwards."""
    geometry = first_wheel if first_wheel else f"USE {prefix}_Wheel"
    inner = transform(geometry, rotation=(0, 1, 0, -math.pi / 2))
    spun = transform(inner, extra=[f"rotation IS {corner}Rot"])
    turned = transform(spun, rotation=(0, 1, 0, math.pi / 2))
    moved = transform(turned, extra=[f"translation IS {corner}Pos"])
    return transform(moved, translation=(x, y, z))


def wheels(prefix, mats, **kw):
    first = wheel(prefix, mats, **kw)
    return [
        wheel_mount(prefix, "LF", TRACK_HALF, AXLE_Z, first_wheel=first),
        wheel_mount(prefix, "RF", -TRACK_HALF, AXLE_Z),
        wheel_mount(prefix, "LR", TRACK_HALF, -AXLE_Z),
        wheel_mount(prefix, "RR", -TRACK_HALF, -AXLE_Z),
    ]


def driver_view(prefix, eye):
    """Driver's viewpoint, bound when the simulator sets DriverView to TRUE.
    DriverView is an exposedField, which VRML97 can only pass on to another
    exposedField: a TouchSensor with no geometry of its own keeps the value and
    its enabled_changed event binds the viewpoint."""
    nodes = [
        f"Group {{ children [ DEF {prefix}_DriverFlag TouchSensor {{ enabled IS DriverView }} ] }}",
        f"DEF {prefix}_DriverCam Viewpoint {{\n  position {vec(*eye)}\n  orientation 0 1 0 3.1416\n"
        f"  fieldOfView 0.9\n  description \"Driver View\"\n}}",
    ]
    route = f"ROUTE {prefix}_DriverFlag.enabled_changed TO {prefix}_DriverCam.set_bind"
    return nodes, route


def steering_wheel(mat, centre, radius=0.18):
    """A rim and a cross bar, tilted towards the driver."""
    ring = [(radius * math.cos(a), 0, radius * math.sin(a)) for a in circle(16)]
    inner = [(0.86 * radius * math.cos(a), 0, 0.86 * radius * math.sin(a)) for a in circle(16)]
    return transform([shape(mat, quad_strip(ring, inner)), box(mat, (2 * radius, 0.02, 0.035))],
                     translation=centre, rotation=(1, 0, 0, -1.1))


def lamp_pair(mat, size, x, y, z):
    return [box(mat, size, at=(x, y, z)), box(mat, size, at=(-x, y, z))]


def car_common_mats(prefix, paint):
    return dict(
        paint=Mat(f"{prefix}_Paint", paint, specular=(0.8, 0.8, 0.8), shininess=0.6),
        glass=Mat(f"{prefix}_Glass", (0.12, 0.16, 0.2), specular=(0.9, 0.9, 0.9), shininess=0.9,
                  transparency=0.5),
        trim=Mat(f"{prefix}_Trim", (0.08, 0.08, 0.09)),
        chrome=Mat(f"{prefix}_Chrome", (0.75, 0.75, 0.78), specular=(1, 1, 1), shininess=0.9),
        head=Mat(f"{prefix}_HeadLamp", (1, 1, 0.9), emissive=(0.9, 0.9, 0.75)),
        tail=Mat(f"{prefix}_TailLamp", (0.8, 0.05, 0.05), emissive=(0.6, 0.02, 0.02)),
        indicator=Mat(f"{prefix}_Indicator", (1, 0.55, 0.1), emissive=(0.5, 0.25, 0.02)),
        plate=Mat(f"{prefix}_Plate", (0.95, 0.95, 0.9)),
        interior=Mat(f"{prefix}_Interior", (0.2, 0.2, 0.22)),
        tyre=Mat(f"{prefix}_Tyre", (0.06, 0.06, 0.06)),
        rim=Mat(f"{prefix}_Rim", (0.72, 0.72, 0.75), specular=(1, 1, 1), shininess=0.8),
        spoke=Mat(f"{prefix}_Spoke", (0.3, 0.3, 0.32)),
    )


def lower_profile(front, rear, sill, belt_front, belt_rear, nose_top, arch_r=0.41):
    """Side profile of the lower body with two wheel arches."""
    pts = [(rear, sill + 0.05), (rear + 0.05, sill)]
    pts += arch(-AXLE_Z, WHEEL_Y + 0.11, arch_r)
    pts += arch(AXLE_Z, WHEEL_Y + 0.11, arch_r)
    pts += [(front - 0.05, sill), (front, sill + 0.08), (front + 0.02, nose_top - 0.1), (front - 0.04, nose_top),
            (front - 0.9, belt_front), (rear + 0.1, belt_rear), (rear - 0.02, belt_rear - 0.15)]
    return pts


def saloon(prefix, paint, belt, nose_top, cabin, front=2.05, rear=-2.05):
    """A car with a separate glass house: belt = (front, rear) height of the belt
    line; cabin = windscreen base, windscreen top, roof end, rear window base as
    (z, y) points."""
    m = car_common_mats(prefix, paint)
    hw_body = 0.85
    belt_f, belt_r = belt
    lower = lower_profile(front=front, rear=rear, sill=0.3, belt_front=belt_f, belt_rear=belt_r,
                          nose_top=nose_top)
    (wz, wy), (tz, roof), (ez, ey), (cz, cy) = cabin

    def cabin_hw(y):  # the glass house narrows towards the roof
        return 0.8 - (y - belt_f) / (roof - belt_f) * 0.14

    def belt_at(z):
        return belt_r + (belt_f - belt_r) * (z - (rear + 0.1)) / (front - 0.9 - (rear + 0.1))

    pillar_b = (tz + ez) / 2 - 0.03
    parts = [
        shape(m["paint"], loft(lower, lambda y: hw_body)),
        shape(m["glass"], loft(cabin, cabin_hw, convex=True)),
        shape(m["paint"], loft([(tz + 0.03, roof + 0.005), (ez - 0.01, ey + 0.005), (ez - 0.05, ey + 0.025),
                                (tz + 0.05, roof + 0.025)], lambda y: cabin_hw(ey) + 0.01)),
        # A-, B- and C-pillars
        *[shape(m["paint"], side_panels(p, lambda y: cabin_hw(y) + 0.012)) for p in (
            [(wz, wy), (wz - 0.07, wy), (tz - 0.05, roof), (tz + 0.02, roof + 0.01)],
            [(pillar_b + 0.05, belt_at(pillar_b)), (pillar_b - 0.05, belt_at(pillar_b)),
             (pillar_b - 0.05, roof + 0.02), (pillar_b + 0.05, roof + 0.02)],
            [(cz, cy), (cz + 0.15, cy), (ez + 0.07, ey), (ez - 0.03, ey)])],
        # bumpers, grille, lamps, plates, mirrors
        box(m["trim"], (1.72, 0.16, 0.14), at=(0, 0.42, front - 0.01)),
        box(m["trim"], (1.72, 0.16, 0.14), at=(0, 0.42, rear + 0.01)),
        box(m["trim"], (0.8, 0.12, 0.04), at=(0, nose_top - 0.12, front + 0.02)),
        *lamp_pair(m["head"], (0.34, 0.1, 0.05), 0.57, nose_top - 0.1, front + 0.01),
        *lamp_pair(m["indicator"], (0.1, 0.06, 0.05), 0.8, nose_top - 0.22, front - 0.02),
        *lamp_pair(m["tail"], (0.36, 0.13, 0.05), 0.6, belt_r - 0.15, rear - 0.02),
        box(m["plate"], (0.5, 0.11, 0.02), at=(0, 0.42, front + 0.07)),
        box(m["plate"], (0.5, 0.11, 0.02), at=(0, belt_r - 0.36, rear - 0.05)),
        *lamp_pair(m["paint"], (0.06, 0.09, 0.16), 0.9, wy + 0.07, wz - 0.12),
        *lamp_pair(m["chrome"], (0.012, 0.08, 0.14), 0.934, wy + 0.07, wz - 0.12),
        # inside: dashboard, cover over the body's top, seats, steering wheel, roof lining
        box(m["interior"], (1.5, 0.16, 0.35), at=(0, wy - 0.05, wz - 0.17)),
        box(m["interior"], (1.6, 0.02, wz - cz), at=(0, max(belt_f, belt_r) - 0.008, (wz + cz) / 2)),
        *lamp_pair(m["interior"], (0.5, 0.55, 0.12), 0.37, wy + 0.02, pillar_b - 0.2),
        steering_wheel(m["trim"], (0.37, wy + 0.05, wz - 0.4)),
        box(m["interior"], (1.38, 0.02, abs(ez - tz)), at=(0, roof - 0.025, (tz + ez) / 2)),
    ]
    eye = (0.37, wy + 0.24, pillar_b + 0.18)
    return parts, eye, m


def sedan():
    return saloon("Sedan", (0.62, 0.05, 0.06), belt=(0.93, 0.98), nose_top=0.78,
                  cabin=[(0.62, 0.93), (-0.05, 1.41), (-0.95, 1.43), (-1.6, 0.98)])


def sports():
    """A low coupe with a long bonnet and a fastback."""
    return saloon("Sports", (0.95, 0.75, 0.08), belt=(0.84, 0.88), nose_top=0.66,
                  cabin=[(0.78, 0.84), (-0.2, 1.24), (-0.75, 1.25), (-1.9, 0.88)], front=2.1, rear=-2.05)


def van(prefix="Van", paint=(0.92, 0.93, 0.95)):
    m = car_common_mats(prefix, paint)
    stripe = Mat(f"{prefix}_Stripe", (0.1, 0.25, 0.65), specular=(0.5, 0.5, 0.5), shininess=0.4)
    hw = 0.86
    front, rear = 2.2, -2.25
    lower = lower_profile(front=front, rear=rear, sill=0.32, belt_front=1.05, belt_rear=1.1, nose_top=0.92)
    # upper body: a glazed cab (short bonnet, steep windscreen) and the cargo box
    # behind the seats

    def upper_hw(y):
        return hw - (y - 1.05) / 0.9 * 0.06

    def roof_y(z):
        return 1.9 + 0.03 * (0.55 - z) / (0.55 - rear - 0.05)

    def slope_z(y):  # the windscreen line
        return 1.3 - 0.75 * (y - 1.05) / 0.85

    cab_z = -0.45
    cab = [(1.3, 1.05), (0.55, 1.9), (cab_z, roof_y(cab_z)), (cab_z, 1.05)]
    cargo = [(cab_z, 1.05), (cab_z, roof_y(cab_z)), (rear + 0.05, 1.93), (rear, 1.1)]
    frame = [
        [(1.3, 1.05), (slope_z(1.12), 1.12), (cab_z, 1.12), (cab_z, 1.05)],  # below the windows
        [(slope_z(1.78), 1.78), (0.55, 1.9), (cab_z, roof_y(cab_z)), (cab_z, 1.78)],  # above them
        [(0.1, 1.12), (0.1, 1.78), (cab_z, 1.78), (cab_z, 1.12)],  # B-pillar
        [(slope_z(1.12), 1.12), (slope_z(1.78), 1.78), (slope_z(1.78) - 0.06, 1.78),
         (slope_z(1.12) - 0.06, 1.12)],  # A-pillar
    ]

    parts = [
        shape(m["paint"], loft(lower, lambda y: hw)),
        shape(m["glass"], loft(cab, upper_hw, convex=True)),
        shape(m["paint"], loft(cargo, upper_hw, convex=True)),
        *[shape(m["paint"], side_panels(f, lambda y: upper_hw(y) + 0.004)) for f in frame],
        shape(m["paint"], loft([(0.55, 1.9), (cab_z, roof_y(cab_z)), (cab_z, roof_y(cab_z) + 0.02),
                                (0.53, 1.92)], lambda y: upper_hw(1.9) + 0.004)),
        # cargo box windows a little outside the body
        shape(m["glass"], side_panels([(-0.05, 1.2), (-0.05, 1.74), (-1.9, 1.74), (-1.9, 1.2)],
                                      lambda y: upper_hw(y) + 0.01)),
        box(m["glass"], (1.4, 0.5, 0.03), at=(0, 1.5, rear - 0.005)),
        shape(stripe, loft([(front - 0.1, 0.9), (front - 0.1, 0.98), (rear + 0.02, 0.98), (rear + 0.02, 0.9)],
                           lambda y: hw + 0.006)),
        box(m["trim"], (1.76, 0.2, 0.14), at=(0, 0.44, front - 0.02)),
        box(m["trim"], (1.76, 0.2, 0.14), at=(0, 0.44, rear + 0.02)),
        box(m["trim"], (1.0, 0.18, 0.04), at=(0, 0.78, front + 0.02)),
        *lamp_pair(m["head"], (0.3, 0.14, 0.05), 0.62, 0.8, front + 0.01),
        *lamp_pair(m["indicator"], (0.1, 0.07, 0.05), 0.8, 0.64, front - 0.01),
        *lamp_pair(m["tail"], (0.12, 0.5, 0.05), 0.78, 1.2, rear - 0.01),
        box(m["plate"], (0.5, 0.11, 0.02), at=(0, 0.44, front + 0.08)),
        box(m["plate"], (0.5, 0.11, 0.02), at=(0, 0.7, rear - 0.02)),
        *lamp_pair(m["trim"], (0.06, 0.16, 0.2), 0.93, 1.35, 1.05),
        # sliding-door line and handle
        box(m["trim"], (0.012, 0.85, 0.012), at=(-hw - 0.005, 1.3, -0.1)),
        box(m["trim"], (0.02, 0.04, 0.2), at=(-hw - 0.01, 1.25, -0.3)),
        box(m["interior"], (1.55, 0.18, 0.4), at=(0, 1.08, 0.95)),
        box(m["interior"], (1.66, 0.02, 1.9), at=(0, 1.1, 0.1)),
        *lamp_pair(m["interior"], (0.5, 0.6, 0.12), 0.4, 1.1, -0.1),
        steering_wheel(m["trim"], (0.4, 1.28, 0.6)),
        box(m["interior"], (1.6, 0.02, 3.0), at=(0, 1.88, -0.8)),
    ]
    eye = (0.4, 1.5, -0.05)
    return parts, eye, m


def vehicle_proto(name, builder):
    parts, eye, m = builder()
    wheel_mats = (m["tyre"], m["rim"], m["spoke"])
    dv_nodes, route = driver_view(name, eye)
    body = transform(dv_nodes + parts + wheels(name, wheel_mats),
                     extra=["translation IS carPos", "rotation IS carRot"])
    return (f"{HEADER}# {name}: vehicle prototype of the scene library.\n"
            f"# Frame: +z forward, +x left, +y up; origin at wheel contact level.\n\n"
            f"PROTO {name} [\n{VEHICLE_FIELDS}\n  exposedField SFBool DriverView FALSE\n"
            f"  exposedField SFFloat Scale 1\n]\n{{\n{indent(body, 2)}\n  {route}\n}}\n")


# ---------------------------------------------------------------- parts


def trailer():
    name = "Trailer"
    paint = Mat("Trailer_Paint", (0.25, 0.35, 0.55), specular=(0.5, 0.5, 0.5), shininess=0.4)
    frame = Mat("Trailer_Frame", (0.15, 0.15, 0.16))
    tail = Mat("Trailer_TailLamp", (0.8, 0.05, 0.05), emissive=(0.6, 0.02, 0.02))
    wheel_mats = (Mat("Trailer_Tyre", (0.06, 0.06, 0.06)),
                  Mat("Trailer_Rim", (0.72, 0.72, 0.75), specular=(1, 1, 1), shininess=0.8),
                  Mat("Trailer_Spoke", (0.3, 0.3, 0.32)))
    wy = 0.18  # wheel centres: tandem axle at +-0.35 m, track 1.5 m
    parts = [
        box(frame, (1.5, 0.08, 2.6), at=(0, 0.5, 0)),
        box(paint, (0.04, 0.4, 2.6), at=(0.76, 0.74, 0)),
        box(paint, (0.04, 0.4, 2.6), at=(-0.76, 0.74, 0)),
        box(paint, (1.56, 0.4, 0.04), at=(0, 0.74, 1.3)),
        box(paint, (1.56, 0.4, 0.04), at=(0, 0.74, -1.3)),
        box(frame, (0.08, 0.08, 1.3), at=(0.3, 0.48, 1.85), rotation=(0, 1, 0, 0.2)),
        box(frame, (0.08, 0.08, 1.3), at=(-0.3, 0.48, 1.85), rotation=(0, 1, 0, -0.2)),
        cylinder_y(frame, 0.06, 0.12, at=(0, 0.5, 2.5)),
        box(frame, (0.25, 0.3, 0.9), at=(0.76, 0.5, 0)),
        box(frame, (0.25, 0.3, 0.9), at=(-0.76, 0.5, 0)),
        *lamp_pair(tail, (0.2, 0.08, 0.04), 0.6, 0.6, -1.33),
    ]
    first = wheel("Trailer", wheel_mats, radius=0.28, width=0.17, rim=0.17)
    parts += [
        wheel_mount("Trailer", "LF", 0.75, 0.35, first_wheel=first, y=wy),
        wheel_mount("Trailer", "RF", -0.75, 0.35, y=wy),
        wheel_mount("Trailer", "LR", 0.75, -0.35, y=wy),
        wheel_mount("Trailer", "RR", -0.75, -0.35, y=wy),
    ]
    body = transform(parts, extra=["translation IS carPos", "rotation IS carRot"])
    return (f"{HEADER}# Box trailer with a tandem axle; drawbar towards +z.\n\n"
            f"PROTO {name} [\n{VEHICLE_FIELDS}\n  exposedField SFFloat Scale 1\n]\n{{\n{indent(body, 2)}\n}}\n")


def frustum_y(r0, r1, y0, y1, segments=20):
    a = [(r0 * math.sin(t), y0, r0 * math.cos(t)) for t in circle(segments)]
    b = [(r1 * math.sin(t), y1, r1 * math.cos(t)) for t in circle(segments)]
    return quad_strip(a, b)


def cone():
    orange = Mat("Cone_Orange", (0.95, 0.35, 0.05), specular=(0.3, 0.3, 0.3), shininess=0.3)
    white = Mat("Cone_Band", (0.95, 0.95, 0.95), specular=(0.6, 0.6, 0.6), shininess=0.5)
    base = Mat("Cone_Base", (0.1, 0.1, 0.1))

    def r_at(y):  # radius of the cone at height y
        return 0.15 - (y - 0.03) / 0.67 * 0.125

    parts = [
        box(base, (0.38, 0.03, 0.38), at=(0, 0.015, 0)),
        shape(orange, frustum_y(r_at(0.03), r_at(0.3), 0.03, 0.3)),
        shape(white, frustum_y(r_at(0.3) + 0.002, r_at(0.45) + 0.002, 0.3, 0.45)),
        shape(orange, frustum_y(r_at(0.45), r_at(0.7), 0.45, 0.7)),
    ]
    body = transform(parts, extra=["translation IS carPos", "rotation IS carRot"])
    return (f"{HEADER}# Traffic cone, 0.7 m tall.\n\nPROTO TrafficCone [\n"
            f"  exposedField SFVec3f carPos 0 0 0\n  exposedField SFRotation carRot 0 1 0 0\n]\n"
            f"{{\n{indent(body, 2)}\n}}\n")


# ---------------------------------------------------------------- buildings
# Each building stands on its reference point (the origin) with its front
# towards +z; walls reach 2 m below the origin so a sloping terrain leaves no gap.

FOOT = 2.0


def walls(mat, w, d, h):
    return box(mat, (w, h + FOOT, d), at=(0, (h - FOOT) / 2, 0))


def gable_roof(mat, w, d, y0, rise, overhang=0.4):
    """Ridge along x."""
    x = w / 2 + overhang
    z = d / 2 + overhang
    pts = [(-x, y0, z), (x, y0, z), (x, y0 + rise, 0), (-x, y0 + rise, 0), (-x, y0, -z), (x, y0, -z)]
    faces = [[0, 1, 2, 3], [5, 4, 3, 2], [0, 3, 4], [1, 5, 2]]
    return shape(mat, face_set(pts, faces))


def window_row(mat, w, d, y, count, size, sides=("front", "back", "left", "right"), skip=None):
    """Windows as thin dark panels just outside the walls."""
    out = []
    ww, wh = size
    for side in sides:
        along = w if side in ("front", "back") else d
        n = count if side in ("front", "back") else max(1, round(count * d / w))
        for k in range(n):
            if skip and (side, k) in skip:
                continue
            c = -along / 2 + along * (k + 0.5) / n
            if side == "front":
                out.append(box(mat, (ww, wh, 0.05), at=(c, y, d / 2 + 0.02)))
            elif side == "back":
                out.append(box(mat, (ww, wh, 0.05), at=(c, y, -d / 2 - 0.02)))
            elif side == "left":
                out.append(box(mat, (0.05, wh, ww), at=(w / 2 + 0.02, y, c)))
            else:
                out.append(box(mat, (0.05, wh, ww), at=(-w / 2 - 0.02, y, c)))
    return out


def glass_mat(prefix):
    return Mat(f"{prefix}_Glass", (0.2, 0.28, 0.38), specular=(0.8, 0.8, 0.8), shininess=0.8)


def house():
    wall = Mat("House_Wall", (0.88, 0.82, 0.7))
    roof = Mat("House_Roof", (0.6, 0.24, 0.18))
    glass = glass_mat("House")
    door = Mat("House_Door", (0.4, 0.27, 0.18))
    w, d, h = 10.0, 8.0, 5.5
    parts = [walls(wall, w, d, h), gable_roof(roof, w, d, h, 3.2), box(roof, (0.7, 2.5, 0.7), at=(2.8, h + 2.2, -1.2)),
             box(door, (1.1, 2.1, 0.08), at=(0, 1.05, d / 2 + 0.03))]
    parts += window_row(glass, w, d, 1.5, 4, (1.2, 1.2), skip={("front", 1), ("front", 2)})
    parts += window_row(glass, w, d, 4.1, 4, (1.2, 1.1))
    return parts


def barn():
    wall = Mat("Barn_Wall", (0.62, 0.14, 0.12))
    roof = Mat("Barn_Roof", (0.35, 0.35, 0.37))
    trim = Mat("Barn_Trim", (0.92, 0.9, 0.85))
    w, d, h = 9.0, 14.0, 4.5
    # gambrel roof, ridge along z
    x0, x1 = w / 2 + 0.3, w / 2 - 1.4
    yb, ym, yt = h, h + 2.4, h + 4.0
    z = d / 2 + 0.3
    prof = [(-x0, yb), (-x1, ym), (0, yt), (x1, ym), (x0, yb)]
    pts = [(x, y, z) for x, y in prof] + [(x, y, -z) for x, y in prof]
    faces = [[i, i + 1, i + 6, i + 5] for i in range(4)]
    gable = [(x, y, d / 2) for x, y in prof] + [(x, y, -d / 2) for x, y in prof]
    parts = [walls(wall, w, d, h), shape(roof, face_set(pts, faces)),
             shape(wall, face_set(gable, [[0, 1, 2, 3, 4], [9, 8, 7, 6, 5]])),
             box(trim, (3.6, 3.4, 0.08), at=(0, 1.7, d / 2 + 0.03)),
             box(wall, (3.2, 0.2, 0.1), at=(0, 1.7, d / 2 + 0.05), rotation=(0, 0, 1, 0.82)),
             box(wall, (3.2, 0.2, 0.1), at=(0, 1.7, d / 2 + 0.05), rotation=(0, 0, 1, -0.82)),
             box(trim, (1.2, 1.2, 0.08), at=(0, h + 1.6, d / 2 + 0.03))]
    return parts


def office():
    wall = Mat("Office_Wall", (0.78, 0.78, 0.8))
    roof = Mat("Office_Roof", (0.4, 0.4, 0.42))
    glass = Mat("Office_Glass", (0.25, 0.38, 0.5), specular=(0.9, 0.9, 0.9), shininess=0.9)
    w, d, floors, fh = 16.0, 12.0, 4, 3.5
    h = floors * fh
    parts = [walls(wall, w, d, h), box(roof, (w + 0.3, 0.4, d + 0.3), at=(0, h + 0.2, 0)),
             box(roof, (3.0, 2.0, 3.0), at=(3, h + 1.2, -2))]
    for f in range(floors):
        y = f * fh + 1.9
        parts += [box(glass, (w - 1.0, 1.6, 0.06), at=(0, y, d / 2 + 0.02)),
                  box(glass, (w - 1.0, 1.6, 0.06), at=(0, y, -d / 2 - 0.02)),
                  box(glass, (0.06, 1.6, d - 1.0), at=(w / 2 + 0.02, y, 0)),
                  box(glass, (0.06, 1.6, d - 1.0), at=(-w / 2 - 0.02, y, 0))]
    parts.append(box(roof, (4.0, 0.25, 2.0), at=(0, 3.0, d / 2 + 1.0)))
    return parts


def apartments():
    wall = Mat("Apartments_Wall", (0.84, 0.74, 0.58))
    roof = Mat("Apartments_Roof", (0.42, 0.38, 0.36))
    glass = glass_mat("Apartments")
    balcony = Mat("Apartments_Balcony", (0.9, 0.9, 0.9))
    w, d, floors, fh = 12.0, 12.0, 9, 3.0
    h = floors * fh
    parts = [walls(wall, w, d, h), box(roof, (w + 0.4, 0.5, d + 0.4), at=(0, h + 0.25, 0))]
    for f in range(floors):
        parts += window_row(glass, w, d, f * fh + 1.6, 3, (1.6, 1.4))
        if f > 0:
            parts.append(box(balcony, (w * 0.8, 0.15, 1.2), at=(0, f * fh + 0.1, d / 2 + 0.6)))
    return parts


def fuel_station():
    canopy = Mat("FuelStation_Canopy", (0.15, 0.5, 0.28), specular=(0.4, 0.4, 0.4), shininess=0.4)
    white = Mat("FuelStation_White", (0.94, 0.94, 0.94))
    post = Mat("FuelStation_Post", (0.7, 0.7, 0.72), specular=(0.8, 0.8, 0.8), shininess=0.6)
    pump = Mat("FuelStation_Pump", (0.8, 0.15, 0.12))
    glass = glass_mat("FuelStation")
    parts = [box(canopy, (14.0, 0.8, 9.0), at=(0, 5.4, 3.0)), box(white, (13.8, 0.15, 8.8), at=(0, 4.95, 3.0))]
    for x in (-4.5, 4.5):
        for z in (1.0, 5.0):
            parts.append(cylinder_y(post, 0.2, 5.0, at=(x, 2.5, z)))
        parts += [box(white, (0.6, 0.15, 5.0), at=(x, 0.075, 3.0)),
                  box(pump, (0.5, 1.6, 0.8), at=(x, 0.95, 2.0)), box(pump, (0.5, 1.6, 0.8), at=(x, 0.95, 4.0))]
    # shop behind the canopy
    parts += [box(white, (10.0, 3.5 + FOOT, 6.0), at=(0, (3.5 - FOOT) / 2, -5.0)),
              box(canopy, (10.4, 0.4, 6.4), at=(0, 3.7, -5.0)),
              box(glass, (6.0, 2.2, 0.06), at=(1.0, 1.4, -1.98))]
    # price sign
    parts += [cylinder_y(post, 0.12, 6.0, at=(8.5, 3.0, 8.0)), box(canopy, (0.3, 2.0, 1.6), at=(8.5, 6.5, 8.0))]
    return parts


BUILDINGS = [("House", house), ("Barn", barn), ("Office", office), ("Apartments", apartments),
             ("FuelStation", fuel_station)]


def building_world(name, builder):
    return f"{HEADER}# {name}: building model of the scene library, front towards +z.\n\n" + \
        "Group { children [\n" + indent(",\n".join(builder()), 2) + "\n] }\n"


# ---------------------------------------------------------------- output


def main():
    lib = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_LIB
    files = {
        "Vehicles/Sedan.wrl": vehicle_proto("Sedan", sedan),
        "Vehicles/Sports.wrl": vehicle_proto("Sports", sports),
        "Vehicles/Van.wrl": vehicle_proto("Van", van),
        "Parts/Trailer.wrl": trailer(),
        "Parts/Cone.wrl": cone(),
    }
    for name, builder in BUILDINGS:
        files[f"Buildings/{name}.wrl"] = building_world(name, builder)
    total = 0
    for rel, text in files.items():
        path = os.path.join(lib, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="\n") as f:
            f.write(text)
        total += len(text)
    print(f"make_models: {len(files)} files, {total / 1024:.0f} KiB, in {lib}")


if __name__ == "__main__":
    main()
