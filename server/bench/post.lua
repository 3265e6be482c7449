-- wrk: score posts of random players of the seeded board, with their keys.
local requests = {}
local n = 0

function init(args)
  local players = tonumber(args[1]) or 100000
  math.randomseed(os.time() + math.floor(os.clock() * 1000000))
  local headers = { ["Content-Type"] = "application/x-www-form-urlencoded" }
  for i = 1, 2000 do
    local d = math.random(0, players - 1)
    local body = string.format(
      "status=postScore&deviceID=bench-%d&score=%d&userData=%%7B%%22levelNumber%%22%%3A%%20%d%%7D&deviceKey=benchkey%024d",
      d, math.random(1000, 100000000), math.random(1, 60), d)
    requests[i] = wrk.format("POST", "/post/velmo/score/", headers, body)
  end
end

function request()
  n = n % #requests + 1
  return requests[n]
end
