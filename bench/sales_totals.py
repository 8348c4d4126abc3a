#!/usr/bin/env python3
"""The yardstick of the report comparison: reads gzip daily sales reports with
the standard library (gzip + csv) and makes the sums the app makes: units of
downloads, units per app, proceeds (per-unit proceeds x units) per currency."""
import csv
import gzip
import sys
from collections import defaultdict

DOWNLOADS = {"1", "1F", "1T", "F1", "7F"}


def number(cell):
    try:
        return float(cell)
    except ValueError:
        return 0.0


def main(paths):
    units = 0.0
    by_app = defaultdict(float)
    proceeds = defaultdict(float)
    for path in paths:
        with gzip.open(path, "rt", encoding="utf-8", newline="") as report:
            rows = csv.reader(report, delimiter="\t")
            header = next(rows)
            at = {name: i for i, name in enumerate(header)}
            u, p, t = at["Units"], at["Developer Proceeds"], at["Product Type Identifier"]
            cur, cust, app = at["Currency of Proceeds"], at["Customer Currency"], at["Apple Identifier"]
            for row in rows:
                if len(row) <= max(u, p, t):
                    continue
                n = number(row[u])
                if row[t] in DOWNLOADS:
                    units += n
                    by_app[row[app]] += n
                currency = row[cur] or row[cust]
                proceeds[currency.upper()] += number(row[p]) * n
    print(f"units {round(units)}")
    print("usd %.2f" % proceeds.get("USD", 0.0))


if __name__ == "__main__":
    main(sys.argv[1:])
