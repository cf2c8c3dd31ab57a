"""The learning environments on the in-process model: contract, roads, autoreset, pictures, logs."""

import math

import numpy as np
import pytest

core = pytest.importorskip("zavo.core", reason="zavo.core is not built")

from zavo import env as zenv  # noqa: E402
from zavo.env import EVALUATION_SEEDS, TRAINING_SEEDS, DrivingEnv, VecDrivingEnv  # noqa: E402
from zavo.runlog import read_log  # noqa: E402


def _run(env, actions):
    """Steps env with each action; the list of step results."""
    return [env.step(a) for a in actions]


def test_driving_env_follows_the_reset_step_contract():
    env = DrivingEnv(max_steps=40)
    obs, info = env.reset(seed=1)
    assert obs.shape == env.observation_space.shape == (6 + 2 * len(zenv.PREVIEW),)
    assert obs.dtype == np.float32 and env.observation_space.contains(obs)
    assert np.all(np.isfinite(env.observation_space.low))
    assert np.all(np.isfinite(env.observation_space.high))
    # Started at rest on the road's centre line, 1.75 m left of the right-hand lane, along it.
    assert obs[0] == pytest.approx(1.75, abs=0.1) and obs[2] == pytest.approx(-10.0, abs=0.01)
    assert abs(obs[1]) < 0.05
    results = _run(env, [[0.0, 5.0]] * 40)  # the accelerator is clipped to 1
    for obs, reward, terminated, truncated, _ in results:
        assert env.observation_space.contains(obs) and -1.0 <= reward <= 1.0
    assert [r[3] for r in results] == [False] * 39 + [True]
    assert not any(r[2] for r in results)
    last = results[-1][0]
    assert last[5] == 1.0 and last[3] > 3.0, "the clipped action is held and the car moves"
    # A second reset puts the car back as it was.
    again, _ = env.reset()
    np.testing.assert_array_equal(again, env.reset()[0])
    assert again[3] == 0.0
    with pytest.raises(ValueError, match="two finite numbers"):
        env.step([math.nan, 0.0])
    with pytest.raises(ValueError, match="two finite numbers"):
        env.step([0.0])
    env.close()


def test_the_simulator_backend_computes_what_the_core_computes():
    """The Python observation and reward of the simulator backend match the C++ ones."""
    weights = {"lane_weight": 0.7, "speed_weight": 0.4, "heading_weight": 0.3,
               "steer_rate_weight": 0.2}
    fast = DrivingEnv(track="demo", **weights)
    slow = DrivingEnv(track="demo", backend="simulator", **weights)  # no process until reset
    fast.reset()
    backend = slow._backend
    steer_before = 0.0
    for k, (steer, accel) in enumerate([(0.0, 1.0)] * 40 + [(0.6, 0.2), (-0.3, -0.5)] * 10):
        obs, reward, _, _, _ = fast.step([steer, accel])
        backend.steer, backend.accel = steer, accel
        expected, expected_reward, off_road = backend.evaluate(fast.state(), steer - steer_before)
        steer_before = steer
        np.testing.assert_allclose(obs, expected, atol=2e-4, err_msg=f"step {k}")
        assert reward == pytest.approx(expected_reward, abs=1e-4)
        assert not off_road
    slow.close()


def test_random_roads_follow_the_seed_and_the_evaluation_set_stays_apart():
    env = DrivingEnv(track="random")
    seeds = [env.reset(seed=5)[1]["road_seed"]] + [env.reset()[1]["road_seed"] for _ in range(3)]
    assert [env.reset(seed=5)[1]["road_seed"]] + [env.reset()[1]["road_seed"]
                                                 for _ in range(3)] == seeds
    assert len(set(seeds)) == 4 and all(0 <= s < TRAINING_SEEDS for s in seeds)
    assert not set(seeds) & set(EVALUATION_SEEDS)
    # A chosen road, and the car at its start.
    obs, info = env.reset(options={"road": 42})
    assert info["road_seed"] == 42 and env.road.seed == 42
    np.testing.assert_allclose(env.state()["x"], core.random_road(42).start[0], atol=0.01)

    evaluation = DrivingEnv(track="evaluation")
    assert [evaluation.reset()[1]["road_seed"] for _ in range(len(EVALUATION_SEEDS) + 1)] == \
        list(EVALUATION_SEEDS) + [EVALUATION_SEEDS[0]]


