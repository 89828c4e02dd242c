// The page around the game: checks for WebGL 2, turns the page's parameters into the game's command
// line, keeps the data folder in IndexedDB, starts the sound on the first tap, and reports to the console.
'use strict';

(function () {
  const DATA_DIR = '/data';
  const TRACE_FILE = '/tmp/trace-hash.txt';
  // Page parameters the game takes, as on its command line: a flag, or an option with a value.
  const FLAGS = ['autoplay', 'headless', 'race', 'mute', 'report-pacing'];
  const OPTIONS = ['races', 'seed', 'level'];

  const message = document.getElementById('message');
  const canvas = document.getElementById('canvas');
  function show(text) {
    message.textContent = text;
    message.classList.add('shown');
  }

  // What the test and the console read: the game's output lines, its exit status, its frames.
  // firstFrameMs counts from the start of the page's navigation.
  const page = (window.munchPage = { output: [], exitStatus: null, frames: 0, firstFrameMs: null });

  function commandLine(search) {
    const args = [];
    const problems = [];
    for (const [key, value] of new URLSearchParams(search)) {
      if (FLAGS.includes(key)) {
        if (value !== '') problems.push(`${key} takes no value (got "${value}")`);
        else args.push('--' + key);
      } else if (OPTIONS.includes(key)) {
        if (value === '') problems.push(`${key} needs a value, as in ?${key}=1`);
        else args.push('--' + key, value);
      } else if (key === 'trace-hash') {
        args.push('--trace-hash', TRACE_FILE);
      } else {
        problems.push(`unknown page parameter "${key}" (known: ${FLAGS.concat(OPTIONS, ['trace-hash']).join(', ')})`);
      }
    }
    return { args, problems };
  }

  const gl = document.createElement('canvas').getContext('webgl2');
  if (!gl) {
    show('Munch Lanes needs WebGL 2, which this browser does not offer or has switched off. ' +
         'A current Chrome, Firefox, Edge or Safari has it.');
    console.warn('munch-lanes page: no WebGL 2, the game does not start');
    return;
  }

  const { args, problems } = commandLine(window.location.search);
  if (problems.length > 0) {
    show('This page cannot start the game: ' + problems.join('; ') + '.');
    for (const p of problems) console.warn('munch-lanes page: ' + p);
    return;
  }
  const headless = args.includes('--headless');
  if (headless) show('Playing without pictures: the results go to the console.');

  // The data folder lives in memory while the page runs; the browser's IndexedDB keeps it between visits.
  // A copy runs in one IndexedDB transaction, so a reload during one leaves the last complete copy.
  let keeping = null;
  let again = false;
  let kept = Promise.resolve();
  function keepData() {
    if (keeping) {
      again = true;
      return;
    }
    keeping = new Promise((resolve) => {
      FS.syncfs(false, (err) => {
        if (err) console.warn('munch-lanes page: progress could not be kept in the browser: ' + err);
        keeping = null;
        if (again) {
          again = false;
          keepData();
          keeping.then(resolve);
        } else {
          resolve();
        }
      });
    });
    kept = keeping;
  }
  // Resolves once every copy asked for so far has been written.
  page.dataKept = () => kept;

  // Browsers start a page's sound only from a gesture, and phones count the end of a touch (touchend,
  // pointerup, click) rather than its start; the listeners stay until the sound really runs.
  const gestures = ['pointerup', 'touchend', 'click', 'keydown'];
  function startSound() {
    const context = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    if (!context) return;
    const started = () => {
      if (context.state !== 'running') return;
      for (const kind of gestures) window.removeEventListener(kind, startSound, true);
    };
    if (context.state === 'running') started();
    else context.resume().then(started, () => {});
  }
  for (const kind of gestures) window.addEventListener(kind, startSound, true);

  window.Module = {
    canvas,
    arguments: ['--data-dir', DATA_DIR, '--assets', '/assets'].concat(args),
    print(text) {
      page.output.push(text);
      console.log(text);
    },
    printErr(text) {
      console.warn(text);
    },
    preRun: [
      function () {
        FS.mkdir(DATA_DIR);
        FS.mount(IDBFS, {}, DATA_DIR);
        Module.addRunDependency('munch-data');
        FS.syncfs(true, (err) => {
          if (err) console.warn('munch-lanes page: stored progress could not be read, starting fresh: ' + err);
          Module.removeRunDependency('munch-data');
        });
      },
    ],
    munchKeepData: keepData,
    munchOnFrame() {
      page.frames += 1;
      if (page.firstFrameMs === null) page.firstFrameMs = performance.now();
    },
    munchGameEnded(status) {
      page.exitStatus = status;
      if (args.includes('--trace-hash')) {
        try {
          const text = FS.readFile(TRACE_FILE, { encoding: 'utf8' });
          for (const line of text.split('\n')) if (line) console.log('trace-hash: ' + line);
        } catch (e) {
          console.warn('munch-lanes page: no trace was written: ' + e);
        }
      }
      if (status !== 0) {
        console.error('munch-lanes: the game stopped with status ' + status);
        show('The game stopped (status ' + status + '); the console says why. Reload to play again.');
      } else if (!headless) {
        show('The game has ended. Reload to play again.');
      }
    },
    onAbort(what) {
      show('The game stopped by an internal error; the console says more. Reload to play again.');
      console.error('munch-lanes: aborted: ' + what);
    },
  };
  canvas.addEventListener('webglcontextlost', (e) => {
    e.preventDefault();
    show('The browser took the game\'s WebGL context away. Reload to play again.');
  });

  const script = document.createElement('script');
  script.src = 'munch-lanes.js';
  script.onerror = () => show('munch-lanes.js could not be loaded (is the page served by `make serve-web`?).');
  document.body.appendChild(script);
})();
