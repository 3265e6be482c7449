-- wrk: requests for random players of the seeded board.
--   wrk ... -s load.lua URL -- PLAYERS page   leaderboard pages
--   wrk ... -s load.lua URL -- PLAYERS post   score posts, with each player's key
local requests = {}
local n = 0

function init(args)
  local players = tonumber(args[1]) or 100000
  local kind = args[2] or "page"
  math.randomseed(os.time() + math.floor(os.clock() * 1000000))
  local headers = { ["Content-Type"] = "application/x-www-form-urlencoded" }
  for i = 1, 2000 do
    local d = math.random(0, players - 1)
    if kind == "post" then
      local body = string.format(
        "status=postScore&deviceID=bench-%d&score=%d" ..
          "&userData=%%7B%%22levelNumber%%22%%3A%%20%d%%7D&deviceKey=benchkey%024d",
        d, math.random(1000, 100000000), math.random(1, 60), d)
      requests[i] = wrk.format("POST", "/post/velmo/score/", headers, body)
    else
      requests[i] = wrk.format("GET", string.format("/get/velmo/webviewleaderboard/alltime/%d/bench-%d",
                                                    math.random(0, 100000000), d))
    end
  end
end

function request()
  n = n % #requests + 1
  return requests[n]
end
