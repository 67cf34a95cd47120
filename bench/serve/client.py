"""The load benchmark's helpers (bench/serve/load.sh), on 127.0.0.1 only.

client.py get PORT TARGET          one GET, its body on standard output
client.py body N                   a JSON body of N random points
client.py idle PORT N SECONDS PID  N idle connections held SECONDS, the
                                   server's resident memory shown with them
client.py flood PORT SECONDS N     N threads sending malformed requests (not
                                   HTTP, headers past the limit, bodies past
                                   it, half requests) for SECONDS
"""
import json
import random
import resource
import socket
import sys
import threading
import time

MALFORMED = [
    b"GARBAGE\r\n\r\n",
    b"GET /v1/models HTTP/1.1\r\nX: " + b"y" * 9000 + b"\r\n\r\n",
    b"POST /v1/points?model=es HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n",
    b"GET /v1/point?model=es&lat=NaN&lon=1 HTTP/1.1\r\nHost: b\r\n\r\n",
    b"POST /v1/points?model=es HTTP/1.1\r\nContent-Length: 20\r\n\r\n{\"lat\":[1e999],",
    b"GET /v1/models HTTP/1.1\r\nHost",
]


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


def flood(port, seconds, threads):
    end = time.monotonic() + seconds
    counts = [0] * threads

    def send(k):
        while time.monotonic() < end:
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                    s.sendall(MALFORMED[counts[k] % len(MALFORMED)])
                    s.shutdown(socket.SHUT_WR)
                    while s.recv(65536):
                        pass
            except OSError:
                pass
            counts[k] += 1

    workers = [threading.Thread(target=send, args=(k,)) for k in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    print(f"  {sum(counts)} malformed requests in {seconds} s")


if __name__ == "__main__":
    command, *args = sys.argv[1:]
    if command == "get":
        get(int(args[0]), args[1])
    elif command == "body":
        body(int(args[0]))
    elif command == "flood":
        flood(int(args[0]), float(args[1]), int(args[2]))
    else:
        idle(int(args[0]), int(args[1]), float(args[2]), int(args[3]))
