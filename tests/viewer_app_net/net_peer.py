#!/usr/bin/python3
"""A net-label server for the tests: listens on 127.0.0.1 (any free port), takes one viewer,
and plays a script against it while it records every byte the viewer sends.

    net_peer.py PORT_FILE RECEIVED_FILE SCRIPT_FILE

The port goes into PORT_FILE once the socket listens. Each line of the script is a verb and
an argument (a Python literal):

    send "..."        the bytes at once
    trickle "..."     the bytes one at a time, each its own segment
    wait "..."        until the viewer has sent this text (counted from the start)
    waitfile "path"   until the file exists
    sleep 0.5         seconds
    close             closes the connection at once

After the script the peer reads on until the viewer closes. Exit code 0, or 2 with the
reason on standard error when a wait timed out or the viewer never came.
"""
import ast
import os
import socket
import sys
import threading
import time

TIMEOUT = 30.0


def fail(reason):
    sys.stderr.write("net_peer: " + reason + "\n")
    sys.stderr.flush()
    os._exit(2)


def main():
    port_file, received_file, script_file = sys.argv[1:4]
    steps = []
    with open(script_file, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            verb, _, arg = line.partition(" ")
            steps.append((verb, ast.literal_eval(arg) if arg else None))

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(port_file + ".tmp", port_file)

    server.settimeout(TIMEOUT)
    try:
        conn, _ = server.accept()
    except socket.timeout:
        fail("no viewer connected")
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    received = bytearray()
    lock = threading.Lock()
    ended = threading.Event()
    out = open(received_file, "wb")

    def reader():
        while True:
            try:
                data = conn.recv(65536)
            except OSError:
                data = b""
            if not data:
                break
            with lock:
                received.extend(data)
                out.write(data)
                out.flush()
        ended.set()

    threading.Thread(target=reader, daemon=True).start()

    def until(test, what):
        end = time.time() + TIMEOUT
        while not test():
            if time.time() > end:
                fail("timed out waiting for " + what)
            time.sleep(0.01)

    for verb, arg in steps:
        if verb == "send":
            conn.sendall(arg.encode("latin-1"))
        elif verb == "trickle":
            for b in arg.encode("latin-1"):
                conn.sendall(bytes([b]))
                time.sleep(0.01)
        elif verb == "wait":
            want = arg.encode("latin-1")
            until(lambda: want in received, repr(arg))
        elif verb == "waitfile":
            until(lambda: os.path.exists(arg), arg)
        elif verb == "sleep":
            time.sleep(float(arg))
        elif verb == "close":
            conn.close()
            ended.wait(1.0)
            break
        else:
            fail("unknown step " + verb)
    else:
        ended.wait(TIMEOUT)
        conn.close()
    out.close()


if __name__ == "__main__":
    main()
