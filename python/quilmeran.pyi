"""Geoid models and their comparisons, by the quilmeran suite's own library."""
from os import PathLike
from typing import Any, TypedDict, Union, overload

import numpy as np
from numpy.typing import ArrayLike, NDArray

__version__: str

_Path = Union[str, bytes, PathLike[str], PathLike[bytes]]



class Statistics(TypedDict):
    npnts: int
    min: float
    max: float
    av: float
    sig: float
    rms: float


class RobustStatistics(Statistics):
    median: float
    mad: float
    p02: float
    p05: float
    p95: float
    p98: float


class Residuals(TypedDict):
    min: float
    max: float
    av: float
    sig: float
    rms: float


class Error(Exception):
    """A failure of the library, as the commands report it."""
    code: int
    message: str
    statistics: Statistics | None


class Grid:
    """A geoid model loaded into memory, as `quilmeran-grid sample` loads it."""
    def __init__(self, path: _Path, band: int = 1, assume_geographic: bool = False) -> None: ...
    @property
    def lat1(self) -> float: ...
    @property
    def lat2(self) -> float: ...
    @property
    def lon1(self) -> float: ...
    @property
    def lon2(self) -> float: ...
    @property
    def dlat(self) -> float: ...
    @property
    def dlon(self) -> float: ...
    @property
    def rows(self) -> int: ...
    @property
    def cols(self) -> int: ...
    @property
    def path(self) -> str: ...
    @property
    def periodic(self) -> bool: ...
    @property
    def values(self) -> NDArray[np.float64]: ...
    @overload
    def sample(self, lon: float, lat: float, method: str = ..., missing_nodes: str = ...,
               threads: int | None = ...) -> float: ...
    @overload
    def sample(self, lon: ArrayLike, lat: ArrayLike, method: str = ..., missing_nodes: str = ...,
               threads: int | None = ...) -> NDArray[np.float64]: ...


def read_result(path: _Path) -> dict[str, NDArray[Any]]: ...


def statistics(difference: ArrayLike, has_value: ArrayLike | None = None) -> RobustStatistics: ...


def fit(lat: ArrayLike, lon: ArrayLike, difference: ArrayLike, model: int = 4) -> dict[str, Any]: ...


def run(grid: _Path, points: _Path, result: _Path, *, strict: bool = False,
        wrap_longitudes: bool = False, interpolation: str = "bilinear") -> Statistics: ...
