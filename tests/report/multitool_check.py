#!/usr/bin/python3
"""Runs Microsoft's SARIF Multitool on SARIF files, once with its default
rules and once with the rules of GitHub's code-scanning service, and fails on
every error or warning it reports. It exits 0 even then, so its own log is
read. Then checks what it does not: every rule has help.markdown and the
driver's semanticVersion is a semantic version.

usage: multitool_check.py MULTITOOL WORK_DIR FILE.sarif..."""
import json
import os
import re
import subprocess
import sys

SEMVER = re.compile(r"^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)"
                    r"(?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?"
                    r"(?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$")


def validator_problems(multitool, work, files, kind):
    log = os.path.join(work, "multitool-%s.sarif" % (kind or "default"))
    if os.path.exists(log):
        os.remove(log)
    # Called directly, never through a shell: paths are arguments as they
    # stand. --rule-kind takes a list, so -o closes it before the files.
    args = [multitool, "validate"] + (["--rule-kind", kind] if kind else []) + ["-o", log] + files
    env = dict(os.environ, DOTNET_SYSTEM_GLOBALIZATION_INVARIANT="1")
    said = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    name = kind or "default rules"
    if not os.path.exists(log):
        return ["%s: the validator wrote no log; it said:\n%s" % (name, said)]
    if "Done. %d files scanned." % len(files) not in said:
        return ["%s: the validator did not read all %d files; it said:\n%s" % (name, len(files), said)]
    problems = []
    with open(log, encoding="utf-8-sig") as f:
        for run in json.load(f)["runs"]:
            rules = run["tool"]["driver"].get("rules", [])
            for result in run.get("results", []):
                rule = rules[result["ruleIndex"]] if 0 <= result.get("ruleIndex", -1) < len(rules) else {}
                level = result.get("level", rule.get("defaultConfiguration", {}).get("level", "warning"))
                if level in ("error", "warning"):
                    where = result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
                    problems.append("%s: %s %s in %s: %s" % (name, level, result["ruleId"], where,
                                                              json.dumps(result["message"])))
            for invocation in run.get("invocations", []):
                if not invocation.get("executionSuccessful", False):
                    problems.append("%s: the validator's run failed" % name)
                for key in ("toolExecutionNotifications", "toolConfigurationNotifications"):
                    for note in invocation.get(key, []):
                        if note.get("level", "warning") in ("error", "warning"):
                            problems.append("%s: %s" % (name, json.dumps(note)))
    return problems


def own_problems(path):
    with open(path, encoding="utf-8") as f:
        driver = json.load(f)["runs"][0]["tool"]["driver"]
    problems = []
    if not SEMVER.match(driver.get("semanticVersion", "")):
        problems.append("%s: semanticVersion %r is no semantic version" % (path, driver.get("semanticVersion")))
    for rule in driver.get("rules", []):
        if not rule.get("help", {}).get("markdown", "").strip():
            problems.append("%s: rule %s has no help.markdown" % (path, rule["id"]))
    return problems


def main():
    multitool, work, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    problems = []
    for kind in (None, "Gh"):
        problems += validator_problems(multitool, work, files, kind)
    for path in files:
        try:
            problems += own_problems(path)
        except (ValueError, KeyError, IndexError) as e:
            problems.append("%s: not a SARIF log: %r" % (path, e))
    for problem in problems:
        print(problem)
    if not problems:
        print("%d files: no error and no warning, for the default rules and for Gh" % len(files))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
