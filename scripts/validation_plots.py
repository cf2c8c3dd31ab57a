#!/usr/bin/python3
"""Runs the textbook manoeuvres on the bundled vehicles and writes the
validation page docs/validation.html with one figure per manoeuvre
(docs/validation/*.png).

Usage: scripts/validation_plots.py [path/to/zavo-manoeuvres]
       (default build/model/zavo-manoeuvres; build it with
       ninja -C build zavo-manoeuvres)
"""
import html
import io
import math
import os
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/model/zavo-manoeuvres")
VEHICLES = [
    ("Built-in (MU0 4)", ""),
    ("Compact car", "compact.def"),
    ("Saloon", "saloon.def"),
    ("SUV", "suv.def"),
    ("Light van", "light_van.def"),
]
OUT = os.path.join(ROOT, "docs", "validation")


def run(*args):
    return subprocess.run([TOOL, *args], check=True, capture_output=True, text=True).stdout


def definition(name):
    return os.path.join(ROOT, "data", "vehicles", name) if name else ""


def summary(name):
    rows = {}
    for line in run("summary", definition(name)).splitlines():
        key, *values = line.split()
        rows.setdefault(key, []).append(values)
    return rows


def series(kind, name):
    lines = run("series", kind, definition(name)).splitlines()
    head = lines[0].split(",")
    cols = {h: [] for h in head}
    for line in lines[1:]:
        for h, v in zip(head, line.split(",")):
            cols[h].append(float(v))
    return cols


def single_track(params, speed, steer):
    m_body, mt, a_len, b_len, cg_x, ca = params[:6]
    wheelbase = a_len - b_len
    a, b = a_len - cg_x, cg_x - b_len
    mass = m_body + 4 * mt
    k = mass / wheelbase * (b / (2 * ca) - a / (2 * ca))
    return speed * steer / (wheelbase + k * speed * speed)


def finish(fig, ax, xlabel, ylabel, title, caption, name, legend=7, ncol=1):
    """Labels the figure, writes it and gives its caption and page path."""
    ax.set_xlabel(xlabel)
    ax.set_ylabel(ylabel)
    ax.set_title(title)
    ax.legend(fontsize=legend, ncol=ncol)
    fig.tight_layout()
    fig.savefig(os.path.join(OUT, name), dpi=90)
    plt.close(fig)
    return caption, "validation/" + name


