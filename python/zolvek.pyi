"""Values of the zolvek spline surface at points of its grid window."""

import os
from typing import overload

import numpy as np
import numpy.typing as npt

__version__: str

class GridError(Exception):
    """A grid file that cannot be loaded."""

    number: int
    """The failure's number in the zolvek program's reports (29 file not found, ...)."""
    message: str
    """The failure's message, e.g. "file not found"."""
    file: str
    """The file's absolute path, decoded as os.fsdecode does."""

class GridFileNotFoundError(GridError, FileNotFoundError):
    """A grid file that does not exist (failure 29)."""

class GridPermissionError(GridError, PermissionError):
    """A grid file that may not be read, or a folder (failure 9)."""

class Window:
    """The grid window's bounds in degrees, all included."""

    @property
    def lat_min(self) -> float: ...
    @property
    def lat_max(self) -> float: ...
    @property
    def lon_min(self) -> float: ...
    @property
    def lon_max(self) -> float: ...
    def contains(self, lat: float, lon: float) -> bool:
        """Whether (lat, lon) lies inside, the bounds included; a NaN coordinate lies outside."""
    def __getstate__(self) -> tuple[float, float, float, float]:
        """The bounds lat_min, lat_max, lon_min, lon_max: what a window pickles to."""
    def __setstate__(self, state: tuple[float, float, float, float]) -> None: ...

class Surface:
    """The spline surface of a loaded grid; call it on points."""

    @staticmethod
    def from_file(path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> Surface:
        """Read the grid file at path and build its surface; raises GridError."""
    @staticmethod
    def open(
        path: str | bytes | os.PathLike[str] | os.PathLike[bytes],
        *,
        orders: tuple[int, int] = (3, 3),
        band: int = 0,
        geometry: tuple[int, int, float, float, float] | tuple[int, int, float, float, float, float] | None = None,
    ) -> Surface:
        """Load any grid file the program's -g takes, fitted with the orders; raises GridError."""
    @overload
    @staticmethod
    def from_values(values: npt.ArrayLike) -> Surface:
        """The surface of the grid's (160, 560) values, rows from south to north."""
    @overload
    @staticmethod
    def from_values(
        values: npt.ArrayLike,
        geometry: tuple[int, int, float, float, float] | tuple[int, int, float, float, float, float] | None,
        *,
        orders: tuple[int, int] = (3, 3),
    ) -> Surface:
        """The surface of orders (kx, ky) through (rows, columns) values on the geometry."""
    def __getstate__(
        self,
    ) -> npt.NDArray[np.float64] | tuple[npt.NDArray[np.float64], tuple[int, int, float, float, float, float], tuple[int, int]]:
        """The grid's values (with the geometry and orders of any other than the program's)."""
    def __setstate__(self, state: object) -> None: ...
    @overload
    def __call__(self, lat: float, lon: float, *, threads: int | None = None) -> np.float32:
        """The value at (lat, lon), NaN outside the window."""
    @overload
    def __call__(
        self, lat: npt.ArrayLike, lon: npt.ArrayLike, *, threads: int | None = None
    ) -> npt.NDArray[np.float32]:
        """The values at the broadcast points (lat, lon), NaN outside the window."""
    @overload
    def gradient(
        self, lat: float, lon: float, *, threads: int | None = None
    ) -> tuple[np.float64, np.float64]:
        """(dlat, dlon) at (lat, lon): units per degree of latitude and of longitude, NaN outside the window."""
    @overload
    def gradient(
        self, lat: npt.ArrayLike, lon: npt.ArrayLike, *, threads: int | None = None
    ) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
        """(dlat, dlon) at the broadcast points, NaN outside the window."""
    @overload
    def deflection(
        self, lat: float, lon: float, *, threads: int | None = None
    ) -> tuple[np.float64, np.float64]:
        """(xi, eta) at (lat, lon): the deflection of the vertical in arcseconds on GRS80, NaN outside the window."""
    @overload
    def deflection(
        self, lat: npt.ArrayLike, lon: npt.ArrayLike, *, threads: int | None = None
    ) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
        """(xi, eta) at the broadcast points, NaN outside the window."""
    def sample(
        self,
        rows: int | None = None,
        columns: int | None = None,
        *,
        lat_step: float | None = None,
        lon_step: float | None = None,
    ) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.float32]]:
        """Latitudes, longitudes and the values on a lattice over the window."""
    @property
    def window(self) -> Window:
        """The grid window: the bounds of the points that have a value."""
    @property
    def geometry(self) -> tuple[int, int, float, float, float, float]:
        """(columns, rows, lat0, lon0, dlat, dlon)."""
    @property
    def orders(self) -> tuple[int, int]:
        """(kx, ky)."""
