#!/usr/bin/env python3
"""Checks the lines of a `tandor-update ... --json` run against the events' JSON Schema.

Usage: check_events.py SCHEMA EVENTS

Every line of EVENTS must be one JSON object valid against SCHEMA (checked with the jsonschema
package, Debian's python3-jsonschema). Prints each invalid line with the reasons and ends with
status 1 when there is one, 2 when the schema itself is not valid, 0 otherwise.
"""
import json
import sys

import jsonschema


def main(schema_path, events_path):
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    validator_class = jsonschema.validators.validator_for(schema)
    try:
        validator_class.check_schema(schema)
    except jsonschema.exceptions.SchemaError as error:
        print(f"{schema_path}: not a valid schema: {error.message}")
        return 2
    validator = validator_class(schema, format_checker=validator_class.FORMAT_CHECKER)

    problems = 0
    count = 0
    with open(events_path, encoding="utf-8") as events:
        for number, line in enumerate(events, start=1):
            count += 1
            try:
                event = json.loads(line)
            except json.JSONDecodeError as error:
                print(f"line {number}: not JSON ({error}): {line.rstrip()}")
                problems += 1
                continue
            errors = sorted(validator.iter_errors(event), key=lambda e: list(e.absolute_path))
            for error in errors:
                where = "/".join(str(part) for part in error.absolute_path) or "(object)"
                print(f"line {number}: {where}: {error.message}")
            if errors:
                print(f"line {number}: {line.rstrip()}")
                problems += 1
    if count == 0:
        print(f"{events_path}: no events")
        return 1
    print(f"{count} events, {problems} invalid")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(64)
    sys.exit(main(sys.argv[1], sys.argv[2]))