def test_episodes_end_off_the_road_and_at_the_roads_end():
    env = DrivingEnv(track="random", max_steps=3000)
    env.reset(seed=2)
    for obs, reward, terminated, truncated, info in _run(env, [[1.0, 1.0]] * 400):
        if terminated or truncated:
            break
    assert terminated and info["off_road"] and not truncated

    # A short straight road, kept to by holding the wheel straight.
    short = core.random_road(9, min_length=120, max_length=120, max_curvature=0.0)
    env = DrivingEnv(track=short, max_steps=3000)
    env.reset()
    steps = 0
    for obs, reward, terminated, truncated, info in _run(env, [[0.0, 0.6]] * 3000):
        steps += 1
        if terminated or truncated:
            break
    assert truncated and info["road_end"] and not terminated
    assert steps < 3000


def test_the_preview_sees_a_bend_before_the_car_reaches_it():
    # Long enough straight, then bends: the first preview of any road is that of its start.
    for seed in range(30):
        r = core.random_road(seed)
        env = DrivingEnv(track=r, preview=(0.0, 40.0))
        obs, _ = env.reset()
        k = 6
        near, far = obs[k], obs[k + 1]
        heading_far = obs[k + 3]
        assert near == pytest.approx(0.0, abs=0.2), "the car starts on the centre line"
        if abs(heading_far) > 0.2:  # a bend within 40 m: the line ahead turns the same way
            assert np.sign(far) == np.sign(heading_far)
            return
    pytest.fail("no road of 30 bends within 40 m of its start")


def test_a_vector_env_steps_each_car_as_a_single_env_steps_it():
    vec = VecDrivingEnv(3, track="evaluation", max_steps=60)
    obs, infos = vec.reset(seed=0)
    assert list(infos["road_seed"]) == list(EVALUATION_SEEDS[:3])
    assert obs.shape == (3, vec.single_observation_space.shape[0])
    # Different weaving for each car, gentle enough to stay on the road.
    t = np.arange(50)[:, None]
    steer = 0.15 * np.sin(0.2 * t + np.array([0.0, 1.0, 2.0]))
    actions = np.stack([steer, np.full_like(steer, 0.6)], axis=-1).astype(np.float32)
    rows = []
    for a in actions:
        obs, _, terminated, truncated, _ = vec.step(a)
        assert not (terminated | truncated).any()
        rows.append(obs)
    for i in range(3):
        single = DrivingEnv(track="evaluation", max_steps=60)
        single.reset(options={"road": EVALUATION_SEEDS[i]})
        for t in range(50):
            np.testing.assert_array_equal(single.step(actions[t, i])[0], rows[t][i])


@pytest.mark.parametrize("mode", ["next_step", "same_step", "disabled"])
def test_the_vector_env_resets_ended_episodes_as_its_autoreset_mode_says(mode):
    vec = VecDrivingEnv(2, track="evaluation", max_steps=3, autoreset_mode=mode)
    first, _ = vec.reset(seed=0)
    go = np.array([[0.0, 1.0], [0.2, 1.0]], dtype=np.float32)
    for _ in range(2):
        obs, rewards, terminated, truncated, infos = vec.step(go)
        assert not truncated.any()
    obs, rewards, terminated, truncated, infos = vec.step(go)
    assert truncated.all() and not terminated.any()
    # The next episodes drive the next evaluation roads, from rest.
    fresh = [DrivingEnv(track="evaluation").reset(options={"road": s})[0]
             for s in EVALUATION_SEEDS[2:4]]
    if mode == "same_step":
        np.testing.assert_array_equal(obs, fresh)
        assert infos["_final_obs"].all() and infos["final_obs"][0][3] > 0.5
        obs, rewards, terminated, truncated, _ = vec.step(go)
        assert (rewards > -1).all() and obs[0][3] > 0, "the new episode goes on at once"
    elif mode == "next_step":
        assert obs[0][3] > 0.5, "the last observation of the episode"
        obs, rewards, terminated, truncated, _ = vec.step(go)
        np.testing.assert_array_equal(obs, fresh)
        assert (rewards == 0).all() and not (terminated | truncated).any()
    else:
        held, rewards, terminated, truncated, _ = vec.step(go)
        np.testing.assert_array_equal(held, obs)
        assert (rewards == 0).all()
        obs, _ = vec.reset(options={"reset_mask": np.array([False, True])})
        assert obs[1][3] == 0.0 and obs[0][3] > 0.5
        obs, rewards, *_ = vec.step(go)
        assert rewards[0] == 0 and obs[1][3] > 0


