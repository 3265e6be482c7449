// Runs every browser test file in each engine in turn (VELMORA_ENGINES, default all three), one
// file at a time, and ends with the totals over all of them.
//   node run.mjs [FILE...]       e.g. VELMORA_ENGINES=webkit node run.mjs tests/sound.test.mjs
//
// Each file runs in a process group of its own. When it ends, or when it is still running after
// VELMORA_FILE_TIMEOUT seconds (default 600), the whole group goes: a browser, driver or display
// left behind by a broken session must neither hold the next file up nor hang the run.
//
// A file that failed because the driver itself broke (its session lost, a protocol error, no test
// assertion among the failures) runs once more and says so; a failed assertion is never rerun.
import { spawn } from 'node:child_process';
import fs from 'node:fs';

const engines = (process.env.VELMORA_ENGINES || 'chromium firefox webkit').split(/[ ,]+/).filter(Boolean);
const files = process.argv.length > 2 ? process.argv.slice(2)
  : fs.readdirSync('tests').filter((f) => f.endsWith('.test.mjs')).sort().map((f) => `tests/${f}`);
const fileTimeout = Number(process.env.VELMORA_FILE_TIMEOUT || 600) * 1000;

function runFile(name, file) {
  return new Promise((resolve) => {
    let text = '', timedOut = false;
    const child = spawn(process.execPath, ['--test', '--test-reporter=tap', file],
                        { env: { ...process.env, VELMORA_ENGINE: name }, stdio: ['ignore', 'pipe', 'inherit'], detached: true });
    const sweep = () => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ } };
    const timer = setTimeout(() => { timedOut = true; sweep(); }, fileTimeout);
    child.stdout.on('data', (d) => { text += d; process.stdout.write(d); });
    child.on('close', (code) => {
      clearTimeout(timer);
      sweep();
      resolve({ text, code, timedOut });
    });
  });
}

// The driver's own faults, as webdriverio, puppeteer and the test runner word them.
const driverFault = /WebDriverError|invalid session id|no such window|Protocol error|Target closed|Session closed|ECONNREFUSED|ECONNRESET|socket hang up/;
const brokeOnlyTheDriver = (out) => {
  // A suite's own line only says that a test in it failed: the test's line says why.
  const failures = out.text.split(/^\s*not ok /m).slice(1).filter((f) => !/failureType: 'subtestsFailed'/.test(f));
  return !out.timedOut && failures.length > 0 && failures.every((f) => driverFault.test(f) && !/ERR_ASSERTION/.test(f));
};

const totals = { passed: 0, failed: 0, skipped: 0 };
const failedFiles = [], rerun = [];
for (const name of engines) {
  const t0 = Date.now();
  for (const file of files) {
    let out = await runFile(name, file);
    if (out.code !== 0 && brokeOnlyTheDriver(out)) {
      console.log(`# ${name} ${file}: the driver broke, not a test; running the file once more`);
      rerun.push(`${name} ${file}`);
      out = await runFile(name, file);
    }
    if (out.timedOut) console.log(`# ${name} ${file}: still running after ${fileTimeout / 1000} s, stopped`);
    const count = (what) => Number(new RegExp(`^# ${what} (\\d+)$`, 'm').exec(out.text)?.[1] ?? 0);
    totals.passed += count('pass');
    totals.skipped += count('skipped');
    const failed = count('fail') || (out.code !== 0 ? 1 : 0);
    totals.failed += failed;
    if (failed) failedFiles.push(`${name} ${file}`);
  }
  console.log(`web tests in ${name}: ${((Date.now() - t0) / 1000).toFixed(0)} s`);
}
if (rerun.length) console.log(`run again after the driver broke: ${rerun.join(', ')}`);
if (failedFiles.length) console.log(`failed: ${failedFiles.join(', ')}`);
console.log(`web: ${totals.passed} passed, ${totals.failed} failed, ${totals.skipped} skipped`);
process.exit(totals.failed ? 1 : 0);
