"""The page on an address that is not loopback: users and TLS are required,
passwords are checked as they should be, and a browser logs in. Only this
test gives its namespace such an address (192.0.2.10, on a veth pair whose
both ends stay inside the namespace)."""

import json
import os
import signal
import subprocess
import time
import unittest

from selenium.webdriver.common.by import By

from plant import (BRIDGE, SETTLE, Bridge, Sim, TempFolder, basic, browser, labels, states,
                   wait_for)

OTHER = "192.0.2.10"


def hash_line(name, password):
    done = subprocess.run([BRIDGE, "--hash-password", name], input=password + "\n",
                          capture_output=True, text=True, check=True)
    return done.stdout.strip()


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=" + OTHER, "-addext", "subjectAltName=IP:" + OTHER,
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return cert, key


class StartRules(unittest.TestCase):
    def test_off_loopback_start_needs_users_and_tls(self):
        with TempFolder() as folder:
            users = os.path.join(folder, "users")
            with open(users, "w") as f:
                f.write(hash_line("anna", "segreto") + "\n")
            cert, key = make_certificate(folder)
            bridge = Bridge(folder, host=OTHER)
            bridge.write_list([])
            cases = [
                ([], 2, "--http-users"),
                (["--http-users", users], 2, "--http-cert"),
                (["--http-cert", cert, "--http-key", key], 2, "--http-users"),
                (["--http-users", users, "--http-cert", cert], 2, "--http-key"),
            ]
            for options, code, named in cases:
                with self.subTest(options=options):
                    done = subprocess.run(bridge.command_line() + options, capture_output=True,
                                          text=True, timeout=SETTLE)
                    self.assertEqual(done.returncode, code, done.stderr)
                    self.assertIn(named, done.stderr.splitlines()[0])
            # The documented exception: plain HTTP behind a TLS proxy.
            plain = Bridge(folder, host=OTHER, options=["--http-users", users, "--http-plain"])
            plain.write_list([])
            plain.start()
            try:
                self.assertEqual(plain.request("GET", "/api/modules")[0], 401)
            finally:
                plain.stop()

    def test_hash_password_makes_a_yescrypt_line(self):
        line = hash_line("anna", "segreto")
        self.assertRegex(line, r"^anna:\$y\$[./A-Za-z0-9$]+$")
        self.assertNotEqual(line, hash_line("anna", "segreto"), "a salt of its own each time")
        done = subprocess.run([BRIDGE, "--hash-password", "anna"], input="", capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 1)