def test_render_draws_the_road_and_the_car_from_above():
    env = DrivingEnv(track="demo", render_mode="rgb_array")
    env.reset()
    picture = env.render()
    assert picture.shape == (256, 256, 3) and picture.dtype == np.uint8
    centre = picture[118:138, 118:138].reshape(-1, 3)
    assert (centre == (200, 30, 30)).all(axis=1).any(), "the car in the middle"
    assert (picture.reshape(-1, 3) == (110, 110, 110)).all(axis=1).mean() > 0.05, "the road"
    assert DrivingEnv().render() is None
    vec = VecDrivingEnv(2, render_mode="rgb_array")
    vec.reset(seed=1)
    assert len(vec.render()) == 2


def test_each_episode_writes_its_own_numbered_log(tmp_path):
    env = DrivingEnv(log=tmp_path / "run.csv")
    _, info = env.reset()
    assert info["log"].endswith("run-001.csv")
    _run(env, [[0.0, 0.5]] * 10)
    env.reset()
    _run(env, [[0.0, 0.5]] * 5)
    env.close()
    first, second = read_log(tmp_path / "run-001.csv"), read_log(tmp_path / "run-002.csv")
    # A row per substep: subplug (10) per step, each episode's clock from 0.
    assert len(first) == 100 and len(second) == 50
    assert second.time[0] == pytest.approx(0.004)
    assert zenv.numbered("out/lap", 3).as_posix() == "out/lap-003.csv"


@pytest.mark.parametrize("make, error, message", [
    (lambda: DrivingEnv(backend="window"), ValueError, "backend"),
    (lambda: DrivingEnv(track="nowhere.wrl"), ValueError, "track"),
    (lambda: DrivingEnv(render_mode="human"), ValueError, "render_mode"),
    (lambda: DrivingEnv(lane_wieght=1.0), TypeError, "lane_wieght"),
    (lambda: DrivingEnv(target_speed=0), ValueError, "target_speed"),
    (lambda: DrivingEnv(track="random", backend="simulator"), ValueError, "backend='core'"),
    (lambda: DrivingEnv().step([0.0, 0.0]), RuntimeError, "reset"),
    (lambda: VecDrivingEnv(0), ValueError, "num_envs"),
    (lambda: VecDrivingEnv(2, autoreset_mode="sometimes"), ValueError, "autoreset_mode"),
    (lambda: VecDrivingEnv(2).step(np.zeros((3, 2))), ValueError, "2 rows"),
    (lambda: VecDrivingEnv(2).step(np.full((2, 2), np.inf)), ValueError, "finite"),
    (lambda: core.LaneKeeping(preview=[-1.0]), ValueError, "preview"),
])
def test_bad_arguments_are_refused_with_clear_words(make, error, message):
    with pytest.raises(error, match=message):
        make()


def test_registration_is_quiet_without_gymnasium():
    try:
        import gymnasium
    except ImportError:
        zenv.register_envs()  # nothing to register with
        return
    env = gymnasium.make("zavo/LaneKeeping-v0")
    from gymnasium.utils.env_checker import check_env
    check_env(env.unwrapped)
    vec = gymnasium.make_vec("zavo/LaneKeeping-v0", num_envs=2, vectorization_mode="vector_entry_point")
    vec.reset(seed=0)
    vec.close()


def test_the_simulator_backend_resets_at_once_when_nothing_was_stepped(simulator_program):
    env = DrivingEnv(backend="simulator", max_steps=5)
    try:
        first, info = env.reset()
        pid = env.sim.pid
        again, _ = env.reset()  # as environment checkers do: the same fresh session
        assert env.sim.pid == pid
        np.testing.assert_array_equal(first, again)
        env.step([0.0, 0.5])
        env.reset()
        assert env.sim.pid != pid and env.sim.steps == 0
    finally:
        env.close()
