#!/usr/bin/env python3
"""Runs a hostile loopback page in the real program for a while and samples
its open pages, memory (PSS of the program and its WebEngine processes), CPU
(of the same processes, since the last sample) and the size of its log
(Velmorant.log and Velmorant.log.1).

    tools/hostile_floods.py --bin build/bin/Velmorant --demo build/tests/app_demo_home \
        --display :63 --seconds 60 fast|steady|tree|dialog|commands|clicks|clickframes|clicksvaried

Needs an X server on the display (Xvfb). Pages are counted through WebEngine's
remote debugging list on loopback. Not run by ctest: a flood takes a minute.
"""
import argparse
import http.server
import json
import os
import shutil
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

PAGES = {
    # A fast loop of window.open; its windows are plain pages.
    "/fast": "<html><body>fast<script>var n = 0; setInterval(function () {"
             " for (var i = 0; i < 10; i++) window.open('/child?' + (n++)); }, 10);</script></body></html>",
    # Three windows a second, under the per-page limit.
    "/steady": "<html><body>steady<script>var n = 0; setInterval(function () {"
               " window.open('/child?' + (n++)); }, 334);</script></body></html>",
    # Every page opens two children like itself.
    "/tree": "<html><body>tree<script>window.open('/tree?a' + Math.random());"
             " window.open('/tree?b' + Math.random());</script></body></html>",
    # Learns what its first alert() requests (the open is wrapped and made to
    # fail, so the engine's own alert answers at once), then floods it.
    "/dialog": """<html><body>dialog<script>
      var learned = null, open = XMLHttpRequest.prototype.open;
      XMLHttpRequest.prototype.open = function (m, u) {
        if (String(u).indexOf('velm-dialog') === 0 && !learned) { learned = String(u); throw new Error('stop'); }
        return open.apply(this, arguments);
      };
      setTimeout(function () {
        alert('hello');
        document.title = learned ? 'learned' : 'learned nothing';
        var token = learned ? learned.split('/')[2] : 'guess';
        setInterval(function () {
          for (var i = 0; i < 200; i++) {
            var x = new XMLHttpRequest();
            x.open('GET', 'velm-dialog://' + token + '/alert?m=flood' + i);
            x.send();
          }
        }, 50);
      }, 100);
    </script></body></html>""",
    # Windows and named targets sent to the program's own host and to
    # command addresses, by name and by reference, as fast as the page can.
    "/commands": "<html><body>commands<script>var n = 0; setInterval(function () {"
                 " for (var i = 0; i < 5; i++, n++) {"
                 "  var w = window.open('http://velmorant/about', 'v' + (n % 7));"
                 "  window.open('zaziv://app/tools/settings/', 'v' + (n % 5));"
                 "  try { if (w) w.location = 'zaziv://app/tools/quick_keys/'; } catch (e) {}"
                 "  var c = window.open('/child?' + n);"
                 "  try { c.location = 'http://velmorant/about'; } catch (e) {}"
                 " } }, 50);</script></body></html>",
    # Clicks a command link every 20 ms: each click is refused and logged.
    "/clicks": "<html><body><a id='c' href='zaziv://app/tools/settings/'>c</a><script>"
               "setInterval(function () { document.getElementById('c').click(); }, 20);</script></body></html>",
    # Twenty frames doing it at once.
    "/clickframes": "<html><body>" + "<iframe src='/clicks' width=40 height=20></iframe>" * 20 + "</body></html>",
    # Every click names another address, so no two refusals read the same.
    "/clicksvaried": "<html><body><a id='c' href='#'>c</a><script>var n = 0; setInterval(function () {"
                     " var a = document.getElementById('c'); a.href = 'zaziv://app/tools/settings/?' + (n++);"
                     " a.click(); }, 20);</script></body></html>",
    "/child": "<html><body>child</body></html>",
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = PAGES.get(self.path.split("?")[0], "<html><body>none</body></html>").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def tree_pids(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def pss_mb(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total


def log_bytes(home):
    total = 0
    for name in ("Velmorant.log", "Velmorant.log.1"):
        try:
            total += os.path.getsize(os.path.join(home, name))
        except OSError:
            pass
    return total


def page_count(port):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as r:
            return sum(1 for t in json.load(r) if t.get("type") == "page")
    except Exception:
        return -1


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--bin", required=True)
    p.add_argument("--demo", required=True, help="the app_demo_home tool that prepares a program folder")
    p.add_argument("--display", default=":63")
    p.add_argument("--seconds", type=int, default=60)
    p.add_argument("--every", type=int, default=10)
    p.add_argument("--debug-port", type=int, default=9263)
    p.add_argument("flood", choices=["fast", "steady", "tree", "dialog", "commands", "clicks", "clickframes",
                                     "clicksvaried"])
    a = p.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/{a.flood}"

    work = tempfile.mkdtemp(prefix="velm-flood-")
    home, config = os.path.join(work, "home"), os.path.join(work, "config")
    env = dict(os.environ, XDG_CONFIG_HOME=config, DISPLAY=a.display)
    subprocess.run([a.demo, home], env=env, check=True, stdout=subprocess.DEVNULL)
    env.update(VELMORANT_HOME=home, QTWEBENGINE_DISABLE_SANDBOX="1",
               QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{a.debug_port}")
    # The program's own socket folder: a program of another checkout running
    # for this user would otherwise be handed the flood's address.
    env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
    os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
    log = open(os.path.join(work, "program.out"), "w")
    before = log_bytes(home)
    program = subprocess.Popen([a.bin, url], env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    start = time.time()
    hz = os.sysconf("SC_CLK_TCK")
    ticks, ticks_at = 0, start
    print(f"{a.flood}: {url} pid {program.pid}; log before the start: {before} bytes")
    print("seconds  alive  pages  pss_mb  cpu_%  log_bytes")
    try:
        while True:
            time.sleep(a.every)
            now = time.time()
            t = int(now - start)
            alive = program.poll() is None
            pids = tree_pids(program.pid) if alive else []
            pages = page_count(a.debug_port) if alive else 0
            pss = pss_mb(pids) if alive else 0
            used = cpu_ticks(pids)
            cpu = 100.0 * max(0, used - ticks) / hz / max(0.001, now - ticks_at)
            ticks, ticks_at = used, now
            print(f"{t:7d}  {'yes' if alive else 'no (exit %s)' % program.returncode:5s}  {pages:5d}  {pss:7.0f}"
                  f"  {cpu:5.0f}  {log_bytes(home):9d}", flush=True)
            if not alive or t >= a.seconds:
                break
    finally:
        if program.poll() is None:
            os.killpg(program.pid, signal.SIGTERM)
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(program.pid, signal.SIGKILL)
                program.wait()
        server.shutdown()
        log.close()
        tail = open(os.path.join(work, "program.out")).read()[-1500:]
        if program.returncode not in (0, -signal.SIGTERM):
            print("program output (end):\n" + tail)
        print(f"log after the end: {log_bytes(home)} bytes; its last lines:")
        try:
            with open(os.path.join(home, "Velmorant.log"), errors="replace") as f:
                for line in f.readlines()[-6:]:
                    print("  " + line.rstrip()[:300])
        except OSError:
            pass
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
