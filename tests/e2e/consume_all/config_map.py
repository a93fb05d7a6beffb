#!/usr/bin/python3
"""A MAP of every parameter of one configuration of an ESCAPE database in SQLite (an Access file's tables
copied into SQLite), on consecutive channels, made as the demo workspace's MAP is (tools/fixtures/demo.py).

    config_map.py DATABASE.db CONFIGURATION OUTPUT.map
"""
import os
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "..", "tools", "fixtures"))

import demo  # noqa: E402
import map_writer  # noqa: E402
import registry_builder  # noqa: E402


def database_rows(path):
    """Every table of the database as a list of row dicts, by table name."""
    connection = sqlite3.connect(path)
    connection.row_factory = sqlite3.Row
    tables = [name for (name,) in connection.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
    rows = {table: [dict(row) for row in connection.execute('SELECT * FROM "%s"' % table.replace('"', '""'))]
            for table in tables}
    connection.close()
    return rows


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: config_map.py DATABASE.db CONFIGURATION OUTPUT.map\n")
        return 2
    entries = demo.map_entries(database_rows(argv[1]), int(argv[2]))
    registry_builder.write_file(argv[3], map_writer.map_file(entries))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
