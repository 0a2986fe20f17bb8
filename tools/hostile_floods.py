#!/usr/bin/env python3
"""Runs a hostile loopback page in the real program for a while and samples
its open pages and memory (PSS of the program and its WebEngine processes).

    tools/hostile_floods.py --bin build/bin/Velmorant --demo build/tests/app_demo_home \
        --display :63 --seconds 60 fast|steady|tree|dialog|commands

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
    p.add_argument("flood", choices=["fast", "steady", "tree", "dialog", "commands"])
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
    log = open(os.path.join(work, "program.out"), "w")
    program = subprocess.Popen([a.bin, url], env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    start = time.time()
    print(f"{a.flood}: {url} pid {program.pid}")
    print("seconds  alive  pages  pss_mb")
    try:
        while True:
            time.sleep(a.every)
            t = int(time.time() - start)
            alive = program.poll() is None
            pages = page_count(a.debug_port) if alive else 0
            pss = pss_mb(tree_pids(program.pid)) if alive else 0
            print(f"{t:7d}  {'yes' if alive else 'no (exit %s)' % program.returncode:5s}  {pages:5d}  {pss:7.0f}", flush=True)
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
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
