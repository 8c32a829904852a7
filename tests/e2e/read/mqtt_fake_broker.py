"""A misbehaving MQTT broker on 127.0.0.1, for the reader's defences against one.

  mqtt_fake_broker.py MODE PORTFILE LOG

It accepts one connection after another, answers the CONNECT with a CONNACK in the
client's protocol version (logging "connect level L max-packet N", N 0 for none
announced), answers SUBSCRIBE and PINGREQ, and then, by MODE:
  huge   sends the header of a 200 MiB PUBLISH and streams its body, logging
         "closed after N bytes" once the client ends the connection;
  flood  sends small PUBLISH packets as fast as the socket takes them, logging
         "flood sent N packets" when the client goes.
  dns    is no broker: a name server stand-in on 127.0.0.1:53 (UDP) that takes
         every query and answers none, so that a lookup stalls.
It ends by itself after a few minutes at the latest.
"""
import socket
import sys
import threading
import time

mode, portfile, logfile = sys.argv[1:4]
log_lock = threading.Lock()


def log(line):
    with log_lock, open(logfile, "a") as f:
        f.write(line + "\n")


def varint(n):
    out = bytearray()
    while True:
        byte, n = n % 128, n // 128
        out.append(byte | (128 if n else 0))
        if not n:
            return bytes(out)


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def read_packet(conn):
    first = read_exact(conn, 1)[0]
    length, mult = 0, 1
    while True:
        b = read_exact(conn, 1)[0]
        length += (b & 127) * mult
        mult *= 128
        if not b & 128:
            break
    return first, read_exact(conn, length)


def read_varint(data, at):
    n, mult = 0, 1
    while True:
        b = data[at]
        at += 1
        n += (b & 127) * mult
        mult *= 128
        if not b & 128:
            return n, at


def connect_info(body):
    name_len = int.from_bytes(body[0:2], "big")
    at = 2 + name_len
    level = body[at]
    at += 1 + 1 + 2  # level, flags, keepalive
    max_packet = 0
    if level == 5:
        props_len, at = read_varint(body, at)
        end = at + props_len
        while at < end:
            pid = body[at]
            at += 1
            if pid == 0x27:
                max_packet = int.from_bytes(body[at:at + 4], "big")
                at += 4
            elif pid in (0x11,):
                at += 4
            elif pid in (0x21, 0x22):
                at += 2
            elif pid in (0x17, 0x19):
                at += 1
            else:
                break  # not needed here
    return level, max_packet


def publish(level, topic, payload):
    t = topic.encode()
    body = len(t).to_bytes(2, "big") + t + (b"\x00" if level == 5 else b"") + payload
    return b"\x30" + varint(len(body)) + body


def answer(conn, level, stop):
    # The client's packets, answered as a broker would, until it goes.
    try:
        while not stop.is_set():
            first, body = read_packet(conn)
            kind = first >> 4
            if kind == 8:  # SUBSCRIBE: granted as asked, one code per filter
                mid, at, codes = body[0:2], 2, b""
                if level == 5:
                    props_len, at = read_varint(body, 2)
                    at += props_len
                while at < len(body):
                    at += 2 + int.from_bytes(body[at:at + 2], "big")
                    codes += bytes([body[at] & 3])
                    at += 1
                head = mid + (b"\x00" if level == 5 else b"")
                conn.sendall(b"\x90" + varint(len(head) + len(codes)) + head + codes)
            elif kind == 12:  # PINGREQ
                conn.sendall(b"\xd0\x00")
            elif kind == 3 and (first >> 1) & 3:  # PUBLISH with QoS 1
                tlen = int.from_bytes(body[0:2], "big")
                mid = body[2 + tlen:4 + tlen]
                conn.sendall(b"\x40\x02" + mid)
            elif kind == 14:  # DISCONNECT
                break
    except (ConnectionError, OSError):
        pass
    stop.set()


def serve(conn):
    try:
        first, body = read_packet(conn)
    except (ConnectionError, OSError):
        return
    level, max_packet = connect_info(body)
    log(f"connect level {level} max-packet {max_packet}")
    conn.sendall(b"\x20\x03\x00\x00\x00" if level == 5 else b"\x20\x02\x00\x00")
    stop = threading.Event()
    threading.Thread(target=answer, args=(conn, level, stop), daemon=True).start()
    sent = 0
    try:
        if mode == "huge":
            size = 200 * 1024 * 1024
            conn.sendall(b"\x30" + varint(size))
            chunk = b"\x00\x05hugeX" + b"x" * 65529
            while sent < size and not stop.is_set():
                conn.sendall(chunk)
                sent += len(chunk)
            log(f"closed after {sent} bytes")
        elif mode == "flood":
            packet = publish(level, "flood/x", b"y" * 100)
            burst = packet * 100
            while not stop.is_set():
                conn.sendall(burst)
                sent += 100
            log(f"flood sent {sent} packets")
    except (ConnectionError, OSError):
        log(f"closed after {sent} bytes" if mode == "huge" else f"flood sent {sent} packets")
    conn.close()


def broker():
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)
    with open(portfile + ".new", "w") as f:
        f.write(str(srv.getsockname()[1]))
    import os
    os.rename(portfile + ".new", portfile)
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def dns():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 53))
    with open(portfile, "w") as f:
        f.write("53")
    while True:
        _, peer = s.recvfrom(4096)
        log(f"query from {peer[0]}")


threading.Thread(target=dns if mode == "dns" else broker, daemon=True).start()
time.sleep(300)
