#!/usr/bin/python3
"""Runs the CI recipes of the README, so that they cannot rot.

usage: ci_recipe_check.py README BIN_DIR TREE CODEQUALITY_SCHEMA

Takes the GitHub Actions workflow and the GitLab CI job from the README's
"Running addrsift in CI" section and runs their shell steps as the services
would: on TREE as the default branch, then on a copy of it with a new IPv4
line (the gate must fail), then on a copy whose lines only moved (it must
pass). The install steps are left out (BIN_DIR is put on PATH instead), and
so are the services' own steps; what they do for the next run (keep the
base as an artefact, hand it back to gh or to the artefacts API) is played
here by a stand-in gh and curl. Prints what failed, one line each, and
exits 1 then."""
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile

import jsonschema
import yaml

readme, bin_dir, tree, codequality_schema = sys.argv[1:5]
failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what)


def recipe(heading):
    """The first yaml block after a heading of the README."""
    text = open(readme, encoding="utf-8").read()
    at = text.index("\n### " + heading + "\n")
    block = re.search(r"```yaml\n(.*?)```", text[at:], re.S)
    return yaml.safe_load(block.group(1))


def fake(directory, name, script):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write("#!/bin/bash\nset -eu\n" + script)
    os.chmod(path, stat.S_IRWXU)


def checkouts(work):
    """The tree as the default branch has it, with a new IPv4 line, and with moved lines."""
    trees = {}
    for name in ("main", "added", "moved"):
        # Each at its own path, as runners check out where they like.
        trees[name] = os.path.join(work, "checkout-" + name, os.path.basename(os.path.normpath(tree)))
        shutil.copytree(tree, trees[name])
    sources = sorted(os.path.relpath(os.path.join(d, f), trees["added"])
                     for d, _, files in os.walk(trees["added"]) for f in files if f.endswith(".c"))
    with open(os.path.join(trees["added"], sources[0]), "a") as f:
        f.write("\nint ci_recipe_family = AF_INET;\n")
    for source in sources:
        path = os.path.join(trees["moved"], source)
        text = open(path, encoding="latin-1").read()
        with open(path, "w", encoding="latin-1") as f:
            f.write("/* moved */\n\n" + text)
    return trees


