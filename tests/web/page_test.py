"""The plant page in a real browser (chromium), over kavrel-sim modules and
kavrel-bridge, inside the test's private namespace."""

import os
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from plant import (Bridge, Sim, TempFolder, accessible_name, browser, controls, labels,
                   region, regions, states, wait_for)

SHOTS = os.environ.get("KAVREL_SCREENSHOT_DIR")


def shot(driver, name):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        path = os.path.join(SHOTS, name)
        driver.save_screenshot(path)
        print("screenshot:", path)


class PlantPage(unittest.TestCase):
    """Three modules: two that answer, one listed at a port nobody serves."""

    @classmethod
    def setUpClass(cls):
        cls.folder_context = TempFolder()
        cls.folder = cls.folder_context.__enter__()
        cls.boiler = Sim(inputs="10010", outputs="00001")
        cls.pump = Sim(inputs="00000", outputs="00000")
        cls.bridge = Bridge(cls.folder)
        cls.bridge.write_list([
            ("Caldaia", cls.boiler.port, ["Termostato", "Fiamma", "Pressione", "Acqua", "Fumi"],
             ["Bruciatore", "Pompa", "Valvola", "Allarme", "Luce"]),
            ("Città Alta", cls.pump.port, labels("Ingresso"), labels("Uscita")),
            ("Spento", 1, labels("IN"), labels("OUT")),
        ])
        cls.bridge.start()
        cls.driver = browser()
        cls.driver.get(cls.bridge.url)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.bridge.stop()
        cls.boiler.stop()
        cls.pump.stop()
        cls.folder_context.__exit__(None, None, None)

    def outputs_of(self, driver, name, wanted):
        return wait_for(lambda: states(driver, name, "switch") == wanted,
                        f"{name} outputs {wanted} in the page "
                        f"(now {states(driver, name, 'switch')})")

    def test_every_module_is_a_named_region_with_labelled_lamps_and_switches(self):
        d = self.driver
        wait_for(lambda: states(d, "Caldaia", "checkbox") == "10010", "Caldaia's inputs")
        wait_for(lambda: states(d, "Città Alta", "switch") == "00000", "Città Alta's outputs")
        self.assertEqual([accessible_name(d, r) for r in regions(d)],
                         ["Caldaia", "Città Alta", "Spento"])
        card = region(d, "Caldaia")
        self.assertEqual(controls(d, card, "checkbox"), [
            ["Termostato", "true", None], ["Fiamma", "false", None], ["Pressione", "false", None],
            ["Acqua", "true", None], ["Fumi", "false", None]])
        self.assertEqual(controls(d, card, "switch"), [
            ["Bruciatore", "false", None], ["Pompa", "false", None], ["Valvola", "false", None],
            ["Allarme", "false", None], ["Luce", "true", None]])
        readonly = d.execute_script(
            "return [...arguments[0].querySelectorAll('[role=checkbox]')]"
            ".every((c) => c.getAttribute('aria-readonly') === 'true')", card)
        self.assertTrue(readonly)
        # The console's colours: ON red, OFF green.
        colours = d.execute_script(
            "return [...arguments[0].querySelectorAll('[role=checkbox]')]"
            ".map((c) => getComputedStyle(c).backgroundColor)", card)
        self.assertEqual(colours[0], "rgb(198, 47, 36)")
        self.assertEqual(colours[1], "rgb(36, 132, 61)")
        self.assertEqual(d.find_element(By.ID, "title").text, "Kavrel - Impianto")
        shot(d, "bridge-page-desktop.png")

    def test_a_lamp_follows_its_input(self):
        d = self.driver
        wait_for(lambda: states(d, "Città Alta", "checkbox") == "00000", "inputs all off")
        self.pump.command("inputs 00100")
        wait_for(lambda: states(d, "Città Alta", "checkbox") == "00100", "input 3 lit")
        self.pump.command("inputs 00000")
        wait_for(lambda: states(d, "Città Alta", "checkbox") == "00000", "input 3 off again")

    def test_a_click_switches_exactly_one_output_and_a_second_browser_sees_it(self):
        d = self.driver
        other = browser()
        try:
            other.get(self.bridge.url)
            self.outputs_of(d, "Città Alta", "00000")
            self.outputs_of(other, "Città Alta", "00000")
            switch = region(d, "Città Alta").find_elements(By.CSS_SELECTOR, "[role=switch]")[2]
            switch.click()
            wait_for(lambda: self.pump.status()[1] == "00100", "output 3 on the module")
            self.outputs_of(d, "Città Alta", "00100")
            self.outputs_of(other, "Città Alta", "00100")
            self.assertEqual(self.boiler.status()[1], "00001", "another module switched")
            switch = region(d, "Città Alta").find_elements(By.CSS_SELECTOR, "[role=switch]")[2]
            switch.click()
            wait_for(lambda: self.pump.status()[1] == "00000", "output 3 off on the module")
            self.outputs_of(other, "Città Alta", "00000")
        finally:
            other.quit()

    def test_a_switch_is_pending_until_confirmed_and_a_failure_shows_on_its_card(self):
        d = self.driver
        self.outputs_of(d, "Città Alta", "00000")
        card = region(d, "Città Alta")
        switch = card.find_elements(By.CSS_SELECTOR, "[role=switch]")[4]
        self.pump.command("byte-delay 60")  # slow answers: the switch takes a while
        try:
            switch.click()
            wait_for(lambda: switch.get_attribute("aria-busy") == "true", "pending shown")
            self.assertEqual(switch.text, "In corso…")
            wait_for(lambda: switch.get_attribute("aria-busy") is None, "the confirmation")
        finally:
            self.pump.command("byte-delay 0")
        self.outputs_of(d, "Città Alta", "00001")
        self.pump.command("set-mode nak")
        try:
            switch.click()
            failure = card.find_element(By.CSS_SELECTOR, "[role=alert]")
            wait_for(lambda: "Uscita 5 non commutata" in failure.text, "the failure on the card")
            shot(d, "bridge-page-failure.png")
        finally:
            self.pump.command("set-mode normal")
        self.assertEqual(self.pump.status()[1], "00001")
        switch.click()
        wait_for(lambda: self.pump.status()[1] == "00000", "switched back")
        wait_for(lambda: failure.text == "", "the failure cleared by the next switch")

    def test_the_keyboard_alone_switches_an_output(self):
        d = self.driver
        self.outputs_of(d, "Città Alta", "00000")
        d.find_element(By.TAG_NAME, "body").click()
        target = region(d, "Città Alta").find_elements(By.CSS_SELECTOR, "[role=switch]")[1]
        # Tab from the top of the page until the second switch of Città Alta has the focus.
        for _ in range(60):
            d.switch_to.active_element.send_keys(Keys.TAB)
            if d.switch_to.active_element == target:
                break
        self.assertEqual(d.switch_to.active_element, target)
        d.switch_to.active_element.send_keys(Keys.SPACE)
        wait_for(lambda: self.pump.status()[1] == "01000", "output 2 on by Space")
        self.outputs_of(d, "Città Alta", "01000")
        d.switch_to.active_element.send_keys(Keys.ENTER)
        wait_for(lambda: self.pump.status()[1] == "00000", "output 2 off by Enter")
        self.outputs_of(d, "Città Alta", "00000")

    def test_a_module_never_read_or_offline_is_grey_and_cannot_be_switched(self):
        d = self.driver
        wait_for(lambda: states(d, "Spento", "switch") == "-----", "a module never read greyed")
        self.assertEqual(states(d, "Spento", "checkbox"), "-----")
        region(d, "Spento").find_elements(By.CSS_SELECTOR, "[role=switch]")[0].click()
        self.outputs_of(d, "Caldaia", "00001")
        self.boiler.command("mode silent")
        try:
            wait_for(lambda: states(d, "Caldaia", "switch") == "-----", "offline greyed")
            self.assertEqual(states(d, "Caldaia", "checkbox"), "-----")
            colour = d.execute_script(
                "return getComputedStyle(arguments[0].querySelector('[role=switch]'))"
                ".backgroundColor", region(d, "Caldaia"))
            self.assertEqual(colour, "rgb(138, 144, 153)")
            switch = region(d, "Caldaia").find_elements(By.CSS_SELECTOR, "[role=switch]")[0]
            switch.click()
            # A refused click sends nothing, so it never shows as pending.
            self.assertNotIn("pending", switch.get_attribute("class"))
            self.assertEqual(self.boiler.status()[1], "00001")
        finally:
            self.boiler.command("mode normal")
        wait_for(lambda: states(d, "Caldaia", "switch") == "00001", "online again")


