-- wrk: leaderboard pages of random players of the seeded board.
local requests = {}
local n = 0

function init(args)
  local players = tonumber(args[1]) or 100000
  math.randomseed(os.time() + math.floor(os.clock() * 1000000))
  for i = 1, 2000 do
    local d = math.random(0, players - 1)
    requests[i] = wrk.format("GET", string.format("/get/velmo/webviewleaderboard/alltime/%d/bench-%d",
                                                  math.random(0, 100000000), d))
  end
end

function request()
  n = n % #requests + 1
  return requests[n]
end
