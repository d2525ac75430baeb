#!/usr/bin/env python3
"""Drives headless Chromium over its DevTools pipe (no extra packages): opens a page, waits
until a JavaScript condition holds, reads a JavaScript value, takes a screenshot.

    browser_page.py URL WAIT_EXPRESSION READ_EXPRESSION [SCREENSHOT.png
                    [--then COMMAND WAIT_EXPRESSION]...]

Prints the value READ_EXPRESSION gives (as JSON) once WAIT_EXPRESSION is true; then, with the
same page still open, runs each COMMAND (a shell command) and waits for its WAIT_EXPRESSION.
Exits 1 when a condition does not become true within 60 s."""
import base64
import json
import os
import subprocess
import sys
import time

# The browser itself: Debian's /usr/bin/chromium is a shell script around it.
CHROMIUM = next((path for path in ("/usr/lib/chromium/chromium", "/usr/bin/chromium")
                 if os.path.exists(path)), "chromium")


class Browser:
    def __init__(self):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        self.process = subprocess.Popen(
            [CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             "--window-size=1280,720", "--remote-debugging-pipe", "about:blank"],
            close_fds=False,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=lambda: self._pipe_ends_at_3_and_4(to_browser_read, from_browser_write))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.session = None

    @staticmethod
    def _pipe_ends_at_3_and_4(read_end, write_end):
        # In the child: the browser reads commands on 3 and answers on 4. Moved out of the
        # way first, so that neither end overwrites the other, and left open across exec.
        os.dup2(read_end, 100)
        os.dup2(write_end, 101)
        os.dup2(100, 3, inheritable=True)
        os.dup2(101, 4, inheritable=True)

    def call(self, method, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 65536)
                if not chunk:
                    raise RuntimeError("the browser closed its pipe")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            answer = json.loads(raw)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer["result"]

    def open(self, url):
        target = self.call("Target.createTarget", url=url)["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target,
                                 flatten=True)["sessionId"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result["result"].get("value")

    def close(self):
        self.process.kill()
        self.process.wait()


def wait_until(browser, condition):
    deadline = time.time() + 60
    while not browser.evaluate(condition):
        if time.time() > deadline:
            print("not true within 60 s: %s" % condition, file=sys.stderr)
            return False
        time.sleep(0.2)
    return True


def main():
    url, wait, read = sys.argv[1:4]
    rest = sys.argv[4:]
    screenshot = rest.pop(0) if rest and rest[0] != "--then" else None
    browser = Browser()
    try:
        browser.open(url)
        if not wait_until(browser, wait):
            return 1
        print(json.dumps(browser.evaluate(read)))
        if screenshot:
            data = browser.call("Page.captureScreenshot", format="png")["data"]
            with open(screenshot, "wb") as out:
                out.write(base64.b64decode(data))
        while rest:
            if len(rest) < 3 or rest[0] != "--then":
                print("expected --then COMMAND WAIT_EXPRESSION", file=sys.stderr)
                return 2
            command, condition = rest[1], rest[2]
            rest = rest[3:]
            subprocess.run(command, shell=True, check=True)
            if not wait_until(browser, condition):
                return 1
        return 0
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main())
