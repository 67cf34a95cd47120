-- wrk: POST /v1/points with the JSON body of the file BODY names.
local file = assert(io.open(os.getenv("BODY"), "rb"))
wrk.method = "POST"
wrk.path = "/v1/points?model=es"
wrk.body = file:read("*a")
wrk.headers["Content-Type"] = "application/json"
file:close()
