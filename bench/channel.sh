#!/usr/bin/env bash
# What a command-line client pays, as a whole process, to ask a running program one question:
# over the session bus with QtDBus, or over a private Unix socket, against a Qt Core process
# that asks nothing. Builds three small clients in a temporary folder and times them in
# shuffled rounds (ROUNDS, default 40) on a private session bus.
#
#   bench/channel.sh
#
# Needs g++, pkg-config, Qt 6 Core and DBus, dbus-run-session, python3.
set -euo pipefail
work=$(mktemp -d)
trap 'kill "${server:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
cat > none.cpp <<'CPP'
#include <QCoreApplication>
int main(int argc, char **argv) { QCoreApplication app(argc, argv); return 0; }
CPP
cat > sock.cpp <<'CPP'
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, argv[1], sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return 2;
    (void)!::write(fd, "q", 1);
    ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) std::fwrite(buffer, 1, size_t(n), stdout);
    return 0;
}
CPP
cat > bus.cpp <<'CPP'
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "GetId");
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage ? 0 : 1;
}
CPP
flags="-O2 -std=c++20 -fPIC $(pkg-config --cflags Qt6Core Qt6DBus)"
g++ $flags none.cpp -o none $(pkg-config --libs Qt6Core)
g++ $flags sock.cpp -o sock $(pkg-config --libs Qt6Core)
g++ $flags bus.cpp -o bus $(pkg-config --libs Qt6Core Qt6DBus)
cat > serve.py <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(16)
while True:
    c, _ = s.accept()
    c.recv(100)
    c.sendall(b"/home/ada/New\n" * 30 + b"(200 results)\n")
    c.close()
PY
python3 serve.py "$work/s.sock" & server=$!
while [ ! -S "$work/s.sock" ]; do sleep 0.05; done
cat > time.py <<'PY'
import os, random, statistics, subprocess, sys, time
rounds = int(os.environ.get("ROUNDS", "40"))
cmds = {"Qt Core, no question (the floor)": ["./none"],
        "Qt Core + a private Unix socket": ["./sock", sys.argv[1]],
        "Qt Core + QtDBus, one call on the session bus": ["./bus"],
        "/bin/true": ["/bin/true"]}
times = {k: [] for k in cmds}
for _ in range(rounds):
    order = list(cmds)
    random.shuffle(order)
    for k in order:
        t = time.perf_counter_ns()
        subprocess.run(cmds[k], stdout=subprocess.DEVNULL, check=True)
        times[k].append((time.perf_counter_ns() - t) / 1e6)
print("| client | median | fastest |\n|---|---|---|")
for k, v in times.items():
    print("| %s | %.1f ms | %.1f ms |" % (k, statistics.median(v), min(v)))
print("\n(%d shuffled rounds; load average %.1f)" % (rounds, os.getloadavg()[0]))
PY
dbus-run-session -- python3 time.py "$work/s.sock" 2> >(grep -v "Failed to set fd limit" >&2)
