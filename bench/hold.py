#!/usr/bin/env python3
"""Holds a crowd of connections open against an HTTP server on 127.0.0.1, for a bounded time.

    hold.py PORT --idle N --slow M --seconds S [--path PATH] [--spread SECONDS]

Two kinds of connection, kept at a constant count: whenever the server closes one, another is opened at once.

- idle: sends one keep-alive GET of PATH, reads the answer, then stays silent (the server closes it after its
  keep-alive idle time). The first requests of the initial crowd are spread over --spread seconds, so that the
  server's closes, and the re-opens, come at an even rate instead of all together.
- slow (slow-loris): sends the request line and a Host line, then one more byte of further header lines every
  second, never ending the header block (the server answers 408 at its header deadline and closes).

Prints "READY open=N" once the whole crowd is connected, and at the end one line
"HOLD key=value ...": connections opened, closed by the server per kind, 408 answers, connect failures, and the
smallest and mean number of connected sockets sampled every 100 ms from READY on. Stops by itself after
--seconds, or at SIGTERM / SIGINT, closing everything it opened.
"""

import argparse
import errno
import heapq
import itertools
import random
import resource
import selectors
import signal
import socket
import sys
import time

HOST = "127.0.0.1"
TRICKLE = b"X-Slow: a\r\n"  # repeated one byte at a time; never forms an empty line
RETRY_SECONDS = 0.2
MAX_CONNECTING = 64  # connects in flight at once: a burst past the server's listen backlog would wait on SYN retries
SAMPLE_SECONDS = 0.1


class Conn:
    __slots__ = ("kind", "sock", "connected", "alive", "trickled", "first_bytes")

    def __init__(self, kind):
        self.kind = kind
        self.sock = None
        self.connected = False
        self.alive = True
        self.trickled = 0
        self.first_bytes = b""


