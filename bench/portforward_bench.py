#!/usr/bin/env python3
"""Port-forward relay figures: the fake API server as its own process,
tessaryn-invoke holding the forwards, kubectl port-forward against the same
fake, and the same transfers made directly over loopback TCP as the pair of
each figure, measured right before it. Every transfer checks the bytes'
content, not only their number.

usage: bench/portforward_bench.py [BUILD_DIR] [--before OLD_BUILD_DIR] [--size MIB]
  BUILD_DIR       the build to measure (default: build)
  --before DIR    also measure the relay of another build (its fake and
                  tessaryn-invoke), in the same run
  --profile       record our relay and the fake with perf during one more
                  download of ours and print where their CPU went
"""
import argparse, base64, json, os, re, shutil, socket, ssl, statistics, subprocess, sys, tempfile, threading, time
import urllib.request

import yaml

CHUNK = 1 << 20
# The bytes every transfer carries: a random block, repeated. A receiver
# reads each block's worth into a buffer at the offsets the block has and
# compares the whole buffer with it (one memcmp per block).
BLOCK = os.urandom(CHUNK)


def block_of(key):
    """The block of the stream named key: BLOCK turned by a distance of its
    own, so that bytes of one connection that reach another do not match."""
    turn = (key * 65537) % CHUNK
    return BLOCK[turn:] + BLOCK[:turn]


def receive_checked(conn, n, block=BLOCK):
    """Reads n bytes of the stream: (how many came, whether they were right)."""
    buf = bytearray(CHUNK)
    view = memoryview(buf)
    got, at, right = 0, 0, True
    while got < n:
        k = conn.recv_into(view[at:], min(CHUNK - at, n - got))
        if not k:
            break
        got += k
        at += k
        if at == CHUNK:
            right = right and buf == block
            at = 0
    if at:
        right = right and buf[:at] == block[:at]
    return got, right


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


def source(conn):  # "N [KEY]\n": sends N bytes of the stream named KEY (0 unless given)
    line = read_line(conn)
    if not line.strip():
        return  # a probe of the port
    n, *key = map(int, line.split())
    block = memoryview(block_of(key[0]) if key else BLOCK)
    while n > 0:
        conn.sendall(block[:min(n, CHUNK)])
        n -= min(n, CHUNK)


def sink(conn):  # "N\n", then N bytes of the stream: answers "ok" when they were right
    line = read_line(conn)
    if not line.strip():
        return
    n = int(line)
    got, right = receive_checked(conn, n)
    if got == n:
        conn.sendall(b"ok" if right else b"no")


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


def download(port, n):
    c = connect(port)
    c.sendall(b"%d\n" % n)
    start = time.perf_counter()
    got, right = receive_checked(c, n)
    took = time.perf_counter() - start
    c.close()
    return got == n and right, took


