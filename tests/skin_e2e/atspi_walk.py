#!/usr/bin/python3
"""What a screen reader sees of a running program, over AT-SPI.

    atspi_walk.py APP walk                 prints the program's accessible tree as JSON
    atspi_walk.py APP press ROLE NAME      does the press action of the control so named
    atspi_walk.py APP set-value ROLE NAME V  sets the value of the control so named

APP is the application's name in the AT-SPI registry. The program is waited for up to 20
seconds; exit status 2 when it never shows up (its AT-SPI bridge is off), 3 when the control is
not found, 0 otherwise. Each node of the walk: role, name, description, states, the value
(current, minimum, maximum, increment) when it has one, its actions with their key bindings,
and its children.
"""
import json
import sys
import time

import pyatspi

STATES = {
    "showing": pyatspi.STATE_SHOWING,
    "visible": pyatspi.STATE_VISIBLE,
    "focusable": pyatspi.STATE_FOCUSABLE,
    "focused": pyatspi.STATE_FOCUSED,
    "enabled": pyatspi.STATE_ENABLED,
    "checkable": pyatspi.STATE_CHECKABLE,
    "checked": pyatspi.STATE_CHECKED,
    "selectable": pyatspi.STATE_SELECTABLE,
    "selected": pyatspi.STATE_SELECTED,
    "pressed": pyatspi.STATE_PRESSED,
}


def find_application(name, wait_seconds=20):
    deadline = time.time() + wait_seconds
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        if time.time() > deadline:
            return None
        time.sleep(0.2)


def describe(node, depth=0):
    state = node.getState()
    entry = {
        "role": node.getRoleName(),
        "name": node.name or "",
        "description": node.description or "",
        "states": [label for label, s in STATES.items() if state.contains(s)],
        "children": [],
    }
    try:
        value = node.queryValue()
        entry["value"] = {
            "current": value.currentValue,
            "minimum": value.minimumValue,
            "maximum": value.maximumValue,
            "increment": value.minimumIncrement,
        }
    except NotImplementedError:
        pass
    try:
        action = node.queryAction()
        entry["actions"] = [{"name": action.getName(i), "keys": action.getKeyBinding(i)} for i in range(action.nActions)]
    except NotImplementedError:
        pass
    if depth < 12:
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                entry["children"].append(describe(child, depth + 1))
    return entry


def find_control(node, role, name):
    if node.name == name and node.getRoleName() == role:
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            found = find_control(child, role, name)
            if found is not None:
                return found
    return None


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 64
    app = find_application(sys.argv[1])
    if app is None:
        print("the application %r is not in the AT-SPI registry" % sys.argv[1], file=sys.stderr)
        return 2
    command = sys.argv[2]
    if command == "walk":
        print(json.dumps(describe(app)))
        return 0
    control = find_control(app, sys.argv[3], sys.argv[4])
    if control is None:
        print("no %s named %r" % (sys.argv[3], sys.argv[4]), file=sys.stderr)
        return 3
    if command == "press":
        action = control.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press"))
        return 0
    if command == "set-value":
        control.queryValue().currentValue = float(sys.argv[5])
        return 0
    print("unknown command %r" % command, file=sys.stderr)
    return 64


if __name__ == "__main__":
    sys.exit(main())
