"""kavrel-bridge and a real mosquitto of the test's own: what subscribers can
tell when the bridge dies, Home Assistant's birth message, TLS with a CA the
test makes, client certificates and an ACL. Runs inside the test's private
namespace, with kavrel-sim modules."""

import json
import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from plant import BRIDGE, SETTLE, Sim, TempFolder, free_port, labels, list_text, wait_for  # noqa

MOSQUITTO = shutil.which("mosquitto") or "/usr/sbin/mosquitto"


class Broker:
    def __init__(self, folder, config=""):
        self.folder = folder
        self.port = free_port()
        path = os.path.join(folder, "mosquitto.conf")
        with open(path, "w") as f:
            f.write(f"listener {self.port} 127.0.0.1\npersistence false\nuser root\n" +
                    (config or "allow_anonymous true\n"))
        self.log = open(os.path.join(folder, "broker.log"), "wb")
        self.process = subprocess.Popen([MOSQUITTO, "-c", path], stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


class Subscriber:
    """mosquitto_sub printing "topic payload" lines into a file."""

    def __init__(self, folder, broker, topics, extra=(), name="sub"):
        self.path = os.path.join(folder, name + ".log")
        self.out = open(self.path, "wb")
        args = ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-v", *extra]
        for t in topics:
            args += ["-t", t]
        self.process = subprocess.Popen(args, stdout=self.out, stderr=subprocess.STDOUT)

    def lines(self):
        with open(self.path, "rb") as f:
            return f.read().decode("utf-8", "replace").splitlines()

    def last(self, topic):
        value = None
        for line in self.lines():
            t, _, payload = line.partition(" ")
            if t == topic:
                value = payload
        return value

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.out.close()


def publish(broker, topic, payload, extra=()):
    return subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-t",
                           topic, "-m", payload, *extra], capture_output=True, text=True,
                          timeout=SETTLE)


class Plant:
    def __init__(self, folder, broker, options=(), modules=None):
        self.folder = folder
        self.sim = Sim(inputs="10000", outputs="00000")
        with open(os.path.join(folder, "devices.txt"), "wb") as f:
            f.write(list_text(modules or [("Caldaia", self.sim.port, labels("IN"),
                                           labels("OUT"))]))
        self.log_path = os.path.join(folder, "bridge.log")
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen(
            [BRIDGE, "--list", os.path.join(folder, "devices.txt"), "--broker",
             f"127.0.0.1:{broker.port}", *options], stdout=self.log, stderr=subprocess.STDOUT)

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self, how=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(how)
            self.process.wait(SETTLE)
        self.log.close()
        self.sim.stop()


def live_by_the_config(config, subscriber):
    """Whether Home Assistant shows the entity as available: every topic of
    the config's availability list says "online" (availability_mode all)."""
    assert config["availability_mode"] == "all", config
    return all(subscriber.last(a["topic"]) == "online" for a in config["availability"])


