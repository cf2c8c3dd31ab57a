"""``python3 -m zavo video``: a run log or a study run's folder as a video."""

import json
import os
import shutil
import subprocess

import pytest

import zavo
from zavo import video
from zavo.__main__ import main


@pytest.fixture
def fake_viewer(tmp_path, monkeypatch):
    program = tmp_path / "zavo-view"
    program.write_text("#!/bin/sh\nexit 0\n")
    program.chmod(0o755)
    monkeypatch.setenv("ZAVO_VIEW", str(program))
    monkeypatch.setenv("DISPLAY", ":7")
    return program


def test_the_run_and_its_world_are_found(tmp_path, fake_viewer, monkeypatch):
    run = tmp_path / "runs" / "00003"
    run.mkdir(parents=True)
    (run / "log.csv").write_text("Time\n")
    args = ["--headless", "--world", "/data/w.wrl", "--vehicle", "vehicle.def",
            "--vehicle-index", "2", "--log", "log.csv"]
    (run / "command.json").write_text(json.dumps({"program": "zavo", "args": args}))
    plain = tmp_path / "mine.csv"
    plain.write_text("Time\n")
    cases = [
        # what was asked, then the options the viewer gets
        ((run,), ["--replay", str(run / "log.csv"), "--video", str(run / "log.mp4"),
                  "--world", "/data/w.wrl", "--vehicle", "2"]),
        ((run / "log.csv", tmp_path / "v.webm", "other.wrl", 0, 12, "320x240"),
         ["--replay", str(run / "log.csv"), "--video", str(tmp_path / "v.webm"),
          "--world", "other.wrl", "--vehicle", "0", "--fps", "12", "--size", "320x240"]),
        ((plain,), ["--replay", str(plain), "--video", str(tmp_path / "mine.mp4")]),
    ]
    for asked, expected in cases:
        assert video.command(*asked) == [str(fake_viewer), *expected]

    # Without a display it runs under a virtual one, or says what is missing.
    monkeypatch.delenv("DISPLAY")
    monkeypatch.delenv("WAYLAND_DISPLAY", raising=False)
    if shutil.which("xvfb-run"):
        assert video.command(plain)[0].endswith("xvfb-run")
    monkeypatch.setenv("PATH", str(tmp_path))
    with pytest.raises(video.VideoError, match="no display"):
        video.command(plain)


def test_what_cannot_be_made_is_said(tmp_path, fake_viewer, capsys, monkeypatch):
    (tmp_path / "run").mkdir()
    cases = [
        (["video", str(tmp_path / "run")], "holds no log.csv: a study keeps its runs' logs"),
        (["video", str(tmp_path / "none.csv")], "none.csv: no such run log"),
    ]
    for argv, message in cases:
        assert main(argv) == 1
        assert message in capsys.readouterr().err
    monkeypatch.setenv("ZAVO_VIEW", str(tmp_path / "missing"))
    (tmp_path / "r.csv").write_text("Time\n")
    assert main(["video", str(tmp_path / "r.csv")]) == 1
    assert "ZAVO_VIEW names" in capsys.readouterr().err


def test_a_python_run_becomes_a_video(tmp_path, simulator_program):
    try:
        viewer = video.find_viewer()
    except video.VideoError:
        pytest.skip("zavo-view is not built")
    if not shutil.which("ffmpeg") or not shutil.which("ffprobe"):
        pytest.skip("no ffmpeg")
    if not os.environ.get("DISPLAY") and not shutil.which("xvfb-run"):
        pytest.skip("no display and no xvfb-run")
    result = zavo.run(1.0, throttle=0.6, log=tmp_path / "run.csv")
    out = tmp_path / "run.mp4"
    assert main(["video", str(result.log_path), "--fps", "10", "--size", "160x120"]) == 0, viewer
    frames = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                             "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", str(out)],
                            capture_output=True, text=True).stdout.strip()
    # 0.004 s .. 1.0 s of log at 10 frames a second.
    assert frames == "10"
