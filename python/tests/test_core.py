"""zavo.core: the model in-process against the headless simulator, batches, resets, roads."""

import math
import subprocess

import numpy as np
import pytest

core = pytest.importorskip("zavo.core", reason="zavo.core is not built")

# (time, steer input -1..1, pedal, buttons): throttle, a bend, braking, then reverse.
SCRIPT = [(0.0, 0.0, -0.6, 0), (1.02, 0.4, -0.3, 0), (2.02, -0.2, 0.3, 0), (2.5, 0.0, 0.5, 1)]


def _inputs_at(t):
    row = SCRIPT[0]
    for r in SCRIPT:
        if r[0] <= t + 1e-9:  # as the simulator rounds summed substeps
            row = r
    return row


def test_model_writes_the_rows_the_headless_simulator_writes(tmp_path, simulator_program):
    headless = tmp_path / "headless.csv"
    table = tmp_path / "inputs.csv"
    table.write_text("time,steer,pedal,buttons\n" +
                     "".join(f"{t},{s},{p},{b}\n" for t, s, p, b in SCRIPT))
    subprocess.run([str(simulator_program), "--headless", "--quiet", "--duration", "3",
                    "--input", str(table), "--log", str(headless)], check=True)

    inprocess = tmp_path / "core.csv"
    model = core.Model(log=inprocess)
    # Each input row from its substep on, as the headless simulator takes them; the loop
    # halves the steering input into radians.
    for _ in range(750):
        _, steer, pedal, buttons = _inputs_at(model.run_time)
        model.step(0.5 * steer, pedal, reverse=bool(buttons & 1), substeps=1)
    model.close_log()

    expected = headless.read_bytes()
    assert expected.count(b"\n") > 700
    assert inprocess.read_bytes() == expected


def test_a_batch_steps_each_car_as_a_model_steps_it():
    actions = np.array([[0.0, -0.5], [0.3, -0.8], [-0.2, 0.2]], dtype=np.float32)
    batch = core.Batch(n=3)
    for _ in range(40):
        batch.step(actions)
    rows = batch.observe()
    assert rows.shape == (3, len(core.COLUMNS)) and rows.dtype == np.float32
    for i, (steer, pedal) in enumerate(actions):
        model = core.Model()
        for _ in range(40):
            model.step(float(steer), float(pedal), substeps=10)
        np.testing.assert_array_equal(rows[i], model.observe())
    assert rows[0, core.COLUMNS.index("time")] == pytest.approx(1.6)


def test_reset_puts_one_car_back_as_it_was_set_up():
    batch = core.Batch(n=2)
    fresh = batch.observe()
    batch.step(np.array([[0.4, -1.0], [0.4, -1.0]]), substeps=500)
    moved = batch.observe()
    batch.reset(1)
    after = batch.observe()
    np.testing.assert_array_equal(after[1], fresh[1])
    np.testing.assert_array_equal(after[0], moved[0])
    # From the same start, the same inputs give the same run again.
    batch.reset(0)
    batch.step(np.array([[0.4, -1.0], [0.4, -1.0]]), substeps=500)
    np.testing.assert_array_equal(batch.observe()[0], moved[0])

    x, y, yaw = 10.0, -4.0, 0.5
    batch.reset(0, pose=(x, y, yaw))
    row = batch.observe()[0]
    assert (row[1], row[2], row[6]) == pytest.approx((x, y, yaw))


def test_states_are_read_and_written_through_their_slots():
    model = core.Model()
    model.step(0.0, -1.0, substeps=250)
    assert model.read(9) == pytest.approx(model.observation()["forward_speed"])
    assert model.read(1001)[0] == pytest.approx(model.observation()["x"])
    model.write(700, 2.5)
    assert model.read(700) == 2.5
    with pytest.raises(KeyError, match="no vector state 1999"):
        model.read(1999)


@pytest.mark.parametrize("call, error, message", [
    (lambda: core.Model(world="/nonexistent/world.wrl"), FileNotFoundError, "does not exist"),
    (lambda: core.Model(vehicle="/nonexistent/car.def"), FileNotFoundError, "does not exist"),
    (lambda: core.Batch(n=0), ValueError, "at least one car"),
    (lambda: core.Model(dt=0), ValueError, "dt"),
    (lambda: core.Batch(n=2).step(np.zeros((3, 2))), ValueError, "n rows"),
    (lambda: core.Batch(n=2).step(np.zeros((2, 2)), reverse=[True]), ValueError, "n flags"),
    (lambda: core.Batch(n=2).reset(2), IndexError, "no such car"),
    (lambda: core.Model().step(math.nan, 0.0), ValueError, "finite"),
    (lambda: core.Model().reset(pose=(0, math.inf, 0)), ValueError, "finite"),
    (lambda: core.random_road(1, min_length=500, max_length=100), ValueError, "lengths"),
])
def test_bad_arguments_raise_clear_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_a_refused_vehicle_definition_raises_with_the_models_words(tmp_path):
    definition = tmp_path / "broken.def"
    definition.write_text("VEHICLE Broken\nM 1200\n")
    with pytest.raises(ValueError, match="broken.def"):
        core.Model(vehicle=definition)


def test_random_roads_follow_their_seed_and_ranges():
    a, b, c = core.random_road(7), core.random_road(7), core.random_road(8)
    np.testing.assert_array_equal(a.points, b.points)
    assert not np.array_equal(a.points, c.points)
    for seed in range(20):
        road = core.random_road(seed)
        assert 7 <= road.width <= 9 and 395 <= road.length <= 1000
        assert not road.closed
        left, right = road.points[1::2, :2], road.points[0::2, :2]
        np.testing.assert_allclose(np.hypot(*(left - right).T), road.width, rtol=1e-4)


def test_the_road_ahead_is_seen_from_the_car():
    straight = core.random_road(3, max_curvature=0.0)
    model = core.Model(world=straight)
    # 1.5 m left of the centre line, turned 0.1 rad to the right of the road.
    x, y, yaw = straight.pose_beside(1.5)
    model.reset(pose=(x, y, yaw - 0.1))
    ahead = model.ahead([0.0, 20.0])
    offsets, headings, left = ahead[:2], ahead[2:4], ahead[4]
    assert offsets[0] == pytest.approx(-1.5 * math.cos(0.1), abs=0.05)
    # Turned right, the car sees the road's line ahead to its left.
    assert offsets[1] == pytest.approx(-1.5 / math.cos(0.1) + 20 * math.tan(0.1), abs=0.3)
    assert headings == pytest.approx([0.1, 0.1], abs=1e-3)
    assert left == pytest.approx(straight.length - 2.0, abs=0.5)

    # Turned round, the car sees the road behind it, and the start is its end.
    model.reset(pose=(x, y, yaw + math.pi))
    ahead = model.ahead([0.0, 20.0])
    assert ahead[0] == pytest.approx(1.5, abs=0.05) and ahead[4] == pytest.approx(2.0, abs=0.5)
