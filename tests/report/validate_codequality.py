#!/usr/bin/python3
"""Validates a code quality report against the schema written from GitLab's
documentation, checks that no two issues share a fingerprint (GitLab shows
only the first of them), then prints one line per issue: fingerprint,
severity, check_name, path and line, tab-separated."""
import json
import sys

import jsonschema

schema_path, report_path = sys.argv[1], sys.argv[2]
with open(schema_path, encoding="utf-8") as f:
    schema = json.load(f)
with open(report_path, encoding="utf-8") as f:
    issues = json.load(f)
jsonschema.validate(issues, schema)
seen = set()
for issue in issues:
    assert issue["fingerprint"] not in seen, "fingerprint shared: " + issue["fingerprint"]
    seen.add(issue["fingerprint"])
    location = issue["location"]
    print("\t".join([issue["fingerprint"], issue["severity"], issue["check_name"], location["path"],
                     str(location["lines"]["begin"])]))
