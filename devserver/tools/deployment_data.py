"""Reads the deployment data (product codes, library identifiers) from DeploymentData.cpp,
so that the development server's packages and archives always match what Libranto asks for."""
import re

GUID = re.compile(r'^\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}$')
EXPECTED = {"g_serverProductCodes": 8, "g_altServerProductCodes": 9, "g_libraryGuids": 13}


def read(path):
    """Returns {table name: [GUID text, ...]} for the three tables; raises ValueError when a
    table is missing, has the wrong count, or holds something other than a GUID."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"//[^\n]*", "", text)  # comments may hold braces and quotes
    tables = {}
    for name, count in EXPECTED.items():
        match = re.search(re.escape(name) + r"\s*=\s*\{(.*?)\};", text, re.S)
        if not match:
            raise ValueError(f"{path}: table {name} not found")
        values = re.findall(r'L"([^"]*)"', match.group(1))
        if len(values) != count:
            raise ValueError(f"{path}: {name} holds {len(values)} values, expected {count}")
        for value in values:
            if not GUID.match(value):
                raise ValueError(f"{path}: {name} holds {value!r}, not a GUID")
        tables[name] = values
    return tables
