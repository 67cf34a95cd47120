-- wrk: GET /v1/point at random points of the window (and a few outside).
math.randomseed(28)
request = function()
  local lat = 39.9 + math.random() * 4.2
  local lon = -10.1 + math.random() * 14.2
  return wrk.format("GET", string.format("/v1/point?model=es&lat=%.6f&lon=%.6f", lat, lon))
end
