// zolvek-consumer GRID < QUERIES: for each "latitude longitude" line, the answer record of zolvek.
#include <zolvek/zolvek.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  try {
    const zolvek::Surface surface = zolvek::Surface::load(argv[1]);
    double lat, lon;
    while (std::scanf("%lf %lf", &lat, &lon) == 2) {
      if (auto value = surface.value(lat, lon)) {
        std::printf("%11.8f   %12.8f   %6.3f\n", lat, lon, *value);
      } else {
        std::printf("%11.8f   %12.8f   ******\n", lat, lon);
      }
    }
  } catch (const zolvek::GridError& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
}
