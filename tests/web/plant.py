"""A plant for the page's tests: kavrel-sim modules, their list, a
kavrel-bridge serving the page, and browsers (Debian's chromium through
chromium-driver). Everything runs inside the test's private namespace."""

import base64
import http.client
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

BRIDGE = os.environ.get("KAVREL_BRIDGE", "kavrel-bridge")
SIM = os.environ.get("KAVREL_SIM", "kavrel-sim")
SETTLE = 30.0  # the longest any awaited condition may take


def wait_for(condition, what, timeout=SETTLE):
    """Waits until condition() gives something true and returns it."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def free_port(host="127.0.0.1"):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


class Sim:
    """One kavrel-sim module, steered through its standard input."""

    def __init__(self, inputs="00000", outputs="00000", extra=()):
        self.process = subprocess.Popen(
            [SIM, "--port", "0", "--inputs", inputs, "--outputs", outputs, *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        first = self.process.stdout.readline()
        match = re.search(r"listening on 127\.0\.0\.1:(\d+)", first)
        assert match, "kavrel-sim said: " + first
        self.port = int(match.group(1))
        self.lock = threading.Lock()

    def command(self, line):
        """Runs one command; the module answers each with its state:
        (inputs, outputs) as it has them then."""
        with self.lock:
            self.process.stdin.write(line + "\n")
            self.process.stdin.flush()
            while True:
                answer = self.process.stdout.readline()
                assert answer, "kavrel-sim ended"
                match = re.match(r"inputs (\d+) outputs (\d+)", answer)
                if match:
                    return match.group(1), match.group(2)
                assert not answer.startswith("?"), "kavrel-sim refused: " + line

    def status(self):
        return self.command("status")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()


def list_text(entries):
    """A module list as KavrelManager writes it: CR LF, Windows-1252.
    entries: (name, port, input labels, output labels)."""
    lines = []
    for name, port, inputs, outputs in entries:
        lines += [name, "127.0.0.1", str(port), *inputs, *outputs, "500", ""]
    return "".join(line + "\r\n" for line in lines).encode("cp1252")


def labels(prefix):
    return [f"{prefix} {n}" for n in range(1, 6)]


class Bridge:
    """kavrel-bridge --no-mqtt --http ADDR:PORT over a list of the test's own."""

    def __init__(self, folder, host="127.0.0.1", port=None, options=(), scheme="http"):
        self.folder = folder
        self.host = host
        self.port = port or free_port(host)
        self.options = list(options)
        self.scheme = scheme
        self.process = None
        self.log_path = os.path.join(folder, "bridge.log")

    @property
    def list_path(self):
        return os.path.join(self.folder, "devices.txt")

    @property
    def url(self):
        host = f"[{self.host}]" if ":" in self.host else self.host
        return f"{self.scheme}://{host}:{self.port}/"

    def write_list(self, entries):
        with open(self.list_path, "wb") as f:
            f.write(list_text(entries))

    def command_line(self):
        address = f"[{self.host}]" if ":" in self.host else self.host
        return [BRIDGE, "--no-mqtt", "--list", self.list_path,
                "--http", f"{address}:{self.port}", *self.options]

    def start(self, wait=True):
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen(self.command_line(), stdout=self.log,
                                        stderr=subprocess.STDOUT)
        if wait:
            wait_for(self.accepts, "the bridge to listen")

    def accepts(self):
        if self.process.poll() is not None:
            raise AssertionError("the bridge ended: " + self.output())
        try:
            with socket.create_connection((self.host, self.port), timeout=1):
                return True
        except OSError:
            return False

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self, how=signal.SIGTERM):
        if self.process and self.process.poll() is None:
            self.process.send_signal(how)
            try:
                self.process.wait(timeout=SETTLE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process:
            self.log.close()
        self.process = None

    def request(self, method, path, body=None, headers=None, host_header=None):
        """(status, headers, body) of one request, as a script sends it."""
        if self.scheme == "https":
            context = ssl.create_default_context()
            context.check_hostname = False
            context.verify_mode = ssl.CERT_NONE
            connection = http.client.HTTPSConnection(self.host, self.port, timeout=SETTLE,
                                                     context=context)
        else:
            connection = http.client.HTTPConnection(self.host, self.port, timeout=SETTLE)
        try:
            connection.putrequest(method, path, skip_host=host_header is not None,
                                  skip_accept_encoding=True)
            if host_header is not None:
                connection.putheader("Host", host_header)
            data = body.encode() if isinstance(body, str) else body
            for name, value in (headers or {}).items():
                connection.putheader(name, value)
            if data is not None:
                connection.putheader("Content-Type", "application/json")
                connection.putheader("Content-Length", str(len(data)))
            connection.endheaders(data)
            answer = connection.getresponse()
            return answer.status, dict(answer.getheaders()), answer.read()
        finally:
            connection.close()

    def modules(self, headers=None):
        status, _, body = self.request("GET", "/api/modules", headers=headers)
        assert status == 200, status
        return json.loads(body)["modules"]


def basic(name, password):
    return {"Authorization": "Basic " + base64.b64encode(f"{name}:{password}".encode()).decode()}


def browser(languages="it-IT,it", width=1200, height=900, insecure=False):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                     "--disable-gpu", "--no-first-run", f"--accept-lang={languages}",
                     f"--window-size={width},{height}", "--force-device-scale-factor=1"]:
        options.add_argument(argument)
    if insecure:
        options.add_argument("--ignore-certificate-errors")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or
                                              "/usr/bin/chromedriver"), options=options)
    driver.set_window_size(width, height)
    return driver


def regions(driver):
    return driver.find_elements(By.CSS_SELECTOR, "[role=region]")


def region(driver, name):
    for r in regions(driver):
        if accessible_name(driver, r) == name:
            return r
    return None


def accessible_name(driver, node):
    """The name as the markup gives it: aria-label, else the text of the
    elements aria-labelledby names."""
    return driver.execute_script(
        "const n = arguments[0];"
        "if (n.hasAttribute('aria-label')) return n.getAttribute('aria-label');"
        "const ids = (n.getAttribute('aria-labelledby') || '').split(/\\s+/).filter(Boolean);"
        "return ids.map((id) => document.getElementById(id).textContent).join(' ');", node)


def controls(driver, card, role):
    """[(name, aria-checked, aria-disabled)] of one card's controls of a role."""
    return driver.execute_script(
        "return [...arguments[0].querySelectorAll('[role=' + arguments[1] + ']')].map((c) =>"
        " [c.getAttribute('aria-label'), c.getAttribute('aria-checked'),"
        "  c.getAttribute('aria-disabled')]);", card, role)


def states(driver, name, role):
    """'10010'-style text of the aria-checked of a card's controls, '-' where
    disabled; None while the card is not shown."""
    card = region(driver, name)
    if card is None:
        return None
    return "".join("-" if disabled == "true" else ("1" if checked == "true" else "0")
                   for _, checked, disabled in controls(driver, card, role))


class TempFolder:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="kavrel-web-test-")
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
