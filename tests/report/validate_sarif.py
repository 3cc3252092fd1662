#!/usr/bin/python3
"""Validates a SARIF file against the official 2.1.0 schema, then prints one
line per result: ruleId, level, uri, startLine and fingerprint, tab-separated."""
import json
import sys

import jsonschema

schema_path, sarif_path = sys.argv[1], sys.argv[2]
with open(schema_path, encoding="utf-8") as f:
    schema = json.load(f)
with open(sarif_path, encoding="utf-8") as f:
    document = json.load(f)
jsonschema.validate(document, schema)
run = document["runs"][0]
rules = {rule["id"] for rule in run["tool"]["driver"]["rules"]}
for result in run["results"]:
    assert result["ruleId"] in rules, result["ruleId"]
    location = result["locations"][0]["physicalLocation"]
    print("\t".join([result["ruleId"], result["level"], location["artifactLocation"]["uri"],
                     str(location["region"]["startLine"]), result["partialFingerprints"]["primaryLocationLineHash"]]))
