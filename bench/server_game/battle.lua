-- Every request is a new player's search, so half of them pair with a waiter.
dofile("report.lua")

local threads = {}
function setup(thread)
  table.insert(threads, thread)
  thread:set("tid", #threads)
end

local n = 0
function request()
  n = n + 1
  local id = tostring(tid) .. "-" .. tostring(n)
  return wrk.format("GET", "/api/battle.php?device_id=bench" .. id .. "&uid=P" .. id .. "&plat=android&type=8")
end

-- PACE_MS set: each connection waits that long between searches.
local pace = tonumber(os.getenv("PACE_MS") or "")
if pace then
  function delay()
    return pace
  end
end
