#!/usr/bin/env python3
"""Writes the careless host's table: every operation of the public headers, called once with each of
its pointer arguments null in turn and once with an engine object of another kind for each object it
takes. The headers are read as written (one declaration per statement, `virtual ... = 0;` in the
interfaces, `KORVANEL_API ...;` for the flat functions); a declaration the reader cannot take apart
stops the build, so that no operation goes untested unnoticed.

usage: careless_table.py INCLUDE_DIR OUTPUT"""

import os
import re
import sys

# The C++ headers whose interfaces are called, and the C headers whose functions are.
INTERFACE_HEADERS = [
    "Charts.hpp", "Controllers.hpp", "DsgnBoat.hpp", "DsgnFloater.hpp", "DsgnFrame.hpp", "DsgnScenery.hpp",
    "Geodesy.hpp", "Grid.hpp", "KDQFile.hpp", "Physics.hpp", "Sim.hpp", "SimDsgnMesh.hpp", "SimObj.hpp",
    "SimScenery.hpp",
]
FLAT_HEADERS = [
    "Charts.h", "DsgnBoat.h", "DsgnFloater.h", "DsgnScenery.h", "Geodesy.h", "Grid.h", "KDQFile.h", "ModelIO.h",
    "Physics.h", "Sim.h", "SimDsgnMesh.h", "SimMesh.h", "SimObj.h", "SimScenery.h",
]


# Operations whose result the caller owns and deletes.
OWNED_RESULTS = {"IControllerManager::CreateControllerAbs", "IControllerManager::CreateControllerRel",
                 "IDsgnRootFrame::CreateProperties"}


# Arguments that the call takes over when it succeeds: their valid value is the null the header allows,
# so that the world does not delete an object that the call's result already owns.
TAKEN_OVER = {("SimSceneCreate", "scenery")}


class HeaderError(Exception):
    pass


