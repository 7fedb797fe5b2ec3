"""The page's API as scripts use it, and what it refuses: status codes,
foreign hosts and origins, limits, and clients that misbehave. kavrel-bridge
and kavrel-sim run inside the test's private namespace."""

import json
import socket
import threading
import time
import unittest

from plant import SETTLE, Bridge, Sim, TempFolder, labels, wait_for


class Api(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder_context = TempFolder()
        cls.folder = cls.folder_context.__enter__()
        cls.sim = Sim(inputs="10000", outputs="00000")
        cls.bridge = Bridge(cls.folder)
        cls.bridge.write_list([("Pompa Nord", cls.sim.port, labels("IN"), labels("OUT"))])
        cls.bridge.start()
        wait_for(lambda: cls.bridge.modules()[0]["available"], "the module to answer")

    @classmethod
    def tearDownClass(cls):
        cls.bridge.stop()
        cls.sim.stop()
        cls.folder_context.__exit__(None, None, None)

    def switch(self, channel, on, headers=None, path=None):
        status, _, body = self.bridge.request(
            "POST", path or f"/api/modules/pompa-nord/outputs/{channel}",
            json.dumps({"on": on}), headers=headers)
        return status, json.loads(body or b"{}")

    def test_modules_list_each_channel_with_its_label_and_state(self):
        self.sim.command("outputs 00000")
        wait_for(lambda: self.bridge.modules()[0]["outputs"][0]["on"] is False, "outputs read")
        module = self.bridge.modules()[0]
        self.assertEqual(module["id"], "pompa-nord")
        self.assertEqual(module["name"], "Pompa Nord")
        self.assertIs(module["available"], True)
        self.assertEqual(module["inputs"][0], {"label": "IN 1", "on": True})
        self.assertEqual([c["label"] for c in module["outputs"]], labels("OUT"))

    def test_a_switch_answers_when_the_module_has_confirmed_it(self):
        status, body = self.switch(4, True)
        self.assertEqual(status, 200, body)
        self.assertEqual([c["on"] for c in body["outputs"]], [False, False, False, True, False])
        self.assertEqual(self.sim.status()[1], "00010")
        status, body = self.switch(4, False)
        self.assertEqual(status, 200, body)
        self.assertEqual(self.sim.status()[1], "00000")

    def test_each_refusal_has_its_status_and_changes_nothing(self):
        big = json.dumps({"on": True, "pad": "x" * 4000})
        cases = [
            ("unknown module", "POST", "/api/modules/pompa-sud/outputs/1", '{"on":true}', {}, 404),
            ("channel 0", "POST", "/api/modules/pompa-nord/outputs/0", '{"on":true}', {}, 404),
            ("channel 6", "POST", "/api/modules/pompa-nord/outputs/6", '{"on":true}', {}, 404),
            ("channel 01", "POST", "/api/modules/pompa-nord/outputs/01", '{"on":true}', {}, 404),
            ("no body", "POST", "/api/modules/pompa-nord/outputs/1", "", {}, 400),
            ("text", "POST", "/api/modules/pompa-nord/outputs/1", '{"on":"yes"}', {}, 400),
            ("cut", "POST", "/api/modules/pompa-nord/outputs/1", '{"on":tr', {}, 400),
            ("too large", "POST", "/api/modules/pompa-nord/outputs/1", big, {}, 413),
            ("GET a switch", "GET", "/api/modules/pompa-nord/outputs/1", None, {}, 405),
            ("POST the list", "POST", "/api/modules", "{}", {}, 405),
            ("unknown path", "GET", "/api/other", None, {}, 404),
            ("another site", "POST", "/api/modules/pompa-nord/outputs/1", '{"on":true}',
             {"Origin": "http://plant.example"}, 403),
            ("an opaque origin", "POST", "/api/modules/pompa-nord/outputs/1", '{"on":true}',
             {"Origin": "null"}, 403),
            ("a cross-site fetch", "POST", "/api/modules/pompa-nord/outputs/1", '{"on":true}',
             {"Sec-Fetch-Site": "cross-site"}, 403),
        ]
        before = self.sim.status()[1]
        for what, method, path, body, headers, expected in cases:
            with self.subTest(what):
                status, _, answer = self.bridge.request(method, path, body, headers=headers)
                self.assertEqual(status, expected, answer)
                self.assertIn("error", json.loads(answer))
        self.assertEqual(self.sim.status()[1], before)

    def test_only_loopback_host_names_reach_the_bridge(self):
        port = self.bridge.port
        cases = [
            (f"127.0.0.1:{port}", 200),
            (f"localhost:{port}", 200),
            (f"LOCALHOST:{port}", 200),
            (f"127.1.2.3:{port}", 200),
            (f"[::1]:{port}", 200),
            (f"plant.example:{port}", 403),   # a name rebound to 127.0.0.1
            (f"127.0.0.1.example:{port}", 403),
            (f"localhost:{port + 1}", 403),
            ("localhost", 403),
            ("", 403),
        ]
        for host, expected in cases:
            with self.subTest(host=host):
                status, _, _ = self.bridge.request("GET", "/api/modules", host_header=host)
                self.assertEqual(status, expected)
        status, _, _ = self.bridge.request("GET", "/", host_header=f"plant.example:{port}")
        self.assertEqual(status, 403, "the page itself")

    def test_the_same_origin_may_switch(self):
        origin = f"http://127.0.0.1:{self.bridge.port}"
        status, body = self.switch(5, True, headers={"Origin": origin,
                                                     "Sec-Fetch-Site": "same-origin"})
        self.assertEqual(status, 200, body)
        self.assertEqual(self.switch(5, False)[0], 200)

    def test_a_module_that_fails_the_switch_gives_504_or_502_with_its_reason(self):
        cases = [("silent", 504), ("nak", 502), ("bad-checksum", 502)]
        try:
            for mode, expected in cases:
                with self.subTest(mode=mode):
                    self.sim.command("set-mode " + mode)
                    status, body = self.switch(2, True)
                    self.assertEqual(status, expected, body)
                    self.assertTrue(body.get("error"), body)
                    self.assertTrue(body.get("message"), body)
        finally:
            self.sim.command("set-mode normal")
        self.assertEqual(self.switch(2, False)[0], 200)

    def test_a_request_replaced_by_a_newer_one_for_the_same_output_gets_409(self):
        # Slow answers keep a first switch under way while two more arrive
        # for another output: the later of the two replaces the earlier.
        self.sim.command("byte-delay 40")
        results = {}

        def send(name, channel, on):
            results[name] = self.switch(channel, on)

        try:
            first = threading.Thread(target=send, args=("first", 1, True))
            first.start()
            wait_for(lambda: first.is_alive(), "the first switch under way")
            time.sleep(0.2)  # the first switch's exchange takes over a second
            waiting = [threading.Thread(target=send, args=("on", 3, True)),
                       threading.Thread(target=send, args=("off", 3, False))]
            for t in waiting:
                t.start()
            for t in [first, *waiting]:
                t.join(SETTLE)
        finally:
            self.sim.command("byte-delay 0")
        self.assertEqual(results["first"][0], 200, results)
        statuses = sorted([results["on"][0], results["off"][0]])
        self.assertEqual(statuses, [200, 409], results)
        replaced = "on" if results["on"][0] == 409 else "off"
        self.assertEqual(results[replaced][1]["error"], "replaced")
        kept = "off" if replaced == "on" else "on"
        self.assertEqual(self.sim.status()[1][2], "1" if kept == "on" else "0")
        self.switch(1, False)
        self.switch(3, False)


class Misbehaving(unittest.TestCase):
    """Clients that send too much, too slowly, too many at once, or vanish:
    each gets an error or a time-out, and polling and the others go on."""

    def test_bad_clients_do_not_stop_the_page_nor_polling(self):
        with TempFolder() as folder:
            sim = Sim(inputs="00000")
            bridge = Bridge(folder)
            bridge.write_list([("Silo", sim.port, labels("IN"), labels("OUT"))])
            bridge.start()
            held = []
            try:
                # Headers larger than a request may have: 431.
                status, _, _ = bridge.request("GET", "/api/modules",
                                              headers={"X-Filler": "a" * 40000})
                self.assertEqual(status, 431)
                # A stream of garbage instead of a request.
                with socket.create_connection((bridge.host, bridge.port)) as s:
                    s.sendall(b"\x16\x03\x01\x00\xff" + b"\x00" * 300 + b"\r\n\r\n")
                    s.settimeout(SETTLE)
                    answer = s.recv(100)
                    # A 400, or the connection closed at once.
                    self.assertTrue(answer == b"" or answer.startswith(b"HTTP/1.1 400"), answer)
                # Hundreds of connections at once, some sending half a request.
                for i in range(300):
                    try:
                        s = socket.create_connection((bridge.host, bridge.port), timeout=5)
                        if i % 2:
                            s.sendall(b"GET /api/modules HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                        held.append(s)
                    except OSError:
                        break
                # Push connections that are dropped, and one never read.
                for _ in range(5):
                    s = socket.create_connection((bridge.host, bridge.port))
                    s.sendall(f"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:{bridge.port}"
                              "\r\n\r\n".encode())
                    s.close()
                for s in held:
                    s.close()
                held.clear()
                # Polling went on: a change reaches the API.
                sim.command("inputs 00011")
                wait_for(lambda: [c["on"] for c in bridge.modules()[0]["inputs"]] ==
                         [False, False, False, True, True], "the change")
                # A client that starts a request and then says nothing is let go.
                with socket.create_connection((bridge.host, bridge.port)) as s:
                    s.sendall(b"GET /api/modules HTTP/1.1\r\n")
                    s.settimeout(60)
                    started = time.monotonic()
                    self.assertEqual(s.recv(100), b"")  # closed by the bridge
                    self.assertLess(time.monotonic() - started, 60)
                self.assertIsNone(bridge.process.poll())
            finally:
                for s in held:
                    s.close()
                bridge.stop()
                sim.stop()


class Events(unittest.TestCase):
    def test_every_change_is_pushed_and_the_stream_stays_alive(self):
        with TempFolder() as folder:
            sim = Sim(inputs="00000")
            bridge = Bridge(folder)
            bridge.write_list([("Forno", sim.port, labels("IN"), labels("OUT"))])
            bridge.start()
            try:
                s = socket.create_connection((bridge.host, bridge.port), timeout=SETTLE)
                s.sendall(f"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:{bridge.port}"
                          "\r\n\r\n".encode())
                received = b""

                def read_until(marker):
                    nonlocal received
                    while marker not in received:
                        chunk = s.recv(4096)
                        if not chunk:
                            raise AssertionError("stream closed: " + received.decode())
                        received += chunk

                read_until(b"event: modules")
                self.assertIn(b"text/event-stream", received)
                sim.command("inputs 10000")
                read_until(b'"inputs":[{"label":"IN 1","on":true}')
                self.assertIn(b"event: module\n", received)
                s.close()
            finally:
                bridge.stop()
                sim.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
