#!/usr/bin/python3
r"""What a screen reader sees of the monitor, read through the accessibility bus.

  atspi_probe.py tree PID            the window's tree: one row per shown object,
                                     "role | name | value", indented by depth
  atspi_probe.py get PID ROLE NAME   "name | value | description | states" of the
                                     first shown object of that role and name
  atspi_probe.py focused PID         "role | name" of the object with the focus
  atspi_probe.py listen FILE         writes each event, one a line, "type | role |
                                     name | detail1 | data"; "ready" once listening

The data of an event is its any_data when that is a text or a number; for a selection
change it is the name of the selected object under the source (a combo box's chosen
option, one level below its list).

The value of an object is what its text interface holds, else its numeric value, else
nothing. Line feeds are written as \n, so that each object is one row.
"""

import sys

import pyatspi


def escaped(text):
    return str(text).replace("\\", "\\\\").replace("\n", "\\n").replace("|", "\\|")


def value_of(acc):
    try:
        text = acc.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        pass
    try:
        return str(acc.queryValue().currentValue)
    except NotImplementedError:
        return ""


def shown(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(acc, depth=0):
    yield depth, acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None and shown(child):
            yield from walk(child, depth + 1)


def top_levels(pid):
    app = application(pid)
    if app is None:
        return []
    return [w for w in app if w is not None and shown(w)]


def tree(pid):
    rows = []
    for window in top_levels(pid):
        for depth, acc in walk(window):
            rows.append("%s%s | %s | %s" % ("  " * depth, acc.getRoleName(),
                                            escaped(acc.name), escaped(value_of(acc))))
    return rows


def find(pid, match):
    """The first shown object of the window that match accepts, or None."""
    for window in top_levels(pid):
        for _, acc in walk(window):
            if match(acc):
                return acc
    return None


def states(acc):
    present = acc.getState().getStates()
    return ",".join(sorted(pyatspi.stateToString(s) for s in present))


def selected_under(acc, depth=2):
    """The name of the first selected object up to depth levels under acc, shown or not."""
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None:
            continue
        if child.getState().contains(pyatspi.STATE_SELECTED):
            return child.name
        found = selected_under(child, depth - 1) if depth > 1 else ""
        if found:
            return found
    return ""


def listen(path):
    out = open(path, "a", buffering=1)

    def heard(event):
        source = event.source
        role = source.getRoleName() if source is not None else ""
        name = source.name if source is not None else ""
        data = event.any_data if isinstance(event.any_data, (str, int)) else ""
        if event.type.startswith("object:selection-changed") and source is not None:
            data = selected_under(source)
        out.write("%s | %s | %s | %s | %s\n" % (event.type, role, escaped(name), event.detail1,
                                                escaped(data)))

    # As a screen reader does, for values too: the toolkit sends a combo box's choice only
    # while someone listens for them.
    pyatspi.Registry.registerEventListener(
        heard, "object:text-changed", "object:state-changed:showing", "object:selection-changed",
        "object:value-changed", "object:state-changed:focused",
        "object:property-change:accessible-name", "focus:")
    out.write("ready\n")
    pyatspi.Registry.start()


def main(argv):
    if len(argv) >= 2 and argv[0] == "listen":
        listen(argv[1])
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    command, pid = argv[0], int(argv[1])
    if command == "tree":
        rows = tree(pid)
        print("\n".join(rows))
        return 0 if rows else 1
    if command == "get" and len(argv) == 4:
        role, name = argv[2], argv[3]
        acc = find(pid, lambda a: a.getRoleName() == role and a.name == name)
        if acc is None:
            return 1
        print("%s | %s | %s | %s" % (escaped(acc.name), escaped(value_of(acc)),
                                     escaped(acc.description), states(acc)))
        return 0
    if command == "focused":
        acc = find(pid, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))
        if acc is None:
            return 1
        print("%s | %s" % (acc.getRoleName(), escaped(acc.name)))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
