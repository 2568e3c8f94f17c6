-- One load scenario for wrk, set by environment variables (bench/run sets them):
--   BENCH_METHOD   GET or POST
--   BENCH_PATH     request path
--   BENCH_ACCEPT   Accept header
--   BENCH_BODY     JSON body (POST); a "%s" in it is replaced by a badge name (see BENCH_BADGES)
--   BENCH_BADGES   number of badges OP0001..OPnnnn to rotate through; each wrk thread takes its own share
--                  in turn, so that two requests in flight at the same time carry different badges (a share
--                  far larger than the connections of a thread keeps the same badge seconds apart)
--   BENCH_EXPECT   text every 2xx answer must contain (empty: no check)
-- At the end it prints one line "RESULT key=value ..." that bench/run reads, and the first answer that failed
-- ("FIRST status body") when there was one.

local method = os.getenv("BENCH_METHOD") or "GET"
local path = os.getenv("BENCH_PATH") or "/"
local accept = os.getenv("BENCH_ACCEPT") or "*/*"
local body = os.getenv("BENCH_BODY") or ""
local badges = tonumber(os.getenv("BENCH_BADGES") or "0")
local expect = os.getenv("BENCH_EXPECT") or ""

local threads = {}

function setup(thread)
  thread:set("tid", #threads)
  table.insert(threads, thread)
  thread:set("nthreads", 0)  -- filled in by init, once every thread exists
end

local headers = { ["Accept"] = accept }
if method == "POST" then headers["Content-Type"] = "application/json" end

function init(args)
  non2xx = 0
  unexpected = 0
  counter = 0
  nthreads = tonumber(args[1] or "1")
  fixed = wrk.format(method, path, headers, method == "POST" and body or nil)
end

function request()
  if badges <= 0 then return fixed end
  -- Badges tid+1, tid+1+nthreads, ... belong to this thread; they are used round-robin.
  local share = math.floor(badges / nthreads)
  local index = tid + nthreads * (counter % share) + 1
  counter = counter + 1
  return wrk.format(method, path, headers, string.format(body, string.format("OP%04d", index)))
end

first = ""

function response(status, headers, answer)
  if status < 200 or status > 299 then
    non2xx = non2xx + 1
  elseif expect ~= "" and not string.find(answer, expect, 1, true) then
    unexpected = unexpected + 1
  else
    return
  end
  if first == "" then first = status .. " " .. string.gsub(string.sub(answer, 1, 300), "%s", " ") end
end

function done(summary, latency, requests)
  local bad, odd, example = 0, 0, ""
  for _, thread in ipairs(threads) do
    bad = bad + thread:get("non2xx")
    odd = odd + thread:get("unexpected")
    if example == "" then example = thread:get("first") end
  end
  local e = summary.errors
  io.write(string.format(
    "RESULT requests=%d duration_us=%d p50_us=%d p99_us=%d non2xx=%d unexpected=%d sockerr=%d\n",
    summary.requests, summary.duration, latency:percentile(50), latency:percentile(99), bad, odd,
    e.connect + e.read + e.write + e.timeout))
  if example ~= "" then io.write("FIRST " .. example .. "\n") end
end