def run_shell(script, cwd, env, what):
    r = subprocess.run(["bash", "--noprofile", "--norc", "-eo", "pipefail", "-c", script], cwd=cwd, env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if r.returncode not in (0, 1):
        fail("%s: status %d\n%s%s" % (what, r.returncode, r.stdout[-2000:], r.stderr[-2000:]))
    return r.returncode


def github(work, trees):
    workflow = recipe("GitHub Actions")
    steps = workflow["jobs"]["addrsift"]["steps"]
    artefacts = os.path.join(work, "gh-artefacts")
    fakes = os.path.join(work, "gh-bin")
    os.makedirs(fakes)
    # gh run list names the default branch's last run; gh run download
    # hands back the base that run kept.
    fake(fakes, "gh", r'''
case "$1 $2" in
  "run list") echo 4242 ;;
  "run download")
    [ "$3" = 4242 ] || { echo "gh: no run $3" >&2; exit 1; }
    shift 3
    while [ $# -gt 0 ]; do
      case "$1" in --name) name=$2; shift 2 ;; --dir) dir=$2; shift 2 ;; *) shift ;; esac
    done
    mkdir -p "$dir" && cp -R "$GH_ARTEFACTS/$name/." "$dir/" ;;
  *) echo "gh: $*" >&2; exit 1 ;;
esac
''')

    def run(name, event):
        runner_temp = os.path.join(work, "gh-temp-" + name)
        os.makedirs(runner_temp)
        env = dict(os.environ, PATH=fakes + ":" + bin_dir + ":" + os.environ["PATH"], RUNNER_TEMP=runner_temp,
                   GITHUB_EVENT_NAME=event, GITHUB_REPOSITORY="team/project", GITHUB_WORKSPACE=trees[name],
                   GH_ARTEFACTS=artefacts)
        if event == "pull_request":
            env["GITHUB_BASE_REF"] = "main"
        statuses = {}
        for step in steps:
            condition = step.get("if")
            if condition is not None:
                m = re.fullmatch(r"github\.event_name == '(\w+)'", condition)
                if not m:
                    fail("github: a condition this test cannot judge: " + condition)
                    continue
                if m.group(1) != event:
                    continue
            if "uses" in step:
                # The services' own steps; what the next run needs of them is kept here.
                if step["uses"].startswith("actions/upload-artifact@"):
                    path = step["with"]["path"].replace("${{ runner.temp }}", runner_temp)
                    path = os.path.join(trees[name], path)
                    target = os.path.join(artefacts, step["with"]["name"])
                    shutil.rmtree(target, ignore_errors=True)
                    if os.path.isdir(path):
                        shutil.copytree(path, target)
                    elif os.path.isfile(path):
                        os.makedirs(target)
                        shutil.copy(path, target)
                    else:
                        fail("github %s: nothing to upload at %s" % (name, path))
                continue
            if step["name"].startswith("Install"):
                continue
            statuses[step["name"]] = run_shell(step["run"], trees[name], env, "github %s: %s" % (name, step["name"]))
            if statuses[step["name"]] != 0:
                break
        return statuses, runner_temp

    statuses, _ = run("main", "push")
    if any(statuses.values()):
        fail("github main: a step failed: %r" % statuses)
    if not os.path.isdir(os.path.join(artefacts, "addrsift-base", "results")):
        fail("github main: no base kept for the next run")
    for name, gate in (("added", 1), ("moved", 0)):
        statuses, runner_temp = run(name, "pull_request")
        last = list(statuses)[-1] if statuses else None
        if statuses.get(last) != gate or any(statuses[s] for s in statuses if s != last):
            fail("github %s: the steps ended %r, the gate should end %d" % (name, statuses, gate))
        try:
            sarif = json.load(open(os.path.join(trees[name], "addrsift.sarif"), encoding="utf-8"))
            page = open(os.path.join(trees[name], "addrsift-map.html"), encoding="utf-8").read()
        except (OSError, ValueError) as e:
            fail("github %s: %s" % (name, e))
            continue
        states = {r.get("baselineState") for r in sarif["runs"][0]["results"]}
        if states != ({"new", "unchanged"} if gate else {"unchanged"}):
            fail("github %s: baseline states %r" % (name, states))
        if "hits fixed since" not in page:
            fail("github %s: the map has no progress line" % name)


def gitlab(work, trees):
    job = recipe("GitLab CI")["addrsift"]
    kept = os.path.join(work, "gl-artefacts.zip")
    fakes = os.path.join(work, "gl-bin")
    os.makedirs(fakes)
    # curl stands in for the artefacts API: the default branch's last job's
    # artefacts, as the zip GitLab serves.
    fake(fakes, "curl", r'''
for a in "$@"; do last=$a; done
case "$last" in
  "$CI_API_V4_URL/projects/$CI_PROJECT_ID/jobs/artifacts/$CI_DEFAULT_BRANCH/download?job=$CI_JOB_NAME") ;;
  *) echo "curl: unexpected $last" >&2; exit 22 ;;
esac
while [ $# -gt 0 ]; do case "$1" in --output) out=$2; shift 2 ;; *) shift ;; esac; done
[ -f "$GL_ARTEFACTS" ] || exit 22
cp "$GL_ARTEFACTS" "$out"
''')
    schema = json.load(open(codequality_schema, encoding="utf-8"))

    def run(name, branch):
        env = dict(os.environ, PATH=fakes + ":" + bin_dir + ":" + os.environ["PATH"], CI_COMMIT_BRANCH=branch,
                   CI_DEFAULT_BRANCH="main", CI_API_V4_URL="https://gitlab.example/api/v4", CI_PROJECT_ID="7",
                   CI_JOB_NAME="addrsift", CI_JOB_TOKEN="token", CI_PROJECT_DIR=trees[name], GL_ARTEFACTS=kept)
        # GitLab runs the lines in one shell and stops at the first that fails.
        status = run_shell("\n".join(job["script"]), trees[name], env, "gitlab " + name)
        if name == "main":
            # The artefacts GitLab keeps of the default branch's job.
            with zipfile.ZipFile(kept, "w") as z:
                for path in job["artifacts"]["paths"]:
                    full = os.path.join(trees[name], path)
                    files = [os.path.join(d, f) for d, _, fs in os.walk(full) for f in fs] if os.path.isdir(full) \
                        else [full]
                    for f in files:
                        z.write(f, os.path.relpath(f, trees[name]))
        report = os.path.join(trees[name], job["artifacts"]["reports"]["codequality"])
        try:
            jsonschema.validate(json.load(open(report, encoding="utf-8")), schema)
        except (OSError, ValueError, jsonschema.ValidationError) as e:
            fail("gitlab %s: the code quality report: %s" % (name, e))
        return status

    if run("main", "main") != 0:
        fail("gitlab main: the job failed")
    for name, gate in (("added", 1), ("moved", 0)):
        status = run(name, "feature")
        if status != gate:
            fail("gitlab %s: the job ended %d, the gate should end %d" % (name, status, gate))


work = tempfile.mkdtemp()
try:
    for service, check in (("github", github), ("gitlab", gitlab)):
        os.makedirs(os.path.join(work, service))
        check(os.path.join(work, service), checkouts(os.path.join(work, service)))
finally:
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failures else 0)