def preprocess(text):
    """Comments out, and the branches a C++ host outside the engine sees."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    out, stack = [], []
    for line in text.split("\n"):
        s = line.strip()
        if s.startswith("#"):
            word = s[1:].strip().split()
            word = word[0] if word else ""
            if word in ("if", "ifdef", "ifndef"):
                cond = s.split(None, 1)[1] if len(s.split(None, 1)) > 1 else ""
                if word == "ifdef":
                    cond = cond.split()[0]
                    keep = cond == "__cplusplus"
                elif word == "ifndef":
                    keep = cond.split()[0] != "__cplusplus"
                else:
                    keep = "KORVANEL_INTERNAL" not in cond
                stack.append(keep)
            elif word == "else":
                stack[-1] = not stack[-1]
            elif word == "endif":
                stack.pop()
            out.append("")
            continue
        out.append(line if all(stack) else "")
    return "\n".join(out)


def split_params(text):
    """Top-level commas of a parameter list."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "(<[":
            depth += 1
        elif ch in ")>]":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    if parts == ["void"]:
        return []
    return parts


def parse_param(text):
    """(type, name) of one parameter; function pointers keep their whole text as the type."""
    if "=" in text:
        text = text.split("=")[0].strip()
    m = re.match(r"^(.*\(\s*\*\s*)(\w+)(\s*\).*)$", text)
    if m:
        return (m.group(1) + m.group(3)).strip(), m.group(2)
    m = re.match(r"^(.*?)(\w+)\s*\[\s*\w*\s*\]$", text)
    if m:
        return re.sub(r"\s+", " ", m.group(1)).strip() + "*", m.group(2)
    m = re.match(r"^(.*?[\s\*&])(\w+)$", text)
    if not m:
        raise HeaderError("parameter without a name: " + text)
    return re.sub(r"\s+", " ", m.group(1)).strip(), m.group(2)


def statements(body):
    """Statements of a class body or a file at its own level: (text, has a body in braces)."""
    out, depth, cur = [], 0, ""
    for ch in body:
        if ch == "{":
            depth += 1
            if depth == 1:
                continue
        elif ch == "}":
            depth -= 1
            if depth == 0:
                out.append((cur.strip(), True))
                cur = ""
                continue
        if depth > 0:
            continue
        if ch == ";":
            out.append((cur.strip(), False))
            cur = ""
        else:
            cur += ch
    return out


def class_bodies(text):
    """(name, base, body) of each class defined at file level."""
    out = []
    for m in re.finditer(r"\bclass\s+(\w+)\s*(?:final\s*)?(?::\s*public\s+(\w+)\s*)?\{", text):
        start = m.end()
        depth, i = 1, start
        while depth:
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
            i += 1
        out.append((m.group(1), m.group(2), text[start:i - 1]))
    return out


def parse_operation(decl, where):
    decl = re.sub(r"\s+", " ", decl).strip()
    m = re.match(r"^(.*?)\b(\w+)\s*\((.*)\)\s*(const)?\s*(?:=\s*0)?$", decl)
    if not m:
        raise HeaderError(f"{where}: cannot read '{decl}'")
    params = [parse_param(p) for p in split_params(m.group(3))]
    return {"ret": m.group(1).strip(), "name": m.group(2), "params": params, "const": bool(m.group(4))}


def read_interfaces(include):
    interfaces = {}
    for header in INTERFACE_HEADERS:
        text = preprocess(open(os.path.join(include, header), encoding="utf-8").read())
        for name, base, body in class_bodies(text):
            ops, host_made = [], False
            for stmt, has_body in statements(body):
                stmt = re.sub(r"^(public|protected|private)\s*:\s*", "", stmt.strip())
                if not stmt.startswith("virtual"):
                    continue
                if "~" in stmt or has_body:
                    # A class with a virtual destructor or a defined virtual is one a host implements.
                    host_made = True
                    continue
                if not re.search(r"=\s*0\s*$", stmt):
                    raise HeaderError(f"{header}: {name}: not pure: {stmt}")
                ops.append(parse_operation(stmt[len("virtual"):], f"{header}: {name}"))
            total = len(re.findall(r"\bvirtual\b", body))
            if total != len(ops) + (1 if host_made else 0) and not host_made:
                raise HeaderError(f"{header}: {name}: read {len(ops)} of {total} operations")
            if ops or base:
                interfaces[name] = {"header": header, "base": base, "ops": ops, "host_made": host_made}
    # Only the engine's objects (CObject's descendants) are called; others a host implements or meets
    # only inside its own callbacks.
    def engine_made(name):
        while name in interfaces:
            name = interfaces[name]["base"]
        return name == "CObject"
    for name, info in interfaces.items():
        if not engine_made(name):
            info["host_made"] = True
    return interfaces


def read_functions(include):
    functions = []
    for header in FLAT_HEADERS:
        text = preprocess(open(os.path.join(include, header), encoding="utf-8").read())
        count = len(re.findall(r"\bKORVANEL_API\b", text))
        found = 0
        for stmt, has_body in statements(text):
            for part in re.split(r"(?=\bKORVANEL_API\b)", stmt):
                part = part.strip()
                if not part.startswith("KORVANEL_API"):
                    continue
                op = parse_operation(part[len("KORVANEL_API"):], header)
                op["header"] = header
                functions.append(op)
                found += 1
        if found != count:
            raise HeaderError(f"{header}: read {found} of {count} functions")
    return functions


def base_type(t):
    """The pointee or referee of a parameter type, without const."""
    t = re.sub(r"\bconst\b", "", t)
    t = t.replace("struct ", "").replace("class ", "")
    return re.sub(r"[\s\*&]+", " ", t).strip()


def pointer_depth(t):
    return t.count("*")


def classify(ptype, interfaces):
    """How a parameter is filled: 'value' (a zero), 'callback' (null), 'object' (an engine object of a
    fixture), 'string' (a string record), 'record' (zeroed memory)."""
    if "(" in ptype:
        return "callback"
    if "*" not in ptype and "&" not in ptype:
        return "value"
    base = base_type(ptype)
    if pointer_depth(ptype) > 1:
        return "record"
    if base in ("StrW",):
        return "string"
    if base in interfaces or base.startswith("Kv") and base not in ("KvGUID", "KvFindData") or re.match(r"^C[A-Z]", base):
        return "object"
    return "record"


def pointee(ptype):
    """The type a pointer or reference parameter points to, const kept."""
    t = ptype.strip()
    return t[:-1].strip()


def emit(interfaces, functions, out):
    """The table: one row per case, a name, what the case does, and the call."""
    rows = []
    # Classes a host implements, and the handle that any engine object is: no kind to get wrong.
    host_implemented = {name for name, info in interfaces.items() if info["host_made"]}
    host_implemented |= {"KvSoundDeviceSource", "KvObject"}
    # The engine's containers are no CObjects: a host only passes those an operation handed out.
    host_implemented |= {"CPtrList<CSimMeshDrawQueue>", "CPtrList<CDsgnSceneryDetailMaterial>",
                         "CItemArray<IOVertexStruct>", "CItemArray<IOFaceStruct>"}

    def arg(ptype, kind, how):
        if kind == "value":
            return f"CarelessTableValue<{ptype}>()"
        if kind == "callback":
            return "nullptr"
        if how == "null":
            return "nullptr"
        target = pointee(ptype)
        if how == "wrong":
            return ("*" if ptype.endswith("&") else "") + f"w.WrongKind<{target}>()"
        if kind == "object":
            value = f'w.Object<{target}>("{base_type(ptype)}")'
        elif kind == "string":
            value = "w.Str()"
        else:
            value = f"w.Record<{target}>()"
        return "*" + value if ptype.endswith("&") else value

    def call_args(params, nulled, wrong, owner=""):
        items = []
        for i, (ptype, pname) in enumerate(params):
            how = "null" if i == nulled else "wrong" if i == wrong else "valid"
            if how == "valid" and (owner, pname) in TAKEN_OVER:
                how = "null"
            items.append(arg(ptype, classify(ptype, interfaces), how))
        return ", ".join(items)

    def cases(params):
        found = []
        for i, (ptype, pname) in enumerate(params):
            kind = classify(ptype, interfaces)
            if kind in ("value", "callback"):
                continue
            # A reference cannot be null, but it can be an object of another kind.
            if not ptype.endswith("&"):
                found.append((f"{pname} null", i, -1))
            if kind == "object" and base_type(ptype) not in host_implemented:
                found.append((f"{pname} of another kind", -1, i))
        return found

    def owned(op):
        return op["ret"].startswith("Kv") and op["ret"].endswith("*") and "Create" in op["name"]

    for cls, info in interfaces.items():
        if info["host_made"]:
            continue
        for op in info["ops"]:
            for label, nulled, wrong in cases(op["params"]):
                call = f'w.Object<{cls}>("{cls}")->{op["name"]}({call_args(op["params"], nulled, wrong)})'
                if f"{cls}::{op['name']}" in OWNED_RESULTS:
                    call = f"w.Own({call})"
                rows.append((f"{cls}::{op['name']}", label, call))
    for op in functions:
        has_error = any(n == "error" for _, n in op["params"])
        takes_object = any(classify(t, interfaces) == "object" for t, _ in op["params"])
        if not has_error and not takes_object:
            continue
        for label, nulled, wrong in cases(op["params"]):
            call = f"{op['name']}({call_args(op['params'], nulled, wrong, op['name'])})"
            if owned(op):
                call = f"w.Own({call})"
            rows.append((op["name"], label, call))

    lines = ["// Written by careless_table.py from the public headers; not to be edited.", "",
             "const CarelessTableCase kCarelessTableCases[] = {"]
    for name, label, call in rows:
        lines.append(f'    {{"{name}", "{label}", []([[maybe_unused]] CarelessTableWorld& w) {{ {call}; }}}},')
    lines += ["};", ""]
    content = "\n".join(lines)
    old = open(out, encoding="utf-8").read() if os.path.exists(out) else None
    if old != content:
        with open(out, "w", encoding="utf-8") as f:
            f.write(content)
    return rows


def main():
    include, out = sys.argv[1], sys.argv[2]
    try:
        interfaces = read_interfaces(include)
        functions = read_functions(include)
    except HeaderError as error:
        sys.exit(f"careless_table.py: {error}")
    rows = emit(interfaces, functions, out)
    if "--stats" in sys.argv:
        ops = {r[0] for r in rows}
        print(len(ops), "operations,", len(rows), "cases")


if __name__ == "__main__":
    main()