class LoggedIn(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder_context = TempFolder()
        cls.folder = cls.folder_context.__enter__()
        cls.users = os.path.join(cls.folder, "users")
        with open(cls.users, "w") as f:
            f.write(hash_line("anna", "segreto") + "\n")
        cert, key = make_certificate(cls.folder)
        cls.sim = Sim(inputs="01000", outputs="00000")
        cls.bridge = Bridge(cls.folder, host=OTHER, scheme="https",
                            options=["--http-users", cls.users, "--http-cert", cert,
                                     "--http-key", key])
        cls.bridge.write_list([("Serra", cls.sim.port, labels("IN"), labels("OUT"))])
        cls.bridge.start()

    @classmethod
    def tearDownClass(cls):
        cls.bridge.stop()
        cls.sim.stop()
        cls.folder_context.__exit__(None, None, None)

    def test_the_api_takes_basic_credentials_and_nothing_less(self):
        b = self.bridge
        status, headers, _ = b.request("GET", "/api/modules")
        self.assertEqual(status, 401)
        self.assertIn("Basic", headers.get("WWW-Authenticate", ""))
        cases = [
            (basic("anna", "segreto"), 200),
            (basic("anna", "Segreto"), 401),
            (basic("bruno", "segreto"), 401),
            ({"Authorization": "Basic !!!"}, 401),
            ({"Authorization": "Bearer segreto"}, 401),
        ]
        for headers, expected in cases:
            with self.subTest(headers=headers):
                self.assertEqual(b.request("GET", "/api/modules", headers=headers)[0], expected)
        # Off loopback the site's own host names keep working.
        status, _, _ = b.request("GET", "/api/modules", headers=basic("anna", "segreto"),
                                 host_header=f"serra.example:{b.port}")
        self.assertEqual(status, 200)
        status, _, body = b.request("POST", "/api/modules/serra/outputs/1", '{"on":true}',
                                    headers=basic("anna", "segreto"))
        self.assertEqual(status, 200, body)
        self.assertEqual(self.sim.status()[1], "10000")
        self.assertEqual(b.request("POST", "/api/modules/serra/outputs/1", '{"on":false}',
                                   headers=basic("bruno", "x"))[0], 401)
        self.assertEqual(self.sim.status()[1], "10000")
        b.request("POST", "/api/modules/serra/outputs/1", '{"on":false}',
                  headers=basic("anna", "segreto"))
        self.assertNotIn("Segreto", b.output(), "a password in the log")

    def test_repeated_failures_slow_that_address_down(self):
        b = self.bridge
        took = []
        for _ in range(6):
            started = time.monotonic()
            self.assertEqual(b.request("GET", "/api/modules",
                                       headers=basic("anna", "sbagliata"))[0], 401)
            took.append(time.monotonic() - started)
        # The fourth failure and later ones wait first, longer each time.
        self.assertGreaterEqual(took[4], 0.25, took)
        self.assertGreaterEqual(took[5], 0.5, took)
        # The right password still gets in (after the wait), and clears it.
        self.assertEqual(b.request("GET", "/api/modules", headers=basic("anna", "segreto"))[0],
                         200)
        started = time.monotonic()
        b.request("GET", "/api/modules", headers=basic("anna", "sbagliata"))
        self.assertLess(time.monotonic() - started, 0.25 + took[0], "the slow-down was kept")

    def test_a_session_cookie_that_scripts_cannot_read(self):
        status, headers, _ = self.bridge.request(
            "POST", "/api/login", json.dumps({"name": "anna", "password": "segreto"}))
        self.assertEqual(status, 200)
        cookie = headers["Set-Cookie"]
        for flag in ["HttpOnly", "Secure", "SameSite=Strict", "Path=/"]:
            self.assertIn(flag, cookie)
        value = cookie.split(";")[0]
        self.assertEqual(self.bridge.request("GET", "/api/modules",
                                             headers={"Cookie": value})[0], 200)
        self.assertEqual(self.bridge.request("GET", "/api/modules",
                                             headers={"Cookie": value + "x"})[0], 401)
        self.assertEqual(self.bridge.request(
            "POST", "/api/login", json.dumps({"name": "anna", "password": "no"}))[0], 401)

    def test_a_browser_logs_in_and_sees_the_plant(self):
        d = browser(insecure=True)
        try:
            d.get(self.bridge.url)
            form = wait_for(lambda: d.find_element(By.ID, "login").is_displayed() and
                            d.find_element(By.ID, "login"), "the login form")
            d.find_element(By.ID, "login-name").send_keys("anna")
            d.find_element(By.ID, "login-password").send_keys("sbagliata")
            d.find_element(By.ID, "login-submit").click()
            wait_for(lambda: d.find_element(By.ID, "login-error").text ==
                     "Nome o password errati", "the refusal")
            d.find_element(By.ID, "login-password").clear()
            d.find_element(By.ID, "login-password").send_keys("segreto")
            d.find_element(By.ID, "login-submit").click()
            wait_for(lambda: states(d, "Serra", "checkbox") == "01000", "the plant")
            self.assertFalse(form.is_displayed())
            self.assertEqual(d.execute_script("return document.cookie"), "", "cookie readable")
        finally:
            d.quit()

    def test_sighup_reloads_the_users(self):
        b = self.bridge
        with open(self.users, "w") as f:
            f.write(hash_line("anna", "segreto") + "\n" + hash_line("carla", "nuova") + "\n")
        seen = len(b.output())
        b.process.send_signal(signal.SIGHUP)
        wait_for(lambda: "reloaded 2 users" in b.output()[seen:], "the users reloaded")
        self.assertEqual(b.request("GET", "/api/modules", headers=basic("carla", "nuova"))[0], 200)


if __name__ == "__main__":
    unittest.main(verbosity=2)
