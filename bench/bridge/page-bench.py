"""kavrel-bridge's page under load: 50 kavrel-sim modules at 500 ms, one input
changed every 100 ms, 20 push clients (the page's event stream) connected.
Prints how long a change takes to reach every client, the bridge's CPU and
memory. Run it inside a private network namespace (run-page-bench)."""

import json
import os
import random
import re
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "web"))
from plant import Bridge, Sim, TempFolder, labels, wait_for  # noqa: E402

MODULES = 50
CLIENTS = 20
CHANGE_EVERY = 0.1
PERIOD = 0.5


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p * (len(values) - 1) + 0.5))] if values else 0.0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def memory_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def inputs_read_at(sim):
    """When the module first answered a read with its inputs as last set
    (time.monotonic's clock), or None if no read has carried them yet."""
    with sim.lock:
        sim.process.stdin.write("status\n")
        sim.process.stdin.flush()
        answer = sim.process.stdout.readline()
    match = re.search(r"inputs-read-at (\d+)", answer)
    assert match, "kavrel-sim said: " + answer
    ns = int(match.group(1))
    return ns / 1e9 if ns else None


class Client(threading.Thread):
    """One page's event stream; notes when each module state arrives."""

    def __init__(self, bridge, changes, lock):
        super().__init__(daemon=True)
        self.bridge = bridge
        self.changes = changes
        self.lock = lock
        self.latencies = []
        self.seen = {}  # (id, inputs) -> arrival
        self.ready = threading.Event()

    def run(self):
        s = socket.create_connection((self.bridge.host, self.bridge.port))
        s.sendall(f"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:{self.bridge.port}\r\n\r\n"
                  .encode())
        buffer = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return
            now = time.monotonic()
            buffer += chunk
            while b"\n\n" in buffer:
                event, buffer = buffer.split(b"\n\n", 1)
                self.handle(event.decode("utf-8", "replace"), now)

    def handle(self, event, now):
        name = data = None
        for line in event.split("\n"):
            if line.startswith("event: "):
                name = line[7:]
            elif line.startswith("data: "):
                data = line[6:]
        if name == "modules":
            self.ready.set()
        if name != "module" or data is None:
            return
        module = json.loads(data)
        inputs = "".join("1" if c["on"] else "0" for c in module["inputs"] if c["on"] is not None)
        key = (module["id"], inputs)
        with self.lock:
            changed = self.changes.get(key)
        # A state may come back later: count it once per change.
        if changed is not None and self.seen.get(key, 0.0) < changed:
            self.seen[key] = now
            self.latencies.append(now - changed)


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 60
    with TempFolder() as folder:
        sims = [Sim() for _ in range(MODULES)]
        bridge = Bridge(folder)
        bridge.write_list([(f"Modulo {i + 1}", s.port, labels("IN"), labels("OUT"))
                           for i, s in enumerate(sims)])
        bridge.start()
        try:
            wait_for(lambda: all(m["available"] for m in bridge.modules()), "every module",
                     timeout=60)
            changes = {}
            lock = threading.Lock()
            clients = [Client(bridge, changes, lock) for _ in range(CLIENTS)]
            for c in clients:
                c.start()
            for c in clients:
                c.ready.wait(30)
            state = ["00000"] * MODULES
            last = [None] * MODULES  # (key, changed) of each module's latest change
            from_read = []
            unread = 0

            def time_from_read(i):
                """The latest change of module i, from the bridge's reading of it
                to each client."""
                nonlocal unread
                if last[i] is None:
                    return
                key, changed = last[i]
                read = inputs_read_at(sims[i])
                if read is None:
                    unread += 1
                    return
                from_read.extend(c.seen[key] - read for c in clients
                                 if c.seen.get(key, 0.0) >= changed)

            pid = bridge.process.pid
            cpu_start = cpu_seconds(pid)
            started = time.monotonic()
            n = 0
            while time.monotonic() - started < seconds:
                i = n % MODULES
                bits = list(state[i])
                channel = random.randrange(5)
                bits[channel] = "1" if bits[channel] == "0" else "0"
                state[i] = "".join(bits)
                # The module's previous change has long reached every client.
                time_from_read(i)
                key = (f"modulo-{i + 1}", state[i])
                with lock:
                    changes[key] = time.monotonic()
                    last[i] = (key, changes[key])
                sims[i].command("inputs " + state[i])
                n += 1
                time.sleep(max(0.0, started + n * CHANGE_EVERY - time.monotonic()))
            elapsed = time.monotonic() - started
            cpu = cpu_seconds(pid) - cpu_start
            time.sleep(PERIOD * 3)  # the last changes reach the clients
            for i in range(MODULES):
                time_from_read(i)
            latencies = [v for c in clients for v in c.latencies]
            missed = n * CLIENTS - len(latencies)
            print(f"modules {MODULES} at {int(PERIOD * 1000)} ms, {CLIENTS} push clients, "
                  f"{n} input changes in {elapsed:.0f} s")
            print(f"change -> every client: p50 {percentile(latencies, 0.5) * 1000:.0f} ms, "
                  f"p99 {percentile(latencies, 0.99) * 1000:.0f} ms, "
                  f"max {max(latencies) * 1000:.0f} ms "
                  f"(includes the wait for the next poll, up to {int(PERIOD * 1000)} ms)")
            print(f"bridge's reading of a change -> every client: "
                  f"p50 {percentile(from_read, 0.5) * 1000:.0f} ms, "
                  f"p99 {percentile(from_read, 0.99) * 1000:.0f} ms, "
                  f"max {max(from_read) * 1000:.0f} ms "
                  f"({len(from_read)} arrivals; changes never read: {unread})")
            spread = []
            for key, changed in changes.items():
                arrivals = [c.seen[key] for c in clients if c.seen.get(key, 0.0) >= changed]
                if len(arrivals) == CLIENTS:
                    spread.append(max(arrivals) - min(arrivals))
            print(f"first client -> last client of the same change: "
                  f"p99 {percentile(spread, 0.99) * 1000:.1f} ms")
            print(f"changes not seen by a client: {missed}")
            print(f"bridge CPU {100 * cpu / elapsed:.1f} % of one core, "
                  f"RSS {memory_kib(pid, 'VmRSS') / 1024:.1f} MiB "
                  f"(peak {memory_kib(pid, 'VmHWM') / 1024:.1f} MiB)")
        finally:
            bridge.stop()
            for s in sims:
                s.stop()


if __name__ == "__main__":
    main()
