"""Parameter sweeps and Monte-Carlo studies of headless runs, locally or on Slurm.

``python3 -m zavo sweep STUDY.toml --out DIR`` runs a study; see :mod:`zavo.study.cli`.
"""

from zavo.study.studyfile import Study, StudyError, load_study

__all__ = ["Study", "StudyError", "load_study"]