def main():
    os.makedirs(OUT, exist_ok=True)
    data = {label: summary(name) for label, name in VEHICLES}
    params = {label: [float(v) for v in data[label]["params"][0]] for label in data}
    figures = []

    # Steady circles: yaw-rate gain against the single-track model.
    fig, ax = plt.subplots(figsize=(6, 3.6))
    circle_err = {}
    for label, _ in VEHICLES:
        speeds, model, linear = [], [], []
        worst = 0.0
        for row in data[label]["circle"]:
            _, steer, u, yaw, _, _ = map(float, row)
            expected = single_track(params[label], u, steer)
            speeds.append(u)
            model.append(yaw / steer)
            linear.append(expected / steer)
            if u > 18:
                worst = max(worst, abs(yaw / expected - 1))
        circle_err[label] = worst
        line, = ax.plot(speeds, model, "o-", label=label)
        ax.plot(speeds, linear, "--", color=line.get_color(), linewidth=1)
    figures.append(finish(fig, ax, "speed (m/s)", "yaw-rate gain (1/s)", "Steady circles, about 0.3 g: model (dots), single-track (dashed)", "Steady circular driving", "circle.png", legend=7))

    # Step steer at 20 m/s.
    fig, ax = plt.subplots(figsize=(6, 3.6))
    for label, name in VEHICLES:
        s = series("stepsteer", name)
        ax.plot(s["time"], s["yaw_rate"], label=label)
    figures.append(finish(fig, ax, "time after the step (s)", "yaw rate (rad/s)", "Step steer of 0.02 rad at 20 m/s", "Step steer", "stepsteer.png", legend=7))

    # Straight braking from 25 m/s on MU0 = 1.
    fig, ax = plt.subplots(figsize=(6, 3.6))
    for label, name in VEHICLES:
        s = series("braking", name)
        ax.plot(s["distance"], s["speed"], label=label)
    g = params[VEHICLES[0][0]][7]
    xs = [25 * 25 / (2 * g) * i / 50 for i in range(51)]
    ax.plot(xs, [math.sqrt(max(0.0, 625 - 2 * g * x)) for x in xs], "k--", label="v² = v0² − 2μgx")
    figures.append(finish(fig, ax, "distance (m)", "speed (m/s)", "Full brake from 25 m/s, MU0 = 1", "Straight braking", "braking.png", legend=7))

    # Drops: energy over the energy before the drop.
    fig, ax = plt.subplots(figsize=(6, 3.6))
    s = series("drop", "")
    for h in (1.0, 10.0, 50.0):
        t = [s["time"][i] for i in range(len(s["time"])) if s["height"][i] == h]
        e = [s["energy"][i] for i in range(len(s["time"])) if s["height"][i] == h]
        ax.plot(t, e, label=f"{h:g} m")
    ax.axhline(1.0, color="k", linestyle="--", linewidth=1)
    figures.append(finish(fig, ax, "time after release (s)", "energy / energy before", "Drops of the built-in car: the energy never rises", "Free fall and drops", "drop.png", legend=7))

    # Parked on a slope with the brake full.
    fig, ax = plt.subplots(figsize=(6, 3.6))
    for label, name in VEHICLES:
        s = series("hold", name)
        for grade in (0.1, 0.3):
            idx = [i for i in range(len(s["time"])) if abs(s["grade"][i] - grade) < 1e-6]
            ax.plot([s["time"][i] for i in idx], [1000 * s["travel"][i] for i in idx],
                    label=f"{label}, {grade:.0%}")
    figures.append(finish(fig, ax, "time (s)", "travel (mm)", "Brake held facing up a slope", "Braked car on a slope", "hold.png", legend=6, ncol=2))

    # Across a 20 % slope on MU0 = 0.1.
    fig, ax = plt.subplots(figsize=(6, 3.6))
    theta = math.atan(0.2)
    textbook = g * (math.sin(theta) - 0.1 * math.cos(theta))
    for label, name in VEHICLES:
        s = series("across", name)
        t0 = s["time"][0]
        ax.plot([t - t0 for t in s["time"]], s["slide"], label=label)
    ts = [i * 0.1 for i in range(41)]
    ax.plot(ts, [0.5 * textbook * math.cos(theta) * t * t for t in ts], "k--",
            label="g (sin θ − μ cos θ), from rest")
    figures.append(finish(fig, ax, "time (s)", "slide down the slope, horizontal (m)", "Standing across a 20 % slope, MU0 = 0.1", "Car across a slope", "across.png", legend=7))

    # Step size.
    fig, ax = plt.subplots(figsize=(6, 3.6))
    for label, _ in VEHICLES:
        rows = [list(map(float, r)) for r in data[label]["stepsize"]]
        ref = rows[0]
        ax.semilogx([r[0] for r in rows], [100 * (r[2] / ref[2] - 1) for r in rows], "o-",
                    label=label)
    figures.append(finish(fig, ax, "dt (s)", "weave distance vs dt = 0.001 (%)", "20 s weave at each step size", "Step size", "stepsize.png", legend=7))

    # The table.
    out = io.StringIO()
    head = "".join(f"<th>{html.escape(label)}</th>" for label, _ in VEHICLES)
    out.write(f"<table>\n<tr><th>Manoeuvre (textbook figure)</th>{head}</tr>\n")

    def row(title, cells):
        out.write(f"<tr><td>{title}</td>" + "".join(f"<td>{c}</td>" for c in cells) + "</tr>\n")

    row("Steady circles at 20 to 30 m/s, 0.3 g: worst yaw-rate error against the single-track model",
        [f"{100 * circle_err[label]:.1f} %" for label, _ in VEHICLES])
    cells = []
    for label, _ in VEHICLES:
        _, steer, u, steady, peak = map(float, data[label]["stepsteer"][0])
        expected = single_track(params[label], u, steer)
        cells.append(f"{100 * (steady / expected - 1):+.1f} % gain, {100 * (peak / steady - 1):.1f} % overshoot")
    row("Step steer at 20 m/s: steady gain against the single-track model, overshoot", cells)
    cells = []
    for label, _ in VEHICLES:
        d = float(data[label]["braking"][0][2])
        cells.append(f"{d:.1f} m ({100 * (d / (625 / (2 * g)) - 1):+.0f} %)")
    row(f"Braking from 25 m/s, MU0 = 1 (v²/2μg = {625 / (2 * g):.1f} m)", cells)
    row("Free fall (g = 9.81 m/s²)",
        [f"{-float(data[label]['freefall'][0][0]):.3f} m/s²" for label, _ in VEHICLES])
    cells = []
    for label, _ in VEHICLES:
        worst = max(float(r[2]) / float(r[1]) for r in data[label]["drop"])
        low = min(float(r[3]) for r in data[label]["drop"])
        cells.append(f"peak {worst:.3f} of the energy before; normal force ≥ {low:.0f} N")
    row("Drops of 1, 10, 50 m (no energy gain, normal force ≥ 0)", cells)
    cells = []
    for label, _ in VEHICLES:
        travel = {r[0]: abs(float(r[1])) * 1000 for r in data[label]["hold"]}
        cells.append(f"{travel['0.1']:.2f} mm / {travel['0.3']:.2f} mm")
    row("Brake held 60 s on 10 % / 30 % (under 10 mm)", cells)
    cells = []
    for label, _ in VEHICLES:
        a = float(data[label]["across"][0][2])
        cells.append(f"{a:.2f} m/s² ({100 * (a / textbook - 1):+.0f} %)")
    row(f"Across a 20 % slope, MU0 = 0.1 (g (sin θ − μ cos θ) = {textbook:.2f} m/s²)", cells)
    cells = []
    for label, _ in VEHICLES:
        rows = [list(map(float, r)) for r in data[label]["stepsize"]]
        spread = max(abs(r[2] / rows[0][2] - 1) for r in rows)
        cells.append(f"{100 * spread:.2f} % (stable step {float(data[label]['stable_step'][0][0]) * 1000:.1f} ms)")
    row("Weave distance, dt 0.001 to 0.1 s (within 1 %)", cells)
    out.write("</table>\n")
    table = out.getvalue()

    figs = "".join(f'<h3>{html.escape(t)}</h3>\n<p><img src="{src}" alt="{html.escape(t)}"></p>\n'
                   for t, src in figures)
    page = PAGE.replace("@TABLE@", table).replace("@FIGURES@", figs)
    with open(os.path.join(ROOT, "docs", "validation.html"), "w", encoding="utf-8") as f:
        f.write(page)
    print("wrote docs/validation.html and", len(figures), "figures")


PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>ZAVO: Model Validation</title><link rel="stylesheet" href="style.css"></head>
<body>
<nav><a href="index.html">Contents</a> · <a href="zavo_vehicle_parameters.html">Vehicle</a> · <a href="zavo_timing.html">Timing</a> · <a href="headless.html">Headless</a></nav>
<h1>Model Validation</h1>
<p>The vehicle model driven through textbook manoeuvres on small generated flat and sloped worlds, for the
built-in car and the bundled vehicle set in <code>data/vehicles/</code> (compact car, saloon, SUV, light van,
each with MU0 = 1). The figures come from <code>scripts/validation_plots.py</code>, which runs
<code>zavo-manoeuvres</code>; the model tests check the same manoeuvres against the textbook figures
worked out from each vehicle's parameters.</p>
@TABLE@
<h2>Where the model holds, and where it does not</h2>
<ul>
<li>From about 15 m/s the tires follow a slip model and steady cornering agrees with the linear single-track
model built from the same parameters (cornering stiffness <code>CA</code> per tire, the whole mass). Below
about 5 m/s a low-speed tire law carries the side force without slip angles, and between the two the laws are
blended: an understeering car turns there more as it is steered than the single-track model says (up to 10 %
for the compact car at 5 m/s). The built-in car, with its centre of gravity midway, is neutral and agrees at
every speed.</li>
<li>The built-in car has MU0 = 4, which gives about 1.9 g cornering and 3.4 g braking; the vehicle set has
MU0 = 1, as dry asphalt. Friction is limited per tire and per direction (a box, not a friction circle).</li>
<li>On a slope the tires carry the weight vertically and the slope's pull acts in the tilted body frame: a car
sliding across a slope does so within about 10 % of <i>g</i> (sin θ − μ cos θ).</li>
<li>Roll and pitch are held at 0.75 rad (43°): the car never overturns by roll alone; a car driven against the
limit is put back at the start only when the attitude passes 1.5 rad some other way.</li>
<li>The rolling resistance and aerodynamic drag coefficients act as torques on the two front wheels, so the
force on the vehicle is about 2 / (tire radius less its deflection) times the coefficient (5.5 times for the
built-in car); a wheel in the air does not feel them.</li>
<li>A tire pressed down to half its radius is on its rim: it deflects no further, and a landing that would
press it further is stopped there without a rebound.</li>
<li>A step longer than the model is stable for (about 4 ms for these vehicles) is taken in equal parts, so any
step the Timing dialog allows gives the same run; a shorter step costs the same per simulated second.</li>
</ul>
<h2>Figures</h2>
@FIGURES@
</body></html>
"""

if __name__ == "__main__":
    main()
