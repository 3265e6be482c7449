// What Firefox and WebKit need around them on a machine with no screen and no sound card: a
// virtual X display (Firefox's WebGL wants one even when headless; WebKit's window lives there)
// and a private sound server with a null sink (Firefox's Web Audio starts only with one). Both are
// started once per test process on numbers and sockets the system picks, and go when it ends.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// Once running they do not keep the test process alive; they end with it.
const started = [];
process.on('exit', () => { for (const p of started) p.kill('SIGKILL'); });
const detach = (p) => {
  p.unref();
  for (const s of p.stdio) s?.unref?.();
};

let display;
// Resolves to ":N". The screen is tall enough for the tallest phone at three times its size.
export function xDisplay() {
  display ??= new Promise((resolve, reject) => {
    const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '2400x3200x24', '-nolisten', 'tcp'],
                    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    started.push(x);
    let err = '';
    x.stderr.on('data', (d) => { err += d; });
    x.stdio[3].once('data', (d) => {
      detach(x);
      resolve(`:${String(d).trim()}`);
    });
    x.once('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${err}`)));
  });
  return display;
}

let sound;
// Resolves to the PULSE_SERVER value of a PulseAudio that plays into a null sink.
export function soundServer() {
  sound ??= new Promise((resolve, reject) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-pulse-'));
    const socket = path.join(dir, 'native');
    const p = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes', '-F', '/dev/null',
                                   '--load=module-null-sink', `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`],
                    { stdio: ['ignore', 'ignore', 'pipe'],
                      env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: dir, DISPLAY: '' } });
    started.push(p);
    let err = '';
    p.stderr.on('data', (d) => { err += d; });
    p.once('exit', (code) => reject(new Error(`pulseaudio ended (${code}): ${err}`)));
    const t0 = Date.now();
    const poll = () => {
      if (fs.existsSync(socket)) {
        detach(p);
        resolve(`unix:${socket}`);
      }
      else if (Date.now() - t0 > 10000) reject(new Error(`pulseaudio made no socket: ${err}`));
      else setTimeout(poll, 20);
    };
    poll();
  });
  return sound;
}