class DeathAndBirth(unittest.TestCase):
    def test_a_killed_bridge_leaves_its_entities_unavailable_and_a_birth_brings_all_back(self):
        with TempFolder() as folder:
            broker = Broker(folder)
            wait_for(lambda: publish(broker, "probe", "x").returncode == 0, "the broker")
            plant = Plant(folder, broker)
            watcher = Subscriber(folder, broker, ["kavrel/#", "homeassistant/#"])
            try:
                config_topic = "homeassistant/switch/kavrel_caldaia_out1/config"
                wait_for(lambda: watcher.last(config_topic), "the discovery config")
                config = json.loads(watcher.last(config_topic))
                wait_for(lambda: live_by_the_config(config, watcher), "the entity live")

                # Home Assistant starts again: every config and state comes
                # again, to subscribers that take no retained messages too.
                late = Subscriber(folder, broker, ["kavrel/#", "homeassistant/#"],
                                  extra=["-R"], name="late")

                def late_listens():
                    publish(broker, "homeassistant/probe", "x")
                    return late.last("homeassistant/probe") == "x"

                wait_for(late_listens, "the late subscriber")
                wait_for(lambda: publish(broker, "homeassistant/status", "online").returncode
                         == 0, "the birth")
                expected = [f"homeassistant/{kind}/kavrel_caldaia_{d}{n}/config"
                            for kind, d in [("binary_sensor", "in"), ("switch", "out")]
                            for n in range(1, 6)]
                expected += [f"kavrel/caldaia/{d}/{n}" for d in ["input", "output"]
                             for n in range(1, 6)]
                expected += ["kavrel/caldaia/availability", "kavrel/bridge/status"]
                wait_for(lambda: all(late.last(t) for t in expected), "everything again")
                self.assertEqual(late.last("kavrel/caldaia/input/1"), "ON")
                late.stop()

                plant.process.send_signal(signal.SIGKILL)
                plant.process.wait()
                wait_for(lambda: watcher.last("kavrel/bridge/status") == "offline",
                         "the last will")
                # The module's own topic still says "online"; the rule does not.
                self.assertEqual(watcher.last("kavrel/caldaia/availability"), "online")
                self.assertFalse(live_by_the_config(config, watcher))
            finally:
                watcher.stop()
                plant.stop()
                broker.stop()


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_authority(folder):
    """A CA, a server certificate for 127.0.0.1 and a client certificate."""
    p = lambda name: os.path.join(folder, name)  # noqa: E731
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=Kavrel test CA", "-keyout", p("ca.key"), "-out", p("ca.pem"))
    for name, extra in [("server", "subjectAltName=IP:127.0.0.1"),
                        ("client", "extendedKeyUsage=clientAuth")]:
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={name}", "-keyout",
                p(name + ".key"), "-out", p(name + ".csr"))
        with open(p(name + ".ext"), "w") as f:
            f.write(extra + "\n")
        openssl("x509", "-req", "-in", p(name + ".csr"), "-CA", p("ca.pem"), "-CAkey",
                p("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", p(name + ".ext"),
                "-out", p(name + ".pem"))
    return p


class Tls(unittest.TestCase):
    def test_the_bridge_trusts_the_broker_through_its_cafile(self):
        with TempFolder() as folder:
            p = make_authority(folder)
            broker = Broker(folder, f"allow_anonymous true\ncafile {p('ca.pem')}\n"
                                    f"certfile {p('server.pem')}\nkeyfile {p('server.key')}\n")
            plant = Plant(folder, broker, ["--cafile", p("ca.pem")])
            try:
                wait_for(lambda: "connected to the broker" in plant.output(), "TLS connection")
                tls = ["--cafile", p("ca.pem")]
                watcher = Subscriber(folder, broker, ["kavrel/#"], extra=tls)
                wait_for(lambda: watcher.last("kavrel/caldaia/input/1") == "ON", "a state")
                watcher.stop()
            finally:
                plant.stop()
                broker.stop()

    def test_client_certificates_and_an_acl_limit_who_may_switch(self):
        with TempFolder() as folder:
            p = make_authority(folder)
            passwords = p("passwords")
            open(passwords, "w").close()
            for user, password in [("kbridge", "ponte"), ("intruso", "furbo"),
                                   ("operatore", "turno")]:
                subprocess.run(["mosquitto_passwd", "-b", passwords, user, password],
                               check=True, capture_output=True)
            with open(p("acl"), "w") as f:
                f.write("user kbridge\ntopic readwrite kavrel/#\ntopic readwrite homeassistant/#\n"
                        "\nuser intruso\ntopic read kavrel/#\n"
                        "\nuser operatore\ntopic read kavrel/#\ntopic write kavrel/+/output/+/set\n")
            broker = Broker(folder, f"allow_anonymous false\npassword_file {passwords}\n"
                                    f"acl_file {p('acl')}\ncafile {p('ca.pem')}\n"
                                    f"certfile {p('server.pem')}\nkeyfile {p('server.key')}\n"
                                    "require_certificate true\n")
            with open(p("bridge-password"), "w") as f:
                f.write("ponte\n")
            common = ["--cafile", p("ca.pem"), "--username", "kbridge", "--password-file",
                      p("bridge-password")]
            # Without a client certificate the broker does not let it in.
            refused = Plant(folder, broker, common)
            try:
                wait_for(lambda: refused.output().count("no connection to the broker") >= 2,
                         "the broker to refuse it twice")
                self.assertNotIn("connected to the broker", refused.output())
            finally:
                refused.stop()
            plant = Plant(folder, broker, common + ["--cert", p("client.pem"), "--key",
                                                    p("client.key")])
            client = ["--cafile", p("ca.pem"), "--cert", p("client.pem"), "--key",
                      p("client.key")]
            try:
                wait_for(lambda: "connected to the broker" in plant.output(), "TLS connection")
                watcher = Subscriber(folder, broker, ["kavrel/#"],
                                     extra=client + ["-u", "operatore", "-P", "turno"])
                wait_for(lambda: watcher.last("kavrel/caldaia/output/1") == "OFF", "a state")
                intruder = publish(broker, "kavrel/caldaia/output/1/set", "ON",
                                   client + ["-u", "intruso", "-P", "furbo", "-q", "1"])
                self.assertEqual(intruder.returncode, 0, intruder.stderr)
                operator = publish(broker, "kavrel/caldaia/output/2/set", "ON",
                                   client + ["-u", "operatore", "-P", "turno", "-q", "1"])
                self.assertEqual(operator.returncode, 0, operator.stderr)
                wait_for(lambda: watcher.last("kavrel/caldaia/output/2") == "ON",
                         "the operator's switch")
                self.assertEqual(plant.sim.status()[1], "01000", "the intruder switched")
                watcher.stop()
            finally:
                plant.stop()
                broker.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
