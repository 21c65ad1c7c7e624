#!/usr/bin/env python3
"""Publishes the fixture project as Web-based help and searches it in
headless Chromium, opened from disk (file://, each frame its own origin).

usage: browser_search.py QP_PUBLISH FIXTURE_FOLDER CHROMIUM CHROMEDRIVER

For each case: the Search tab of the toolbar, a keyword typed into the search
form, the expected page listed in the results frame, and the page opened in
the main frame by a click on its link.
"""
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait


def publish(qp_publish, fixture, work, charset):
    """Copies the fixture project, sets its character set, publishes it."""
    project = os.path.join(work, "project-" + charset)
    shutil.copytree(fixture, project)
    qpj = os.path.join(project, "Fixture.qpj")
    with open(qpj, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r'val3="ISO-8859-1"', 'val3="%s"' % charset, text)
    with open(qpj, "w", encoding="utf-8") as f:
        f.write(text)
    out = os.path.join(work, "help-" + charset)
    result = subprocess.run([qp_publish, qpj, "web", out], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("qp-publish failed (%d):\n%s" % (result.returncode, result.stderr))
    return out


def browser(chromium, chromedriver):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--window-size=1200,800"):
        options.add_argument(flag)
    return webdriver.Chrome(service=Service(chromedriver), options=options)


def frames(driver, *names):
    driver.switch_to.default_content()
    for name in names:
        WebDriverWait(driver, 20).until(EC.frame_to_be_available_and_switch_to_it((By.NAME, name)))


def serve(folder):
    """Serves the folder on the loopback address; returns the server and its base address."""
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    handler.log_message = lambda *args: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def search(driver, base, query, title, path, heading):
    driver.get(base + "index.html")
    start_windows = len(driver.window_handles)
    frames(driver, "qptoolbar")
    WebDriverWait(driver, 20).until(EC.element_to_be_clickable((By.LINK_TEXT, "Search"))).click()

    frames(driver, "qptoc", "qpsearch")
    box = WebDriverWait(driver, 20).until(EC.presence_of_element_located((By.ID, "qpquery")))
    box.send_keys(query)
    driver.find_element(By.ID, "qpgo").click()

    frames(driver, "qptoc", "qpresults")
    links = WebDriverWait(driver, 20).until(
        lambda d: d.find_elements(By.CSS_SELECTOR, ".qpresult a") or False)
    texts = [link.text for link in links]
    if title not in texts:
        raise AssertionError("%r not among the results %r for %r" % (title, texts, query))
    link = links[texts.index(title)]
    if link.get_attribute("target") != "qpmain":
        raise AssertionError("the result does not open in the main frame")
    link.click()

    frames(driver, "qpmain")
    WebDriverWait(driver, 20).until(lambda d: d.execute_script("return location.href").endswith(path))
    found = WebDriverWait(driver, 20).until(EC.presence_of_element_located((By.TAG_NAME, "h1"))).text
    if found != heading:
        raise AssertionError("the main frame shows %r, not %r" % (found, heading))
    if len(driver.window_handles) != start_windows:
        raise AssertionError("a link opened a new window instead of a frame")


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    qp_publish, fixture, chromium, chromedriver = sys.argv[1:]
    work = tempfile.mkdtemp(prefix="qp-browser-")
    driver = None
    server = None
    try:
        utf8 = publish(qp_publish, fixture, work, "UTF-8")
        latin1 = publish(qp_publish, fixture, work, "ISO-8859-1")
        driver = browser(chromium, chromedriver)
        server, http_base = serve(latin1)
        utf8_disk = "file://" + utf8 + "/"
        latin1_disk = "file://" + latin1 + "/"
        cases = [
            (utf8_disk, "advanced", "Deep Dive", "Guide/Advanced/deep.html", "Deep dive"),
            (utf8_disk, "printing", "My Page", "Guide/My%20Page.html", "My Page"),
            (latin1_disk, "café", "\u00dcberblick", "Reference/intro.html", "Overview"),
            (latin1_disk, "\u00fcberblick", "\u00dcberblick", "Reference/intro.html", "Overview"),
            (latin1_disk, "</script>", 'Quote "it" \\ </script> ##NAVBG##', "Reference/quote.html", "Quoting"),
            (http_base, "café", "\u00dcberblick", "Reference/intro.html", "Overview"),
        ]
        for base, query, title, path, heading in cases:
            search(driver, base, query, title, path, heading)
            print("ok: %s %r -> %s" % (base, query, path))
        print("%d passed, 0 failed" % len(cases))
        return 0
    finally:
        if driver is not None:
            driver.quit()
        if server is not None:
            server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
