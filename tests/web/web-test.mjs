// The browser build in headless Chromium (the installed one; none is downloaded): it loads without console
// errors, a fixed-step autoplay session prints what the native program prints for the same seed (and the
// same frame trace, as do the golden traces of tests/golden), a touch on the left button leans the
// player's hamster to the left of the screen, progress survives a reload, a corrupt store is kept aside,
// and a browser without WebGL 2 gets a message.
//
// Usage: node tests/web/web-test.mjs BUILD_WEB_DIR NATIVE_BINARY [--shots DIR]
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { PNG } from './png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const [webDir, nativeBinary] = process.argv.slice(2);
const shotsAt = process.argv.indexOf('--shots');
const shots = shotsAt > 0 ? process.argv[shotsAt + 1] : null;
if (!webDir || !nativeBinary) {
  console.error('usage: node tests/web/web-test.mjs BUILD_WEB_DIR NATIVE_BINARY [--shots DIR]');
  process.exit(2);
}
const WIDTH = 540;
const HEIGHT = 960;

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${!ok && detail ? '\n     ' + detail.split('\n').join('\n     ') : ''}`);
  if (!ok) failures += 1;
}

function startServer() {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(root, 'scripts', 'serve-web'), webDir, '--port', '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    server.stdout.setEncoding('utf8');
    server.stdout.on('data', (text) => {
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(text);
      if (m) resolve({ server, base: m[0] });
    });
    server.on('exit', (code) => reject(new Error(`serve-web exited with ${code}`)));
  });
}

function native(args) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'munch-web-native-'));
  try {
    return execFileSync(nativeBinary, [...args, '--data-dir', dataDir], { encoding: 'utf8' });
  } finally {
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

// Opens `query` on a page of its own and collects what the console says.
async function open(browser, base, query, { touch = false, before = null, fresh = false } = {}) {
  // A fresh context has storage of its own: the game starts from the defaults there.
  const page = fresh ? await (await browser.createIncognitoBrowserContext()).newPage() : await browser.newPage();
  if (before) await page.evaluateOnNewDocument(before);
  await page.setViewport({ width: WIDTH, height: HEIGHT, deviceScaleFactor: 1, hasTouch: touch, isMobile: touch });
  const log = { errors: [], lines: [] };
  page.on('console', (m) => {
    log.lines.push(m.text());
    if (m.type() === 'error') log.errors.push(m.text());
  });
  page.on('pageerror', (e) => log.errors.push('page error: ' + e.message));
  page.on('requestfailed', (r) => log.errors.push('request failed: ' + r.url()));
  await page.goto(base + query, { waitUntil: 'load' });
  return { page, log };
}

const until = (page, fn, timeout, ...args) => page.waitForFunction(fn, { timeout, polling: 100 }, ...args);

// Mean x of the lit fur (a warm orange) in a band of the screen, and how many pixels matched.
function furCentroid(png, x0, x1, y0, y1) {
  let sum = 0;
  let n = 0;
  for (let y = y0; y < y1; ++y) {
    for (let x = x0; x < x1; ++x) {
      const i = (y * png.width + x) * 4;
      const r = png.data[i], g = png.data[i + 1], b = png.data[i + 2];
      if (r >= 205 && r > g && g > b + 30 && r > b + 80) {
        sum += x;
        n += 1;
      }
    }
  }
  return { x: n > 0 ? sum / n : NaN, n };
}

const started = Date.now();
const { server, base } = await startServer();
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'munch-web-chromium-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: 'new',
  userDataDir: profile,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});
try {
  // 1. The fixed-step session: the same result lines as the native program, and the same trace when
  //    the program writes one.
  {
    const args = ['--headless', '--autoplay', '--races', '2', '--seed', '1'];
    const expected = native(args).split('\n').filter((l) => l !== '');
    const t0 = Date.now();
    const { page, log } = await open(browser, base, '?headless&autoplay&races=2&seed=1&trace-hash', { fresh: true });
    await until(page, () => window.munchPage && window.munchPage.exitStatus !== null, 240000);
    const seconds = (Date.now() - t0) / 1000;
    const got = await page.evaluate(() => window.munchPage.output);
    const status = await page.evaluate(() => window.munchPage.exitStatus);
    check(status === 0, `the 2-race autoplay session ends with status 0 (took ${seconds.toFixed(1)} s)`, `status ${status}`);
    check(log.errors.length === 0, 'the session page logs no console errors', log.errors.join('\n'));
    const same = JSON.stringify(got) === JSON.stringify(expected);
    check(same, 'the page prints exactly the native result lines for seed 1',
      `native:\n${expected.join('\n')}\nweb:\n${got.join('\n')}`);
    if (shots) fs.writeFileSync(path.join(shots, 'web-session.txt'), `native:\n${expected.join('\n')}\n\nweb:\n${got.join('\n')}\n`);
    {
      const traceFile = path.join(os.tmpdir(), `munch-web-trace-${process.pid}.txt`);
      native([...args, '--trace-hash', traceFile]);
      const nativeTrace = fs.readFileSync(traceFile, 'utf8').split('\n').filter((l) => l !== '');
      fs.rmSync(traceFile, { force: true });
      const webTrace = log.lines.filter((l) => l.startsWith('trace-hash: ')).map((l) => l.slice(12));
      let first = -1;
      for (let i = 0; i < Math.max(nativeTrace.length, webTrace.length); ++i)
        if (nativeTrace[i] !== webTrace[i]) { first = i; break; }
      check(first < 0, `the page's frame trace matches the native one (${nativeTrace.length} frames)`,
        `first difference at line ${first + 1}: native "${nativeTrace[first]}", web "${webTrace[first]}"`);
    }
    await page.close();
  }

  // 1b. The golden frame traces of tests/golden/ (each file's first line holds its command line), played
  //     by the page on fresh storage as the native build plays them on a fresh data directory.
  {
    const golden = path.join(root, 'tests', 'golden');
    const files = fs.existsSync(golden) ? fs.readdirSync(golden).filter((f) => f.endsWith('.trace')).sort() : [];
    if (files.length === 0) console.log('skip the golden traces: there are none in tests/golden');
    for (const file of files) {
      const lines = fs.readFileSync(path.join(golden, file), 'utf8').split('\n').filter((l) => l !== '');
      const args = (lines[0] || '').replace(/^#\s*/, '').split(/\s+/).filter((w) => w !== '');
      const query = [];
      for (let i = 0; i < args.length; ++i) {
        const name = args[i].replace(/^--/, '');
        if (args[i + 1] !== undefined && !args[i + 1].startsWith('--')) query.push(`${name}=${args[++i]}`);
        else query.push(name);
      }
      const { page, log } = await open(browser, base, '?' + query.concat('trace-hash').join('&'), { fresh: true });
      await until(page, () => window.munchPage && window.munchPage.exitStatus !== null, 240000);
      const expected = lines.slice(1);
      const got = log.lines.filter((l) => l.startsWith('trace-hash: ')).map((l) => l.slice(12));
      let first = -1;
      for (let i = 0; i < Math.max(expected.length, got.length); ++i)
        if (expected[i] !== got[i]) { first = i; break; }
      check(first < 0 && log.errors.length === 0, `the page plays ${file} frame for frame (${expected.length} frames: ${args.join(' ')})`,
        first >= 0 ? `first difference at frame line ${first + 1}: golden "${expected[first]}", web "${got[first]}"` : log.errors.join('\n'));
      await page.close();
    }
  }

  // 2. A race on the screen: the page draws, and holding the left button leans the hamster left.
  {
    // Headless Chromium lets sound start without a gesture; a phone's browser does not. Every audio
    // context the page makes starts held here, as on a phone, so the first tap must be what starts it.
    const holdSound = () => {
      const Real = window.AudioContext || window.webkitAudioContext;
      if (!Real) return;
      class Held extends Real {
        constructor(...args) {
          super(...args);
          this.suspend();
        }
      }
      window.AudioContext = Held;
      window.webkitAudioContext = Held;
    };
    const { page, log } = await open(browser, base, '?race&seed=1&mute', { touch: true, fresh: true, before: holdSound });
    await until(page, () => window.munchPage && window.munchPage.firstFrameMs !== null, 60000);
    const firstFrame = await page.evaluate(() => window.munchPage.firstFrameMs);
    console.log(`time to the first frame: ${firstFrame.toFixed(0)} ms from the start of the page's navigation`);
    // The countdown, then the race runs.
    await new Promise((r) => setTimeout(r, 6000));
    const grab = async (name) => {
      const png = PNG.read(await page.screenshot({ type: 'png' }));
      if (shots) fs.writeFileSync(path.join(shots, name), PNG.write(png));
      return png;
    };
    const audio = () => page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'));
    const beforeTap = await audio();
    // The player's hamster stands in the middle of the screen, above its name and the lean buttons.
    const band = [Math.round(WIDTH * 0.2), Math.round(WIDTH * 0.8), Math.round(HEIGHT * 0.38), Math.round(HEIGHT * 0.56)];
    const rest = furCentroid(await grab('web-race-rest.png'), ...band);
    // A lean lasts until the bite it reaches for, so the hold is looked at a few times: the furthest
    // the fur goes is the lean.
    const hold = async (name, press, release) => {
      await press();
      const seen = [];
      for (let i = 0; i < 4; ++i) {
        await new Promise((r) => setTimeout(r, 120));
        seen.push(furCentroid(await grab(`${name}-${i}.png`), ...band));
      }
      await release();
      await new Promise((r) => setTimeout(r, 400));
      return seen;
    };
    // The lean buttons sit at the bottom corners of the screen.
    const at = { x: Math.round(WIDTH * 0.23), y: Math.round(HEIGHT * 0.86) };
    const left = await hold('web-race-left', () => page.touchscreen.touchStart(at.x, at.y), () => page.touchscreen.touchEnd());
    // The mouse works the same buttons.
    const right = await hold('web-race-right',
      async () => { await page.mouse.move(WIDTH - at.x, at.y); await page.mouse.down(); },
      () => page.mouse.up());
    const afterTap = await audio();
    check(beforeTap === 'suspended' && afterTap === 'running', 'the first tap starts the page\'s sound',
      `audio context ${beforeTap} before the first tap, ${afterTap} after it`);
    const xs = (seen) => seen.map((f) => f.x.toFixed(1)).join(', ');
    console.log(`fur centre x: ${rest.x.toFixed(1)} at rest; holding left ${xs(left)}; holding right ${xs(right)}`);
    check(rest.n > 100 && left.every((f) => f.n > 100) && right.every((f) => f.n > 100), 'the race draws the hamster on the page',
      `lit fur pixels: ${rest.n} at rest, ${left.map((f) => f.n)} leaning left, ${right.map((f) => f.n)} leaning right`);
    check(Math.min(...left.map((f) => f.x)) < rest.x - 8, 'a touch on the left button leans the hamster to the left of the screen',
      `fur centre x ${rest.x.toFixed(1)} at rest, ${xs(left)} while the left button is held`);
    check(Math.max(...right.map((f) => f.x)) > rest.x + 8, 'the mouse on the right button leans the hamster to the right of the screen',
      `fur centre x ${rest.x.toFixed(1)} at rest, ${xs(right)} while the mouse holds the right button`);

    // A landscape window: the game keeps its upright shape, as tall as the window, drawn at its size.
    await page.setViewport({ width: 1000, height: 700, deviceScaleFactor: 1, hasTouch: true, isMobile: true });
    await new Promise((r) => setTimeout(r, 500));
    const shape = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return { cssW: c.clientWidth, cssH: c.clientHeight, w: c.width, h: c.height };
    });
    check(shape.cssH === 700 && Math.abs(shape.cssW - 700 * 9 / 16) <= 1 && Math.abs(shape.w - shape.cssW) <= 1 && Math.abs(shape.h - shape.cssH) <= 1,
      'in a wider window the page stays a 9:16 portrait screen and the game draws at its new size', JSON.stringify(shape));
    check(log.errors.length === 0, 'the race page logs no console errors', log.errors.join('\n'));
    await page.close();
  }

  // 3. Progress survives a reload: a race played by the bot moves the stored level on, and a page opened
  //    afterwards starts from it.
  {
    const { page, log } = await open(browser, base, '?headless&autoplay&race&seed=1');
    await until(page, () => window.munchPage && window.munchPage.exitStatus !== null, 120000);
    await page.evaluate(() => window.munchPage.dataKept());
    const first = await page.evaluate(() => window.munchPage.output.find((l) => l.includes('stored level')));
    await page.reload({ waitUntil: 'load' });
    await until(page, () => window.munchPage && window.munchPage.exitStatus !== null, 120000);
    const second = await page.evaluate(() => window.munchPage.output.find((l) => l.includes('stored level')));
    const level = (line) => Number((/current (\d+)/.exec(line || '') || [])[1]);
    check(level(first) >= 1 && level(second) === level(first) + 1,
      'progress survives a reload (the second page goes on from the first page\'s stored level)',
      `first page: ${first}\nafter the reload: ${second}`);
    check(log.errors.length === 0, 'the reloaded page logs no console errors', log.errors.join('\n'));
    await page.close();
  }

  // 4. A corrupt store in the browser's storage is kept aside under a name of its own, and the game
  //    starts from the defaults (level 1) with the warning the native program gives.
  {
    const { page, log } = await open(browser, base, '?headless&autoplay&race&seed=1');
    await until(page, () => window.munchPage && window.munchPage.exitStatus !== null, 120000);
    await page.evaluate(() => window.munchPage.dataKept());
    // The page's data folder as IndexedDB holds it: one record per file, keyed by its path.
    const keys = () =>
      page.evaluate(
        () =>
          new Promise((resolve, reject) => {
            const open = indexedDB.open('/data');
            open.onerror = () => reject(open.error);
            open.onsuccess = () => {
              const all = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
              all.onsuccess = () => resolve(all.result.map(String));
            };
          }),
      );
    await page.evaluate(
      () =>
        new Promise((resolve, reject) => {
          const open = indexedDB.open('/data');
          open.onsuccess = () => {
            const files = open.result.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
            const get = files.get('/data/prefs.json');
            get.onsuccess = () => {
              const record = get.result;
              record.contents = new TextEncoder().encode('{"level": 3, "coins":');
              record.timestamp = new Date();
              files.put(record, '/data/prefs.json').onsuccess = () => resolve();
            };
            get.onerror = () => reject(get.error);
          };
        }),
    );
    log.lines.length = 0;
    await page.reload({ waitUntil: 'load' });
    await until(page, () => window.munchPage && window.munchPage.exitStatus !== null, 120000);
    await page.evaluate(() => window.munchPage.dataKept());
    const said = log.lines.find((l) => l.includes('was corrupt')) || '';
    const stored = await page.evaluate(() => window.munchPage.output.find((l) => l.startsWith('race 1:')));
    const aside = (await keys()).filter((k) => k.startsWith('/data/prefs.json.corrupt-'));
    check(said !== '' && /^race 1: level 1 /.test(stored || '') && aside.length === 1,
      'a corrupt store is kept aside in the browser\'s storage and the game starts from the defaults',
      `warning: "${said}"\nfirst race: ${stored}\nkept aside: ${aside.join(', ')}`);
    await page.close();
  }

  // 5. Where the browser offers no WebGL 2 the page says so and starts nothing.
  {
    const { page, log } = await open(browser, base, '?race', {
      before: () => {
        const real = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return kind === 'webgl2' ? null : real.call(this, kind, ...rest);
        };
      },
    });
    await new Promise((r) => setTimeout(r, 500));
    const shown = await page.evaluate(() => {
      const m = document.getElementById('message');
      return { text: m.textContent, visible: getComputedStyle(m).display !== 'none', started: !!window.Module };
    });
    check(shown.visible && shown.text.includes('WebGL 2') && !shown.started,
      'without WebGL 2 the page shows a message and does not start the game', JSON.stringify(shown));
    check(log.errors.length === 0, 'the page without WebGL 2 logs no console errors', log.errors.join('\n'));
    await page.close();
  }
} finally {
  await browser.close();
  server.kill();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(`web test: ${failures === 0 ? 'passed' : failures + ' failed'} in ${((Date.now() - started) / 1000).toFixed(1)} s`);
process.exit(failures === 0 ? 0 : 1);
