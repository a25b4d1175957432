-- Each connection waits between requests, so that the load is a steady
-- rate (connections * 1000 / (PACE_MS + latency) per second) rather than
-- as much as the server takes: latency at a given rate, not at saturation.
dofile("report.lua")
local pace = tonumber(os.getenv("PACE_MS") or "4")
function delay()
  return pace
end
