#!/usr/bin/env bash
# Clang's thread-safety analysis over every file of the client, the setup program and their
# tests, as a syntax-only pass (no objects, no link): data marked VX_GUARDED_BY may be touched,
# and functions marked VX_REQUIRES called, only with their lock held (client/base/mutex.h).
# Any finding fails. It reads the compile commands of the Linux build (scripts/build.sh linux
# writes them) and runs each with Debian's clang 14 (scripts/deps.sh installs it).
#   scripts/check-locks.sh                 every file
#   scripts/check-locks.sh client/dns ...  only the files under these paths
set -euo pipefail
cd "$(dirname "$0")/.."

tool=${CLANG:-clang++-14}
db=build/linux/compile_commands.json
command -v "$tool" >/dev/null || { echo "check-locks: needs $tool (scripts/deps.sh)" >&2; exit 2; }
[[ -f "$db" ]] || { echo "check-locks: no $db; build the linux preset first" >&2; exit 2; }

# The client's, the setup program's and the tests' translation units, two at a time.
exec node - "$db" "$PWD" "$tool" "$@" <<'JS'
const { spawn } = require('child_process');
const [db, root, tool, ...only] = process.argv.slice(2);
const entries = JSON.parse(require('fs').readFileSync(db, 'utf8'));
const split = (s) => s.match(/(?:[^\s"']+|"(?:\\.|[^"])*"|'[^']*')+/g)
  .map((a) => a.replace(/^"(.*)"$/s, '$1').replace(/\\"/g, '"'));
const jobs = [];
for (const e of entries) {
  const rel = e.file.startsWith(root + '/') ? e.file.slice(root.length + 1) : null;
  if (!rel || !/^(client|setup|tests)\//.test(rel)) continue;
  if (only.length && !only.some((p) => rel.startsWith(p))) continue;
  const args = (e.arguments || split(e.command)).slice(1);
  const kept = [];
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '-o') { i++; continue; }
    if (args[i] !== '-c') kept.push(args[i]);
  }
  // Only the lock rules are reported: other warnings belong to the GCC build, which this pass
  // does not repeat.
  kept.push('-fsyntax-only', '-Wno-everything', '-Wthread-safety', '-Werror=thread-safety');
  jobs.push({ dir: e.directory, args: kept, rel });
}
if (!jobs.length) {
  console.error(`check-locks: no client, setup or test file in ${db}`);
  process.exit(2);
}
let failed = 0, next = 0, running = 0;
const run = () => {
  while (running < 2 && next < jobs.length) {
    const job = jobs[next++];
    running++;
    const child = spawn(tool, job.args, { cwd: job.dir, stdio: ['ignore', 'inherit', 'inherit'] });
    child.on('close', (code) => {
      running--;
      if (code !== 0) failed++;
      if (next < jobs.length) run();
      else if (running === 0) finish();
    });
  }
};
const finish = () => {
  if (failed) {
    console.error(`check-locks: ${failed} of ${jobs.length} files break the lock rules (see above)`);
    process.exit(1);
  }
  console.log(`check-locks: ${jobs.length} files, no finding`);
};
run();
JS
