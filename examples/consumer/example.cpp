/*
 * Loads a grid once, then evaluates the surface at a single point and at three points in one batch
 * call, printing the answers to standard output.
 */
#include <zolvek/zolvek.h>

#include <cstdio>

int main() {
  const zolvek::Surface surface = zolvek::Surface::load("ZOLVEK.dat");  // throws zolvek::GridError
  if (std::optional<float> value = surface.value(40.5, -5.25)) std::printf("%.3f\n", *value);

  const double lat[] = {40.5, 42.0, 35.0}, lon[] = {-5.25, 0.0, 0.0};
  float values[3];                                              // NaN outside the window
  const std::size_t inside = surface.values(lat, lon, values);  // 2: (35, 0) is outside
  std::printf("%zu inside: %.3f %.3f %.3f\n", inside, values[0], values[1], values[2]);
}