class PhoneAndLanguage(unittest.TestCase):
    def test_phone_width_and_the_languages_rule(self):
        with TempFolder() as folder:
            sim = Sim(inputs="01000")
            bridge = Bridge(folder)
            bridge.write_list([("Serra Nord con un nome lungo", sim.port,
                                ["Temperatura", "Umidità", "Porta", "Finestra", "Fumo"],
                                ["Ventilatore", "Irrigazione", "Luce", "Riscaldamento", "Allarme"])])
            bridge.start()
            try:
                cases = [
                    ("en-GB,it", "Kavrel - Plant", "Inputs"),
                    ("it,en", "Kavrel - Impianto", "Ingressi"),
                    ("de-DE,fr", "Kavrel - Impianto", "Ingressi"),
                    ("de-DE,en-US,it", "Kavrel - Plant", "Inputs"),
                ]
                for languages, title, heading in cases:
                    with self.subTest(languages=languages):
                        d = browser(languages=languages, width=360, height=740)
                        try:
                            d.get(bridge.url)
                            wait_for(lambda: states(d, "Serra Nord con un nome lungo",
                                                    "checkbox") == "01000", "the card")
                            self.assertEqual(d.find_element(By.ID, "title").text, title)
                            self.assertEqual(d.find_element(By.CSS_SELECTOR, "h3").text.lower(),
                                             heading.lower())
                            widths = d.execute_script(
                                "return [document.documentElement.scrollWidth,"
                                " document.documentElement.clientWidth]")
                            self.assertLessEqual(widths[0], widths[1], "horizontal scrolling")
                            if languages.startswith("it"):
                                shot(d, "bridge-page-phone.png")
                        finally:
                            d.quit()
            finally:
                bridge.stop()
                sim.stop()


class Reconnection(unittest.TestCase):
    def test_the_page_says_it_is_disconnected_and_comes_back_by_itself(self):
        with TempFolder() as folder:
            sim = Sim(outputs="10000")
            bridge = Bridge(folder)
            bridge.write_list([("Pozzo", sim.port, labels("IN"), labels("OUT"))])
            bridge.start()
            d = browser()
            try:
                d.get(bridge.url)
                wait_for(lambda: states(d, "Pozzo", "switch") == "10000", "the card")
                bridge.stop()
                wait_for(lambda: "Scollegato" in d.find_element(By.ID, "link").text,
                         "the page to say it is disconnected")
                self.assertEqual(states(d, "Pozzo", "switch"), "-----")
                bridge.start()
                wait_for(lambda: d.find_element(By.ID, "link").text == "Collegato al bridge",
                         "the page to reconnect")
                wait_for(lambda: states(d, "Pozzo", "switch") == "10000", "the card live again")
            finally:
                d.quit()
                bridge.stop()
                sim.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
