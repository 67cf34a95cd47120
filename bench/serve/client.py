"""The load benchmark's helpers (bench/serve/load.sh), on 127.0.0.1 only.

client.py get PORT TARGET          one GET, its body on standard output
client.py body N                   a JSON body of N random points
client.py idle PORT N SECONDS PID  N idle connections held SECONDS, the
                                   server's resident memory shown with them
"""
import json
import random
import resource
import socket
import sys
import time


def get(port, target):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(f"GET {target} HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n".encode())
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    print(data.split(b"\r\n\r\n", 1)[1].decode())


def body(n):
    rng = random.Random(28)
    lat = [round(40 + rng.random() * 3.97, 9) for _ in range(n)]
    lon = [round(-10 + rng.random() * 13.97, 9) for _ in range(n)]
    sys.stdout.write(json.dumps({"lat": lat, "lon": lon}, separators=(",", ":")))


def rss(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(line.split()[1] for line in status if line.startswith("VmRSS"))


def idle(port, n, seconds, pid):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, n + 100), hard))
    held = []
    for _ in range(n):
        held.append(socket.create_connection(("127.0.0.1", port)))
    time.sleep(seconds)
    print(f"  with {len(held)} idle connections: {rss(pid)} kB")
    for s in held:
        s.close()


if __name__ == "__main__":
    command, *args = sys.argv[1:]
    if command == "get":
        get(int(args[0]), args[1])
    elif command == "body":
        body(int(args[0]))
    else:
        idle(int(args[0]), int(args[1]), float(args[2]), int(args[3]))
