-- wrk: requests that are not HTTP, each answered 400 and its connection closed.
request = function()
  return "GARBAGE\r\nX: " .. string.rep("y", 200) .. "\r\n\r\n"
end
