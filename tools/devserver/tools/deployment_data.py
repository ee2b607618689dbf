"""Reads the deployment data (product codes, the library catalog) from DeploymentData.cpp, so
that the development server's packages and archives, and the tests, always match what
Libranto asks for."""
import collections
import re

GUID = re.compile(r'^\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}$')
PRODUCT_TABLES = {"g_serverProductCodes": 8, "g_altServerProductCodes": 9}
CATALOG_SIZE = 13

# One library of the catalog, as a row of g_catalog.
Library = collections.namedtuple("Library", "code name archive identifier")


def _table(text, path, name):
    match = re.search(re.escape(name) + r"\s*=\s*\{(.*?)\};", text, re.S)
    if not match:
        raise ValueError(f"{path}: table {name} not found")
    return match.group(1)


def _check_guid(path, name, value):
    if not GUID.match(value):
        raise ValueError(f"{path}: {name} holds {value!r}, not a GUID")


def read(path):
    """Returns {table name: [GUID text, ...]} for the two product-code tables, and under
    "g_catalog" the thirteen libraries (Library rows) in catalog order; raises ValueError when a
    table is missing, has the wrong count, or holds something other than a GUID where one
    belongs."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"//[^\n]*", "", text)  # comments may hold braces and quotes
    tables = {}
    for name, count in PRODUCT_TABLES.items():
        values = re.findall(r'L"([^"]*)"', _table(text, path, name))
        if len(values) != count:
            raise ValueError(f"{path}: {name} holds {len(values)} values, expected {count}")
        for value in values:
            _check_guid(path, name, value)
        tables[name] = values
    catalog_text = re.search(r"g_catalog\s*=\s*\{\{(.*?)\}\};", text, re.S)
    if not catalog_text:
        raise ValueError(f"{path}: table g_catalog not found")
    rows = re.findall(r'\{\s*L"([^"]*)"\s*,\s*L"([^"]*)"\s*,\s*L"([^"]*)"\s*,\s*L"([^"]*)"\s*\}',
                      catalog_text.group(1))
    if len(rows) != CATALOG_SIZE:
        raise ValueError(f"{path}: g_catalog holds {len(rows)} rows, expected {CATALOG_SIZE}")
    for row in rows:
        _check_guid(path, "g_catalog", row[3])
    tables["g_catalog"] = [Library(*row) for row in rows]
    return tables
