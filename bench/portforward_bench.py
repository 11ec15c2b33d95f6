#!/usr/bin/env python3
"""Port-forward relay figures: the fake API server as its own process,
tessaryn-invoke holding the forwards, and the same transfers made directly
over loopback TCP as the baseline.

usage: bench/portforward_bench.py [BUILD_DIR]   (default: build)
"""
import base64, json, os, socket, ssl, statistics, subprocess, sys, tempfile, threading, time
import urllib.request

import yaml

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
BIG = 256 << 20
CHUNK = 1 << 20


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def serve(handler):
    """A loopback server running handler(conn) per connection on a thread."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(256)

    def loop():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=lambda c=conn: (handler(c), c.close()), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return listener.getsockname()[1]


def read_line(conn):
    data = b""
    while not data.endswith(b"\n"):
        b = conn.recv(1)
        if not b:
            break
        data += b
    return data


def source(conn):  # "N\n": sends N bytes
    n = int(read_line(conn))
    block = os.urandom(CHUNK)
    while n > 0:
        conn.sendall(block[: min(n, CHUNK)])
        n -= min(n, CHUNK)


def sink(conn):  # "N\n", then N bytes: answers "ok"
    n = int(read_line(conn))
    buf = bytearray(CHUNK)
    while n > 0:
        got = conn.recv_into(buf)
        if not got:
            return
        n -= got
    conn.sendall(b"ok")


def echo(conn):
    while True:
        b = conn.recv(1)
        if not b:
            return
        conn.sendall(b)


def connect(port):
    c = socket.create_connection(("127.0.0.1", port))
    c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return c


def download(port, n=BIG):
    c = connect(port)
    c.sendall(b"%d\n" % n)
    buf = bytearray(CHUNK)
    got, start = 0, time.perf_counter()
    while got < n:
        k = c.recv_into(buf)
        if not k:
            break
        got += k
    took = time.perf_counter() - start
    c.close()
    return got, took


def upload(port, n=BIG):
    c = connect(port)
    c.sendall(b"%d\n" % n)
    block = os.urandom(CHUNK)
    start = time.perf_counter()
    for _ in range(n // CHUNK):
        c.sendall(block)
    ok = c.recv(2)
    took = time.perf_counter() - start
    c.close()
    return ok == b"ok", took


def ping_pong(port, rounds=2000):
    c = connect(port)
    times = []
    for _ in range(rounds):
        t = time.perf_counter()
        c.sendall(b"x")
        c.recv(1)
        times.append(time.perf_counter() - t)
    c.close()
    times.sort()
    return times[len(times) // 2] * 1e6, times[int(len(times) * 0.99)] * 1e6


def setup_latency(port, rounds=50):
    times = []
    for _ in range(rounds):
        t = time.perf_counter()
        c = connect(port)
        c.sendall(b"x")
        c.recv(1)
        times.append(time.perf_counter() - t)
        c.close()
    return statistics.median(times) * 1e3


def concurrent(port, count=100, n=CHUNK):
    results = [None] * count

    def one(i):
        c = connect(port)
        c.sendall(b"%d\n" % n)
        data = bytearray()
        while len(data) < n:
            k = c.recv(n - len(data))
            if not k:
                break
            data += k
        c.close()
        results[i] = len(data) == n

    start = time.perf_counter()
    threads = [threading.Thread(target=one, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return all(results), time.perf_counter() - start


def rss_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    tmp = tempfile.mkdtemp(prefix="pf-bench-")
    kubeconfig = os.path.join(tmp, "config")
    fake = subprocess.Popen([f"{BUILD}/bin/fake-apiserver", "--kubeconfig-out", kubeconfig], stdout=subprocess.PIPE)
    url = fake.stdout.readline().decode().split()[1]
    doc = yaml.safe_load(open(kubeconfig))
    token = next(u["user"]["token"] for u in doc["users"] if u["name"] == "fake-token")
    ca = base64.b64decode(doc["clusters"][0]["cluster"]["certificate-authority-data"]).decode()
    tls = ssl.create_default_context(cadata=ca)

    ports = {"source": serve(source), "sink": serve(sink), "echo": serve(echo)}
    pod = {"apiVersion": "v1", "kind": "Pod", "metadata": {"name": "bench", "namespace": "default"},
           "spec": {"containers": [{"name": "main"}]}}
    req = urllib.request.Request(f"{url}/_fake/objects", data=json.dumps(pod).encode(), method="POST",
                                 headers={"Authorization": f"Bearer {token}", "Content-Type": "application/json"})
    urllib.request.urlopen(req, context=tls).read()

    local = {name: free_port() for name in ports}
    script = "list_contexts {}\n"
    for name, target in ports.items():
        script += "start_portforward " + json.dumps({
            "id": name, "context": "fake-token", "kind": "Pod", "namespace": "default", "resourceName": "bench",
            "labelSelector": "", "targetPort": str(target), "localPort": local[name]}) + "\n"
    script += "sleep 3600\n"
    env = dict(os.environ, KUBECONFIG=kubeconfig, HOME=tmp, XDG_CONFIG_HOME=tmp, XDG_DATA_HOME=tmp)
    invoke = subprocess.Popen([f"{BUILD}/bin/tessaryn-invoke", "--timeout", "3600"], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    invoke.stdin.write(script.encode())
    invoke.stdin.close()
    deadline = time.time() + 30
    for port in local.values():
        while True:
            try:
                socket.create_connection(("127.0.0.1", port)).close()
                break
            except OSError:
                if time.time() > deadline:
                    sys.exit("the forwards did not start")
                time.sleep(0.05)
    def spent(before):
        return (f"CPU: ours {cpu_seconds(invoke.pid) - before[0]:.2f} s, "
                f"the fake {cpu_seconds(fake.pid) - before[1]:.2f} s")

    try:
        fake_cpu = cpu_seconds(fake.pid)
        mb = BIG / 1e6
        got, direct_down = download(ports["source"])
        cpu = cpu_seconds(invoke.pid), cpu_seconds(fake.pid)
        got_pf, ours_down = download(local["source"])
        print(f"download 256 MiB: direct {mb / direct_down:.0f} MB/s, ours {mb / ours_down:.0f} MB/s "
              f"({direct_down / ours_down:.0%} of direct){'' if got_pf == BIG else ' SHORT'}; {spent(cpu)}")
        _, direct_up = upload(ports["sink"])
        cpu = cpu_seconds(invoke.pid), cpu_seconds(fake.pid)
        ok, ours_up = upload(local["sink"])
        print(f"upload 256 MiB: direct {mb / direct_up:.0f} MB/s, ours {mb / ours_up:.0f} MB/s "
              f"({direct_up / ours_up:.0%} of direct){'' if ok else ' FAILED'}; {spent(cpu)}")
        print("kubectl: not measured (the fake answers WebSocket port-forward only; kubectl needs SPDY)")
        d50, d99 = ping_pong(ports["echo"])
        o50, o99 = ping_pong(local["echo"])
        print(f"1-byte ping-pong: direct p50 {d50:.0f} us p99 {d99:.0f} us, ours p50 {o50:.0f} us p99 {o99:.0f} us")
        before = rss_kib(invoke.pid)
        exact, took = concurrent(local["source"])
        after = rss_kib(invoke.pid)
        print(f"100 concurrent x 1 MiB: {'byte-exact' if exact else 'NOT EXACT'}, {took * 1e3:.0f} ms, "
              f"RSS {before // 1024} MiB before, {after // 1024} MiB after")
        print(f"set-up latency (connect to first echoed byte): direct {setup_latency(ports['echo']):.2f} ms, "
              f"ours {setup_latency(local['echo']):.2f} ms")
        print(f"fake API server CPU: {cpu_seconds(fake.pid) - fake_cpu:.1f} s")
    finally:
        invoke.kill()
        fake.terminate()
        fake.wait()


if __name__ == "__main__":
    main()
