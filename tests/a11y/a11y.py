"""What the accessibility tests share: starting a program on the AT-SPI bus,
finding its objects as a screen reader does, waiting on conditions."""
import os
import sys
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = 20.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def pump():
    """Lets the AT-SPI library deliver the events it has received."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def step(text):
    """Says where the test is, so that a hang or failure shows its place."""
    print(f"  .. {text}", file=sys.stderr, flush=True)


def wait_for(what, condition, timeout=TIMEOUT):
    step(f"waiting for {what}")
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        pump()
        try:
            last = condition()
        except Exception:  # an object may vanish while it is read
            last = None
        if last:
            return last
        time.sleep(0.05)
    raise Failure(f"timed out waiting for {what}")


def role(acc):
    return acc.getRoleName()


def states(acc):
    return acc.getState()


def has(acc, state):
    return states(acc).contains(state)


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def walk(acc):
    """Every object under acc, depth first, acc first."""
    yield acc
    for child in children(acc):
        if child is not None:
            yield from walk(child)


def find(root, role_name=None, name=None, showing=True):
    found = []
    for acc in walk(root):
        if role_name is not None and role(acc) != role_name:
            continue
        if name is not None and acc.name != name:
            continue
        if showing and not has(acc, pyatspi.STATE_SHOWING):
            continue
        found.append(acc)
    return found


def one(root, role_name, name):
    found = find(root, role_name, name)
    check(len(found) == 1, f"expected one showing {role_name} named {name!r}, found {len(found)}: "
          + describe_tree(root))
    return found[0]


def actions(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def act(acc, name):
    names = actions(acc)
    check(name in names, f"{role(acc)} {acc.name!r} has no action {name!r} (has {names})")
    acc.queryAction().doAction(names.index(name))


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def describe(acc):
    flags = [s for s, v in (("checked", pyatspi.STATE_CHECKED), ("indeterminate", pyatspi.STATE_INDETERMINATE),
                            ("read-only", pyatspi.STATE_READ_ONLY), ("focusable", pyatspi.STATE_FOCUSABLE))
             if has(acc, v)]
    return f"{role(acc)} {acc.name!r} [{', '.join(flags)}]"


def describe_tree(root):
    return "\n" + "\n".join("  " + describe(acc) for acc in walk(root)
                            if has(acc, pyatspi.STATE_SHOWING))


def find_application(name, process):
    def search():
        if process.poll() is not None:
            raise Failure(f"{name} ended with status {process.returncode}")
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app is not None and app.name == name:
                return app
        return None
    return wait_for(f"{name} on the accessibility bus", search)


def language_environment(language):
    """The environment of a user who reads `language` ("it" or "en")."""
    env = dict(os.environ)
    for key in ("LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"):
        env.pop(key, None)
    env["LANG"] = "C.UTF-8"
    env["LANGUAGE"] = {"it": "it:en", "en": "en"}[language]
    return env


def run_cases(cases, argv):
    """Runs the test for the language given on the command line."""
    language = argv[1]
    failures = 0
    for name, case in cases:
        try:
            case(language)
            print(f"ok   {name} ({language})")
        except Failure as error:
            failures += 1
            print(f"FAIL {name} ({language}): {error}")
    return 1 if failures else 0