def upload(port, n):
    c = connect(port)
    c.sendall(b"%d\n" % n)
    start = time.perf_counter()
    for _ in range(n // CHUNK):
        c.sendall(BLOCK)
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
    results = [False] * count

    def one(i):
        # Each connection its own bytes, checked on that connection.
        c = connect(port)
        c.sendall(b"%d %d\n" % (n, i + 1))
        got, right = receive_checked(c, n, block_of(i + 1))
        c.close()
        results[i] = got == n and right

    start = time.perf_counter()
    threads = [threading.Thread(target=one, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return all(results), time.perf_counter() - start


def settled_rss_kib(pid):
    """RSS once it stopped falling (connections still closing), within 10 s."""
    last, deadline = rss_kib(pid), time.time() + 10
    while time.time() < deadline:
        time.sleep(0.5)
        now = rss_kib(pid)
        if now >= last:
            return now
        last = now
    return last


def bursts_rss(pid, port, bursts=3, count=1000):
    """RSS of an idle forward before and after bursts of parallel 1 MiB downloads (MiB)."""
    idle = settled_rss_kib(pid)
    exact = True
    for _ in range(bursts):
        ok, _ = concurrent(port, count)
        exact = exact and ok
    return exact, idle // 1024, settled_rss_kib(pid) // 1024


def cpu_seconds(pid):
    try:
        fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def wait_for_ports(ports, what):
    deadline = time.time() + 60
    for port in ports:
        while True:
            try:
                socket.create_connection(("127.0.0.1", port)).close()
                break
            except OSError:
                if time.time() > deadline:
                    sys.exit(f"{what} did not start")
                time.sleep(0.05)


class Cluster:
    """One fake API server with the bench pod, whose ports lead to the loopback services."""

    def __init__(self, build, tmp, services):
        self.kubeconfig = os.path.join(tmp, "config")
        self.fake = subprocess.Popen([f"{build}/bin/fake-apiserver", "--kubeconfig-out", self.kubeconfig],
                                     stdout=subprocess.PIPE)
        url = self.fake.stdout.readline().decode().split()[1]
        doc = yaml.safe_load(open(self.kubeconfig))
        token = next(u["user"]["token"] for u in doc["users"] if u["name"] == "fake-token")
        ca = base64.b64decode(doc["clusters"][0]["cluster"]["certificate-authority-data"]).decode()
        pod = {"apiVersion": "v1", "kind": "Pod", "metadata": {"name": "bench", "namespace": "default"},
               "spec": {"containers": [{"name": "main"}]}, "status": {"phase": "Running"}}
        req = urllib.request.Request(f"{url}/_fake/objects", data=json.dumps(pod).encode(), method="POST",
                                     headers={"Authorization": f"Bearer {token}", "Content-Type": "application/json"})
        urllib.request.urlopen(req, context=ssl.create_default_context(cadata=ca)).read()
        self.services = services

    def stop(self):
        self.fake.terminate()
        self.fake.wait()


def start_ours(build, cluster, tmp):
    local = {}
    script = "list_contexts {}\n"
    for name, target in cluster.services.items():
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        local[name] = s.getsockname()[1]
        s.close()
        script += "start_portforward " + json.dumps({
            "id": name, "context": "fake-token", "kind": "Pod", "namespace": "default", "resourceName": "bench",
            "labelSelector": "", "targetPort": str(target), "localPort": local[name]}) + "\n"
    script += "sleep 3600\n"
    env = dict(os.environ, KUBECONFIG=cluster.kubeconfig, HOME=tmp, XDG_CONFIG_HOME=tmp, XDG_DATA_HOME=tmp)
    proc = subprocess.Popen([f"{build}/bin/tessaryn-invoke", "--timeout", "3600"], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    proc.stdin.write(script.encode())
    proc.stdin.close()
    wait_for_ports(local.values(), "the forwards")
    return proc, local


def start_kubectl(cluster, tmp):
    kubectl = shutil.which("kubectl")
    if not kubectl:
        return None, None
    names = list(cluster.services)
    args = [kubectl, "--context", "fake-token", "port-forward", "pod/bench", "--address", "127.0.0.1"]
    args += [f":{cluster.services[n]}" for n in names]
    env = dict(os.environ, KUBECONFIG=cluster.kubeconfig, HOME=tmp)
    for v in ("HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"):
        env.pop(v, None)
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    by_target = {}
    deadline = time.time() + 60
    while len(by_target) < len(names) and time.time() < deadline:
        line = proc.stdout.readline().decode()
        if not line:
            break
        m = re.search(r"127\.0\.0\.1:(\d+) -> (\d+)", line)
        if m:
            by_target[int(m.group(2))] = int(m.group(1))
    if len(by_target) < len(names):
        proc.kill()
        return None, None
    threading.Thread(target=lambda: [None for _ in proc.stdout], daemon=True).start()
    return proc, {n: by_target[cluster.services[n]] for n in names}


def profile(pid, work, tmp, nbytes):
    """perf's samples of pid while work runs: its share in the kernel, its
    system calls per MiB carried, and where the rest went, by symbol."""
    data = os.path.join(tmp, f"perf-{pid}.data")
    rec = subprocess.Popen(["perf", "record", "-q", "-F", "1999", "-g", "-p", str(pid), "-o", data,
                            "-e", "cpu-clock", "-e", "raw_syscalls:sys_enter"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    work()
    rec.send_signal(2)
    rec.wait(timeout=60)

    def sections(*options):
        """perf report's text for each event recorded, by event name."""
        text = subprocess.run(["perf", "report", "-i", data, "--no-children", "--stdio", "-g", "none", *options],
                              capture_output=True, text=True, timeout=120).stdout
        parts = re.split(r"^# Samples: .*? of event '([^']+)'", text, flags=re.M)
        return dict(zip(parts[1::2], parts[2::2]))

    def rows(text, indent):
        return [indent + l.strip() for l in text.splitlines() if l.strip() and not l.startswith("#")]

    lines = []
    by_dso = sections("--sort", "dso", "--percent-limit", "3")
    counted = re.search(r"Event count \(approx.\): (\d+)", by_dso.get("raw_syscalls:sys_enter", ""))
    if counted:
        lines.append(f"  {int(counted.group(1)) / (nbytes / (1 << 20)):.0f} system calls per MiB carried")
    lines += rows(by_dso.get("cpu-clock", ""), "  ")
    lines += rows(sections("--sort", "sym", "--percent-limit", "1.5").get("cpu-clock", ""), "    ")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--before")
    parser.add_argument("--size", type=int, default=256, help="MiB per transfer")
    parser.add_argument("--profile", action="store_true")
    args = parser.parse_args()
    big = args.size << 20
    mb = big / 1e6
    services = {"source": serve(source), "sink": serve(sink), "echo": serve(echo)}
    tmp = tempfile.mkdtemp(prefix="pf-bench-")
    rows = {}

    def measure(label, local, pids):
        def spent(before):
            return ", ".join(f"{name} {cpu_seconds(pid) - b:.2f} s" for (name, pid), b in zip(pids, before))

        def cpu():
            return [cpu_seconds(pid) for _, pid in pids]

        ok, direct = download(services["source"], big)
        before = cpu()
        ok, took = download(local["source"], big)
        rows.setdefault("download", []).append(
            f"  {label:8} {mb / took:6.0f} MB/s beside direct {mb / direct:6.0f} MB/s ({direct / took:4.0%})"
            f"{'' if ok else '  WRONG BYTES'}; CPU {spent(before)}")
        ok, direct = upload(services["sink"], big)
        before = cpu()
        ok, took = upload(local["sink"], big)
        rows.setdefault("upload", []).append(
            f"  {label:8} {mb / took:6.0f} MB/s beside direct {mb / direct:6.0f} MB/s ({direct / took:4.0%})"
            f"{'' if ok else '  WRONG BYTES'}; CPU {spent(before)}")
        d50, d99 = ping_pong(services["echo"])
        o50, o99 = ping_pong(local["echo"])
        rows.setdefault("1-byte round trip", []).append(
            f"  {label:8} p50 {o50:5.0f} us p99 {o99:6.0f} us beside direct p50 {d50:4.0f} us p99 {d99:5.0f} us")
        exact, took = concurrent(local["source"])
        rows.setdefault("100 parallel connections x 1 MiB", []).append(
            f"  {label:8} {'byte-exact' if exact else 'NOT EXACT'}, {took * 1e3:.0f} ms")
        rows.setdefault("set-up (connect to first echoed byte)", []).append(
            f"  {label:8} {setup_latency(local['echo']):6.2f} ms beside direct {setup_latency(services['echo']):.2f} ms")
        if label != "kubectl":
            exact, idle, after = bursts_rss(pids[0][1], local["source"])
            rows.setdefault("RSS of the idle forward before and after 3 bursts of 1000 parallel connections x 1 MiB",
                            []).append(f"  {label:8} {idle} MiB, then {after} MiB{'' if exact else '  NOT EXACT'}")

    cluster = Cluster(args.build, tmp, services)
    try:
        ours, local = start_ours(args.build, cluster, tmp)
        try:
            rss = rss_kib(ours.pid)
            measure("ours", local, [("ours", ours.pid), ("fake", cluster.fake.pid)])
            rows["ours: RSS"] = [f"  {rss // 1024} MiB after the start, {rss_kib(ours.pid) // 1024} MiB at the end"]
            if args.profile:
                for name, pid in [("ours", ours.pid), ("fake", cluster.fake.pid)]:
                    rows[f"profile of {name} during a download"] = profile(pid, lambda: download(local["source"], big), tmp, big)
        finally:
            ours.kill()
        kubectl, klocal = start_kubectl(cluster, tmp)
        if kubectl:
            try:
                measure("kubectl", klocal, [("kubectl", kubectl.pid), ("fake", cluster.fake.pid)])
            finally:
                kubectl.kill()
        else:
            rows.setdefault("kubectl", []).append("  kubectl port-forward did not start against the fake")
    finally:
        cluster.stop()
    if args.before:
        cluster = Cluster(args.before, tmp, services)
        try:
            old, local = start_ours(args.before, cluster, tmp)
            try:
                measure("before", local, [("before", old.pid), ("fake", cluster.fake.pid)])
            finally:
                old.kill()
        finally:
            cluster.stop()
    for title, lines in rows.items():
        print(f"{title}:")
        for line in lines:
            print(line)
    shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
