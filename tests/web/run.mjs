// Runs every browser test file in each engine in turn (VELMORA_ENGINES, default all three), one
// file at a time, and ends with the totals over all of them.
//   node run.mjs [FILE...]       e.g. VELMORA_ENGINES=webkit node run.mjs tests/sound.test.mjs
import { spawn } from 'node:child_process';
import fs from 'node:fs';

const engines = (process.env.VELMORA_ENGINES || 'chromium firefox webkit').split(/[ ,]+/).filter(Boolean);
const files = process.argv.length > 2 ? process.argv.slice(2)
  : fs.readdirSync('tests').filter((f) => f.endsWith('.test.mjs')).sort().map((f) => `tests/${f}`);

const totals = { passed: 0, failed: 0, skipped: 0 };
const failedFiles = [];
for (const name of engines) {
  const t0 = Date.now();
  for (const file of files) {
    const out = await new Promise((resolve) => {
      let text = '';
      const child = spawn(process.execPath, ['--test', '--test-reporter=tap', file],
                          { env: { ...process.env, VELMORA_ENGINE: name }, stdio: ['ignore', 'pipe', 'inherit'] });
      child.stdout.on('data', (d) => { text += d; process.stdout.write(d); });
      child.on('close', (code) => resolve({ text, code }));
    });
    const count = (what) => Number(new RegExp(`^# ${what} (\\d+)$`, 'm').exec(out.text)?.[1] ?? 0);
    totals.passed += count('pass');
    totals.skipped += count('skipped');
    const failed = count('fail') || (out.code !== 0 ? 1 : 0);
    totals.failed += failed;
    if (failed) failedFiles.push(`${name} ${file}`);
  }
  console.log(`web tests in ${name}: ${((Date.now() - t0) / 1000).toFixed(0)} s`);
}
if (failedFiles.length) console.log(`failed: ${failedFiles.join(', ')}`);
console.log(`web: ${totals.passed} passed, ${totals.failed} failed, ${totals.skipped} skipped`);
process.exit(totals.failed ? 1 : 0);
