"""Screenshots of kavrel-bridge's page at desktop and phone width, taken by
headless chromium inside the demo's private namespace: page-shots.py URL DIR."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "web"))
from plant import browser, states  # noqa: E402

url, folder = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)
for name, width, height in [("page-desktop.png", 1200, 620), ("page-phone.png", 360, 1100)]:
    driver = browser(width=width, height=height)
    try:
        driver.get(url)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and states(driver, "Caldaia", "switch") in (None,
                                                                                       "-----"):
            time.sleep(0.05)
        path = os.path.join(folder, name)
        driver.save_screenshot(path)
        print("  " + path)
    finally:
        driver.quit()
