// zolvek-library-values GRID < POINTS: for each "latitude longitude" line, the
// C++ library's value with 9 significant digits (which give a float back
// exactly), or nan outside the window.
#include <zolvek/zolvek.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  try {
    const zolvek::Surface surface = zolvek::Surface::load(argv[1]);
    double lat, lon;
    while (std::scanf("%lf %lf", &lat, &lon) == 2) {
      if (auto value = surface.value(lat, lon)) {
        std::printf("%.9g\n", static_cast<double>(*value));
      } else {
        std::printf("nan\n");
      }
    }
  } catch (const zolvek::GridError& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
}