class Crowd:
    def __init__(self, args):
        self.args = args
        self.sel = selectors.DefaultSelector()
        self.timers = []  # (due, seq, action, conn)
        self.seq = itertools.count()
        self.conns = set()
        self.connected = 0
        self.connecting = 0
        self.waiting = []  # (kind, first_delay) to open once fewer than MAX_CONNECTING connects are in flight
        self.stats = {"opened": 0, "closed_idle": 0, "closed_slow": 0, "answers_408": 0, "answers_idle": 0,
                      "connect_failures": 0}
        self.request = (f"GET {args.path} HTTP/1.1\r\nHost: {HOST}:{args.port}\r\nAccept: */*\r\n\r\n").encode()
        self.slow_head = (f"GET {args.path} HTTP/1.1\r\nHost: {HOST}:{args.port}\r\n").encode()

    def at(self, due, action, conn):
        heapq.heappush(self.timers, (due, next(self.seq), action, conn))

    def open(self, kind, first_delay=0.0):
        self.waiting.append((kind, first_delay))

    def open_waiting(self):
        while self.waiting and self.connecting < MAX_CONNECTING:
            self.connect(*self.waiting.pop())

    def connect(self, kind, first_delay):
        conn = Conn(kind)
        self.conns.add(conn)
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setblocking(False)
        conn.sock = sock
        self.connecting += 1
        code = sock.connect_ex((HOST, self.args.port))
        if code not in (0, errno.EINPROGRESS):
            self.failed_connect(conn)
            return
        conn.first_bytes = b"" if kind == "idle" else self.slow_head
        self.sel.register(sock, selectors.EVENT_WRITE, (conn, first_delay))

    def failed_connect(self, conn):
        self.connecting -= 1
        self.stats["connect_failures"] += 1
        self.drop(conn)
        self.at(time.monotonic() + RETRY_SECONDS, "reopen", conn)

    def drop(self, conn):
        if not conn.alive:
            return
        conn.alive = False
        if conn.connected:
            self.connected -= 1
        try:
            self.sel.unregister(conn.sock)
        except (KeyError, ValueError):
            pass
        conn.sock.close()
        self.conns.discard(conn)

    def on_writable(self, conn, first_delay):
        err = conn.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
        if err != 0:
            self.failed_connect(conn)
            return
        conn.connected = True
        self.connecting -= 1
        self.connected += 1
        self.stats["opened"] += 1
        self.sel.modify(conn.sock, selectors.EVENT_READ, (conn, 0.0))
        now = time.monotonic()
        if conn.kind == "idle":
            self.at(now + first_delay, "request", conn)
        else:
            self.send(conn, conn.first_bytes)
            self.at(now + first_delay + 1.0, "trickle", conn)

    def send(self, conn, data):
        try:
            conn.sock.send(data)
        except BlockingIOError:
            pass  # the kernel's send buffer is full: a byte skipped changes nothing
        except OSError:
            self.closed_by_server(conn)

    def on_readable(self, conn):
        try:
            data = conn.sock.recv(65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if data:
            if data.startswith(b"HTTP/1.1 408") or data.startswith(b"HTTP/1.0 408"):
                self.stats["answers_408"] += 1
            elif conn.kind == "idle" and data.startswith(b"HTTP/"):
                self.stats["answers_idle"] += 1
            return
        self.closed_by_server(conn)

    def closed_by_server(self, conn):
        if not conn.alive:
            return
        self.stats["closed_" + conn.kind] += 1
        self.drop(conn)
        self.open(conn.kind)

    def run_timer(self, action, conn):
        if action == "reopen":
            self.open(conn.kind)
            return
        if not conn.alive:
            return
        if action == "request":
            self.send(conn, self.request)
        elif action == "trickle":
            self.send(conn, TRICKLE[conn.trickled % len(TRICKLE):][:1])
            conn.trickled += 1
            if conn.alive:
                self.at(time.monotonic() + 1.0, "trickle", conn)

    def run(self, stop):
        args = self.args
        start = time.monotonic()
        end = start + args.seconds
        for _ in range(args.idle):
            self.open("idle", random.uniform(0.0, args.spread))
        for _ in range(args.slow):
            self.open("slow", random.uniform(0.0, 1.0))
        total = args.idle + args.slow
        ready = False
        samples = 0
        sample_sum = 0
        sample_min = None
        next_sample = start
        while not stop["now"]:
            self.open_waiting()
            now = time.monotonic()
            if now >= end:
                break
            if not ready and self.connected >= total:
                ready = True
                next_sample = now
                print(f"READY open={self.connected} after_s={now - start:.2f}", flush=True)
            if ready and now >= next_sample:
                samples += 1
                sample_sum += self.connected
                sample_min = self.connected if sample_min is None else min(sample_min, self.connected)
                next_sample = now + SAMPLE_SECONDS
            due = min(end, next_sample if ready else now + SAMPLE_SECONDS)
            if self.timers:
                due = min(due, self.timers[0][0])
            for key, mask in self.sel.select(max(0.0, due - now)):
                conn, first_delay = key.data
                if not conn.alive:
                    continue
                if mask & selectors.EVENT_WRITE and not conn.connected:
                    self.on_writable(conn, first_delay)
                elif mask & selectors.EVENT_READ:
                    self.on_readable(conn)
            now = time.monotonic()
            while self.timers and self.timers[0][0] <= now:
                _, _, action, conn = heapq.heappop(self.timers)
                self.run_timer(action, conn)
        for conn in list(self.conns):
            self.drop(conn)
        stats = " ".join(f"{k}={v}" for k, v in self.stats.items())
        mean = sample_sum / samples if samples else 0
        print(f"HOLD idle={args.idle} slow={args.slow} ready={int(ready)} held_s={time.monotonic() - start:.1f} "
              f"{stats} min_open={sample_min if sample_min is not None else 0} mean_open={mean:.0f}", flush=True)


def main():
    parser = argparse.ArgumentParser(description="Holds idle keep-alive and slow-loris connections open.")
    parser.add_argument("port", type=int)
    parser.add_argument("--idle", type=int, default=1000)
    parser.add_argument("--slow", type=int, default=100)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--path", default="/")
    parser.add_argument("--spread", type=float, default=4.0)
    args = parser.parse_args()
    if args.seconds <= 0 or args.seconds > 3600 or args.idle < 0 or args.slow < 0 or args.idle + args.slow > 20000:
        parser.error("seconds must be in (0, 3600] and at most 20000 connections")
    need = args.idle + args.slow + 64
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < need:
        target = need if hard == resource.RLIM_INFINITY else min(need, hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))
        if target < need:
            print(f"only {target} descriptors allowed, {need} needed", file=sys.stderr)
            return 1
    stop = {"now": False}

    def on_signal(signum, frame):
        stop["now"] = True

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    Crowd(args).run(stop)
    return 0


if __name__ == "__main__":
    sys.exit(main())
