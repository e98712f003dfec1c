// The browser host's page side: the canvas that shows the PC's screen, the
// terminal the program writes its text to, the keyboard, and the sound card.
// The program (galvorine.js/.wasm) calls in through page_library.js; the page calls
// the program's Page* functions (web/host_page.cpp, web/audio_page.cpp).
//
// Settings in the page's address are the program's own options:
//   (none)                          the demo, live, with sound; a click or a key starts it
//   ?clock=HH:MM:SS&frames=N        a render on simulated time, no sound: frame N stays
//                                   on the canvas as the offline render's PNG of frame N
//                                   (at most 786,000; its progress is shown, Esc ends it)
//   &esc-at=K                       Esc pressed in frame K of such a render
//   ?opl=woody (nuked, mame, none)  the FM chip emulator; woody costs the least
//
// The controls bar over the bottom of the picture (shown at the start, on pointer
// movement or a tap, hidden 2 s after them but never while the pointer is on it)
// does what the desktop window's keys do, which work here too (the key table,
// platform/hosts/host_keys.cpp, lists them in the Keys panel, F1 or ?), and more:
// restart, and the FM chip for the next start. After the end, "Watch again" (or
// Enter, or a click) runs the program anew, in a fresh instance of its module.
//
// window.galvorine tells tests (and the curious) how the run goes, and shows the
// video memory behind the canvas.
'use strict';

(function () {
  const TEXT_COLUMNS = 80;
  const TEXT_ROWS = 25;
  const GLYPH_SIZE = 8;  // the PC font's cells; text rows are shown twice as tall
  // The terminal's colors: the 16 of the PC's text mode (0 to 7 dark, 8 to 15 bright),
  // as 0xRRGGBB.
  const TEXT_COLORS = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  ];
  const ICON_SIZE = 32;  // the tab's icon, in pixels each way
  const SONG_FILES = ['breath.MTP', 'breath.MTI'];
  const RENDER_OPTIONS = ['clock', 'frames', 'esc-at'];
  const ANY_OPTIONS = ['opl'];
  // Sound: writes are heard this long after the browser's own output latency, enough
  // for a batch to reach the audio thread before its samples are made.
  const SOUND_MARGIN_SECONDS = 0.008;
  // The mapping from machine time to audio time follows the audio clock slowly, and
  // jumps when it is this far off (a suspended device, a stall).
  const SOUND_RESYNC_SECONDS = 0.05;
  const SOUND_SERVO_FRACTION = 1 / 16;
  // The start gesture waits this long at most for the sound to start running.
  const SOUND_START_WAIT_MS = 300;
  // HostKeyAction (platform/hosts/host_keys.h).
  const KEY_TOGGLE_FULL_SCREEN = 1;
  const KEY_TOGGLE_PAUSE = 3;
  const KEY_STEP_FRAME = 4;
  const KEY_TOGGLE_MUTE = 5;
  const KEY_VOLUME_DOWN = 6;
  const KEY_VOLUME_UP = 7;
  const KEY_TOGGLE_PIXEL_PERFECT = 8;
  const KEY_SCREENSHOT = 9;
  const KEY_TOGGLE_RECORDING = 10;
  const HID_ESCAPE = 0x29;
  // The program's exit code for settings it refuses: nothing to watch again.
  const USAGE_EXIT_CODE = 2;
  // The controls bar stays this long after the pointer last moved.
  const BAR_SHOWN_MS = 2000;
  // The screenshot's pair, as the desktop's window saves it: the screen's 320x200,
  // its pixels 6 across for 5 down, and the picture as seen, each pixel a 5x6 block.
  const SCREEN_WIDTH = 320;
  const SCREEN_HEIGHT = 200;
  const SCREEN_PIXEL_SHAPE = [6, 5];
  const SEEN_BLOCK_WIDTH = 5;
  const SEEN_BLOCK_HEIGHT = 6;
  // The desktop window's volume steps, and how long its notice stands.
  const VOLUME_STEP_PERCENT = 10;
  const NOTICE_MS = 2000;
  // Keys whose browser meaning (scrolling, quick find, menus) would disturb the
  // demo; every other key also keeps what the browser does with it.
  const KEYS_KEPT_FROM_BROWSER = new Set([
    'Space', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown',
    'Home', 'End', 'Backspace', 'Slash', 'Quote', 'F1', 'F3', 'F7', 'F10', 'F11',
  ]);

  const canvas = document.getElementById('screen');
  const message = document.getElementById('message');
  const progress = document.getElementById('progress');
  const bar = document.getElementById('bar');
  const controls = Object.fromEntries(
      ['play', 'step', 'mute', 'volume', 'restart', 'chip', 'keys', 'full', 'again', 'help',
       'help-rows', 'help-close'].map((id) => [id, document.getElementById(id)]));
  const credit = document.getElementById('credit');
  const view = canvas.getContext('2d', {alpha: false});
  // The picture as the program made it (the 320x200 screen, or the text screen at
  // 640x400), then enlarged by whole numbers; only the last step to the page smooths.
  const picture = document.createElement('canvas');
  const pictureContext = picture.getContext('2d');
  const enlarged = document.createElement('canvas');
  const enlargedContext = enlarged.getContext('2d');

  const params = new URLSearchParams(location.search);
  const render = RENDER_OPTIONS.some((name) => params.has(name));

  let program = null;
  let hasPicture = false;
  let graphics = false;  // the program's screen is open (otherwise the terminal shows)
  let songFiles = [];  // the song as the server had it, for each run's program

  const state = {
    phase: 'loading',  // loading, start, starting, running, ended, failed
    runs: 0,  // the program's runs since the page loaded: a restart is one more
    mode: render ? 'render' : 'live',
    exitCode: null,
    startedAt: null,  // performance.now() of the start gesture (or of a render's start)
    firstFrameAt: null,
    firstPaintAt: null,
    framesShown: 0,
    framesRendered: 0,  // a render's frames done, as last reported
    failure: '',
    volume: 100,  // percent, M mutes, - and = turn it down and up
    muted: false,
    paused: false,
    wholePixels: false,  // F10: whole-pixel enlargement only
    fit: null,  // where the picture is on the canvas: x, y, width, height
    firstFrame: null,  // the run's first frame's color indices, for tests
    sound: null,
  };
  // The sound's state before a run: nothing heard yet.
  const quietSound = {running: false, failure: '', sampleRate: 0, latency: 0, baseLatency: 0,
                      outputLatency: 0, frames: 0, rms: 0, peak: 0, totalRms: 0, totalPeak: 0,
                      writes: 0, lateWrites: 0, droppedWrites: 0, skippedFrames: 0, stopped: false,
                      backend: ''};
  state.sound = {...quietSound};

  // --- the terminal: where standard output goes, and text mode -------------------------
  const terminal = {
    codes: new Uint8Array(TEXT_COLUMNS * TEXT_ROWS),
    colors: new Uint8Array(TEXT_COLUMNS * TEXT_ROWS),
    row: 0,
    column: 0,
    color: 7,
    font: null,          // 256 glyphs of 8 rows
    codeOf: new Map(),   // Unicode character to code page 437
    textOf: [],          // and back
  };

  function clearTerminal() {
    terminal.codes.fill(0);
    terminal.colors.fill(7);
    terminal.row = terminal.column = 0;
    terminal.color = 7;
  }

  function newLine() {
    terminal.column = 0;
    if (++terminal.row < TEXT_ROWS) return;
    terminal.row = TEXT_ROWS - 1;
    terminal.codes.copyWithin(0, TEXT_COLUMNS);
    terminal.colors.copyWithin(0, TEXT_COLUMNS);
    terminal.codes.fill(0, (TEXT_ROWS - 1) * TEXT_COLUMNS);
    terminal.colors.fill(7, (TEXT_ROWS - 1) * TEXT_COLUMNS);
  }

  function putCode(code, color) {
    if (terminal.column === TEXT_COLUMNS) newLine();
    const at = terminal.row * TEXT_COLUMNS + terminal.column;
    terminal.codes[at] = code;
    terminal.colors[at] = color;
    ++terminal.column;
  }

  // ANSI colors (red, green, blue bits) to the PC's (blue, green, red), as the
  // desktop's terminal text turns them the other way.
  function pcColor(ansi) {
    return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
  }

  function selectGraphicRendition(parameters) {
    for (const text of parameters.split(';')) {
      const n = Number(text || 0);
      if (n === 0 || n === 39) terminal.color = 7;
      else if (n >= 30 && n <= 37) terminal.color = pcColor(n - 30);
      else if (n >= 90 && n <= 97) terminal.color = 8 + pcColor(n - 90);
    }
  }

  // One line of standard output (the program's text mode writes there too).
  function terminalLine(line) {
    const characters = Array.from(line);
    for (let i = 0; i < characters.length; ++i) {
      const c = characters[i];
      if (c === '\x1b' && characters[i + 1] === '[') {
        let end = i + 2;
        while (end < characters.length && !/[A-Za-z]/.test(characters[end])) ++end;
        if (characters[end] === 'm') selectGraphicRendition(characters.slice(i + 2, end).join(''));
        i = end;
        continue;
      }
      putCode(terminal.codeOf.has(c) ? terminal.codeOf.get(c) : 0x3F, terminal.color);
    }
    newLine();
    if (!graphics) showTerminal();
  }

  function terminalAt(row, text, color) {
    terminal.row = row;
    terminal.column = Math.max(0, Math.floor((TEXT_COLUMNS - text.length) / 2));
    for (const c of text) putCode(terminal.codeOf.get(c) ?? 0x3F, color);
  }

  // The text screen in the PC font, each glyph row drawn twice: 640x400.
  function showTerminal() {
    if (!terminal.font) return;
    const width = TEXT_COLUMNS * GLYPH_SIZE;
    const height = TEXT_ROWS * GLYPH_SIZE * 2;
    const image = new ImageData(width, height);
    const rgba = new Uint32Array(image.data.buffer);
    const colors = new Uint32Array(16);
    TEXT_COLORS.forEach((rgb, k) => {
      colors[k] = (0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16) >>> 0;
    });
    const black = colors[0];
    for (let cell = 0; cell < TEXT_COLUMNS * TEXT_ROWS; ++cell) {
      const left = (cell % TEXT_COLUMNS) * GLYPH_SIZE;
      const top = Math.floor(cell / TEXT_COLUMNS) * GLYPH_SIZE * 2;
      const ink = colors[terminal.colors[cell] & 15];
      const glyph = terminal.codes[cell] * GLYPH_SIZE;
      for (let y = 0; y < GLYPH_SIZE; ++y) {
        const bits = terminal.font[glyph + y];
        for (let x = 0; x < GLYPH_SIZE; ++x) {
          const color = bits & (0x80 >> x) ? ink : black;
          const at = (top + 2 * y) * width + left + x;
          rgba[at] = color;
          rgba[at + width] = color;
        }
      }
    }
    setPicture(image);
  }

  // --- the canvas ----------------------------------------------------------------------
  function setPicture(image) {
    if (picture.width !== image.width || picture.height !== image.height) {
      picture.width = image.width;
      picture.height = image.height;
    }
    pictureContext.putImageData(image, 0, 0);
    hasPicture = true;
    draw();
  }

  // The desktop's fit (platform/hosts/screen_fit.cpp): 4:3, centred on black, enlarged by
  // whole numbers first (nearest), then smoothly to the final size.
  function draw() {
    const width = canvas.width;
    const height = canvas.height;
    view.fillStyle = '#000';
    if (!hasPicture || !program) {
      view.fillRect(0, 0, width, height);
      return;
    }
    const fit = new Int32Array(program.HEAPU8.buffer,
                               program._PageFitScreen(width, height, state.wholePixels ? 1 : 0), 6);
    const [x, y, fitWidth, fitHeight] = fit;
    state.fit = {x, y, width: fitWidth, height: fitHeight};
    placeBar(x, y, fitWidth, fitHeight);
    // The black around the picture (the picture covers the rest).
    view.fillRect(0, 0, width, y);
    view.fillRect(0, y + fitHeight, width, height - y - fitHeight);
    view.fillRect(0, y, x, fitHeight);
    view.fillRect(x + fitWidth, y, width - x - fitWidth, fitHeight);
    const scaleX = Math.max(1, Math.floor(fitWidth / picture.width));
    const scaleY = Math.max(1, Math.floor(fitHeight / picture.height));
    if (enlarged.width !== picture.width * scaleX || enlarged.height !== picture.height * scaleY) {
      enlarged.width = picture.width * scaleX;
      enlarged.height = picture.height * scaleY;
    }
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(picture, 0, 0, enlarged.width, enlarged.height);
    view.imageSmoothingEnabled = true;
    view.drawImage(enlarged, x, y, fitWidth, fitHeight);
  }

  function fitCanvasToPage() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    draw();
  }

  // The whole page goes full screen, so that what stands over the picture (the
  // notices, any controls) goes with it. Safari on iPad names the calls its own way;
  // an iPhone has none for a page (there the installed app is full screen).
  function toggleFullScreen() {
    const root = document.documentElement;
    if (document.fullscreenElement || document.webkitFullscreenElement) {
      const exit = document.exitFullscreen || document.webkitExitFullscreen;
      Promise.resolve(exit.call(document)).catch(() => {});
    } else if (root.requestFullscreen) {
      root.requestFullscreen({navigationUI: 'hide'}).catch(() => {});
    } else if (root.webkitRequestFullscreen) {
      root.webkitRequestFullscreen();
    }
  }

  // --- what the program calls (page_library.js) ------------------------------------------
  const hostPage = {
    open() {
      graphics = true;
      return true;
    },
    close() {
      graphics = false;
      showTerminal();
    },
    show(rgba, width, height) {
      if (!graphics) return;
      setPicture(new ImageData(new Uint8ClampedArray(rgba), width, height));
      ++state.framesShown;
      if (state.firstFrameAt === null) {
        const pixels = program._PageScreenPixels();
        state.firstFrame = program.HEAPU8.slice(pixels, pixels + SCREEN_WIDTH * SCREEN_HEIGHT);
        state.firstFrameAt = performance.now();
        requestAnimationFrame(() => { state.firstPaintAt = performance.now(); });
      }
    },
    // A render's frames done so far, shown under the picture until its end.
    progress(done, inAll) {
      state.framesRendered = done;
      progress.textContent = `frame ${done} of ${inAll} (Esc ends it)`;
    },
    openAudio: openSound,
    sendAudio: sendSound,
    closeAudio: closeSound,
  };

  // --- the sound card ---------------------------------------------------------------------
  const sound = {context: null, chip: null, node: null, gain: null, analyser: null, failure: '',
                 offset: null};

  // The viewer's volume on the sound's way to the device; the analyser after it lets
  // a test hear what the device gets.
  function applyVolume() {
    if (sound.gain) sound.gain.gain.value = state.muted ? 0 : state.volume / 100;
  }

  // A line under the picture for a moment, as the desktop's title shows it.
  let noticeTimer = null;
  function notice(text) {
    progress.textContent = text;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { progress.textContent = ''; }, NOTICE_MS);
  }

  function changeVolume(action) {
    if (action === KEY_TOGGLE_MUTE) {
      state.muted = !state.muted;
    } else {
      const step = action === KEY_VOLUME_UP ? VOLUME_STEP_PERCENT : -VOLUME_STEP_PERCENT;
      state.volume = Math.min(100, Math.max(0, state.volume + step));
      if (action === KEY_VOLUME_UP) state.muted = false;
    }
    volumeChanged();
  }

  function volumeChanged() {
    applyVolume();
    controls.mute.setAttribute('aria-pressed', String(state.muted));
    controls.volume.value = String(state.volume);
    showControls();
    notice((state.muted ? 'muted' : `volume ${state.volume}%`) + (sound.node ? '' : ' (no sound)'));
  }

  // Before the start gesture: the audio context (it runs only after the gesture),
  // the worklet and the chip's module, so that the start costs nothing more. Each
  // run has its own context (the last run's is closed at its end); the chip's
  // module is compiled once.
  async function prepareSound(rate) {
    sound.failure = '';
    sound.offset = null;
    try {
      if (!window.AudioContext || !window.AudioWorkletNode) {
        throw new Error('this browser has no AudioWorklet');
      }
      let context;
      try {
        context = new AudioContext({sampleRate: rate, latencyHint: 'interactive'});
      } catch (error) {
        context = new AudioContext({latencyHint: 'interactive'});  // the chip resamples itself
      }
      const compiled = sound.chip ? Promise.resolve(sound.chip) : fetch('chip.wasm').then(
          async (response) => {
            if (!response.ok) throw new Error(`chip.wasm: ${response.status} ${response.statusText}`);
            return WebAssembly.compile(await response.arrayBuffer());
          });
      const [chip] = await Promise.all([compiled, context.audioWorklet.addModule('chip_worklet.js')]);
      sound.context = context;
      sound.chip = chip;
    } catch (error) {
      sound.failure = error && error.message ? error.message : String(error);
    }
  }

  function openSound(backend, registers) {
    state.sound.backend = backend;
    if (sound.failure) return sound.failure;
    if (!sound.context) return 'no audio device';
    try {
      const context = sound.context;
      const node = new AudioWorkletNode(context, 'galvorine-chip', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [2],
        processorOptions: {module: sound.chip, backend, state: Array.from(registers)},
      });
      const heard = state.sound;  // this run's: a closed node's last word goes nowhere else
      node.port.onmessage = (event) => Object.assign(heard, event.data);
      node.onprocessorerror = () => { state.sound.failure = 'the FM chip stopped'; };
      const gain = context.createGain();
      const analyser = context.createAnalyser();
      node.connect(gain).connect(context.destination);
      gain.connect(analyser);
      sound.node = node;
      sound.gain = gain;
      sound.analyser = analyser;
      applyVolume();
      state.sound.running = true;
      state.sound.sampleRate = context.sampleRate;
      state.sound.baseLatency = context.baseLatency || 0;
      state.sound.outputLatency = context.outputLatency || 0;
      state.sound.latency =
          state.sound.baseLatency + state.sound.outputLatency + SOUND_MARGIN_SECONDS;
      return '';
    } catch (error) {
      return error && error.message ? error.message : String(error);
    }
  }

  // The audio time being heard at machine time `now`, followed slowly.
  function audioTimeOffset(now) {
    const context = sound.context;
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : {};
    let heard;
    if (stamp.contextTime > 0 && stamp.performanceTime > 0) {
      heard = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    } else {
      heard = context.currentTime - (context.baseLatency || 0) - (context.outputLatency || 0);
    }
    const target = heard - now;
    if (sound.offset === null || Math.abs(target - sound.offset) > SOUND_RESYNC_SECONDS) {
      sound.offset = target;
    } else {
      sound.offset += (target - sound.offset) * SOUND_SERVO_FRACTION;
    }
    return sound.offset;
  }

  // Register writes as triples of machine time, register, value: each is to be
  // heard the latency after it was made.
  function sendSound(writes, now) {
    if (!sound.node) return;
    const shift = audioTimeOffset(now) + state.sound.latency;
    const batch = new Float64Array(writes);
    for (let i = 0; i < batch.length; i += 3) batch[i] += shift;
    sound.node.port.postMessage(batch, [batch.buffer]);
  }

  function closeSound() {
    if (!sound.node) return;
    sound.node.port.postMessage('stop');
    sound.node = null;
    state.sound.running = false;
    const context = sound.context;
    setTimeout(() => context.close().catch(() => {}), 250);
  }

  // --- the keyboard and the mouse ---------------------------------------------------------
  // KeyboardEvent.code to the USB HID usage of the key's position, the numbering of
  // the desktop's key table (platform/hosts/host_keys.cpp).
  const hidUsages = (() => {
    const table = new Map();
    for (let k = 0; k < 26; ++k) table.set('Key' + String.fromCharCode(65 + k), 0x04 + k);
    for (let k = 1; k <= 9; ++k) table.set('Digit' + k, 0x1E + k - 1);
    table.set('Digit0', 0x27);
    for (let k = 1; k <= 12; ++k) table.set('F' + k, 0x3A + k - 1);
    for (let k = 1; k <= 9; ++k) table.set('Numpad' + k, 0x59 + k - 1);
    table.set('Numpad0', 0x62);
    const named = [
      ['Enter', 0x28], ['Escape', 0x29], ['Backspace', 0x2A], ['Tab', 0x2B], ['Space', 0x2C],
      ['Minus', 0x2D], ['Equal', 0x2E], ['BracketLeft', 0x2F], ['BracketRight', 0x30],
      ['Backslash', 0x31], ['Semicolon', 0x33], ['Quote', 0x34], ['Backquote', 0x35],
      ['Comma', 0x36], ['Period', 0x37], ['Slash', 0x38], ['CapsLock', 0x39],
      ['PrintScreen', 0x46], ['ScrollLock', 0x47], ['Pause', 0x48], ['Insert', 0x49],
      ['Home', 0x4A], ['PageUp', 0x4B], ['Delete', 0x4C], ['End', 0x4D], ['PageDown', 0x4E],
      ['ArrowRight', 0x4F], ['ArrowLeft', 0x50], ['ArrowDown', 0x51], ['ArrowUp', 0x52],
      ['NumLock', 0x53], ['NumpadDivide', 0x54], ['NumpadMultiply', 0x55],
      ['NumpadSubtract', 0x56], ['NumpadAdd', 0x57], ['NumpadEnter', 0x58],
      ['NumpadDecimal', 0x63], ['IntlBackslash', 0x64],
    ];
    for (const [code, usage] of named) table.set(code, usage);
    return table;
  })();

  // Keys a focused control takes for itself (a button's Enter and Space, a slider's
  // or a list's arrows) rather than the demo.
  const CONTROL_KEYS = new Set(['Enter', 'NumpadEnter', 'Space', 'ArrowUp', 'ArrowDown',
                                'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown']);

  function onKeyDown(event) {
    if (state.phase === 'loading') return;
    // The keys' panel: F1 or ?, as in the desktop's window, in every phase.
    if (event.code === 'F1' || event.key === '?') {
      event.preventDefault();
      if (!event.repeat) toggleHelp();
      return;
    }
    // Tab moves between the controls, and is neither a start nor the demo's.
    if (event.code === 'Tab') return;
    if (event.target.closest && event.target.closest('#bar, #help, #again') &&
        CONTROL_KEYS.has(event.code)) {
      return;
    }
    if (state.phase === 'start') {
      event.preventDefault();
      start();
      return;
    }
    if (state.phase === 'ended' || state.phase === 'failed') {
      if (event.code === 'Enter' || event.code === 'NumpadEnter') {
        event.preventDefault();
        watchAgain();
      }
      return;
    }
    if (state.phase !== 'running') return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
                      (event.getModifierState('CapsLock') ? 8 : 0) |
                      (event.getModifierState('NumLock') ? 16 : 0) | (event.repeat ? 32 : 0);
    const action = program._PageKeyDown(hidUsages.get(event.code) ?? -1, modifiers);
    if (action !== 0) event.preventDefault();
    if (action === KEY_TOGGLE_FULL_SCREEN) {
      if (!event.repeat) toggleFullScreen();
    } else if (action === KEY_TOGGLE_MUTE || action === KEY_VOLUME_DOWN ||
               action === KEY_VOLUME_UP) {
      if (!event.repeat || action !== KEY_TOGGLE_MUTE) changeVolume(action);
    } else if (action === KEY_TOGGLE_PAUSE || action === KEY_STEP_FRAME) {
      pauseChanged();
    } else if (action === KEY_TOGGLE_PIXEL_PERFECT) {
      if (!event.repeat) toggleWholePixels();
    } else if (action === KEY_SCREENSHOT) {
      if (!event.repeat) saveScreen();
    } else if (action === KEY_TOGGLE_RECORDING) {
      if (!event.repeat) notice('recording is the desktop program\'s: not on the page');
    } else if (action === 0 && KEYS_KEPT_FROM_BROWSER.has(event.code) && !event.ctrlKey &&
               !event.metaKey) {
      event.preventDefault();
    }
  }

  function onClick(event) {
    if (event.target.closest && event.target.closest('#bar, #help, #again')) return;
    if (state.phase === 'start') start();
    else if (state.phase === 'running') program._PageClick();
    else if (state.phase === 'ended' || state.phase === 'failed') watchAgain();
  }

  // --- the controls -------------------------------------------------------------------------
  let barTimer = null;
  let pointerOnBar = false;

  // Over the bottom of the picture, as wide as it (the canvas's pixels are the
  // device's; the bar's are CSS pixels).
  function placeBar(x, y, width, height) {
    const ratio = window.devicePixelRatio || 1;
    bar.style.left = `${x / ratio}px`;
    bar.style.width = `${width / ratio}px`;
    bar.style.bottom = `${Math.max(0, canvas.clientHeight - (y + height) / ratio)}px`;
    document.body.style.setProperty('--bar-height',
                                    `${bar.offsetHeight + parseFloat(bar.style.bottom)}px`);
  }

  function showControls() {
    bar.classList.add('shown');
    document.body.classList.add('bar-shown');
    clearTimeout(barTimer);
    barTimer = setTimeout(hideControls, BAR_SHOWN_MS);
  }

  function hideControls() {
    if (pointerOnBar || bar.contains(document.activeElement)) {
      barTimer = setTimeout(hideControls, BAR_SHOWN_MS);
      return;
    }
    bar.classList.remove('shown');
    document.body.classList.remove('bar-shown');
  }

  // The pause as the program holds it, on the buttons: Play while paused, and the
  // step only then.
  function pauseChanged() {
    state.paused = state.phase === 'running' && program._PageSetPaused(-1) === 1;
    controls.play.textContent = state.paused ? 'Play' : 'Pause';
    controls.play.setAttribute('aria-label', controls.play.textContent);
    controls.step.disabled = !state.paused;
  }

  function toggleWholePixels() {
    state.wholePixels = !state.wholePixels;
    draw();
    notice(`whole pixels only: ${state.wholePixels ? 'on' : 'off'}`);
  }

  function toggleHelp() {
    controls.help.hidden = !controls.help.hidden;
    controls.keys.setAttribute('aria-expanded', String(!controls.help.hidden));
    if (!controls.help.hidden) controls['help-close'].focus();
  }

  // The Keys panel, from the key table the desktop's --help lists.
  function fillHelp() {
    const heading = {demo: 'Keys of the demo', window: 'Keys of the window (never passed to the demo)'};
    let section = '';
    for (let k = 0; program._PageKeyHelp(k) !== 0; ++k) {
      const [of, keys, effect] = utf8At(program._PageKeyHelp(k)).split('\t');
      if (of !== section) {
        section = of;
        const row = controls['help-rows'].insertRow();
        const th = document.createElement('th');
        th.colSpan = 2;
        th.textContent = heading[of] || of;
        row.appendChild(th);
      }
      const row = controls['help-rows'].insertRow();
      row.insertCell().textContent = keys;
      row.insertCell().textContent = effect;
    }
  }

  // The FM chip for the next start (a running chip's emulator is not swapped):
  // kept in the page's address as its opl= setting, so a reload keeps it too.
  function fillChips() {
    const chosen = params.get('opl') || 'nuked';
    for (const name of utf8At(program._PageOplNames()).split(', ')) {
      controls.chip.add(new Option(name, name, false, name === chosen));
    }
  }

  function chooseChip() {
    params.set('opl', controls.chip.value);
    history.replaceState(null, '', '?' + params.toString() + location.hash);
    notice(state.phase === 'running' || state.phase === 'ended' ?
           `FM chip ${controls.chip.value} from the next start (Restart)` :
           `FM chip ${controls.chip.value}`);
  }

  // The screenshot's pair, named as the desktop's window names them by the local
  // date and time: galvorine-2024-05-01-183012.png and .seen.png.
  async function saveScreen() {
    if (!graphics) {
      notice('no screen to save: the text screen shows');
      return;
    }
    const heap = program.HEAPU8;
    const at = program._PageScreenPixels();
    const pixels = heap.slice(at, at + SCREEN_WIDTH * SCREEN_HEIGHT);
    const registers = heap.slice(program._PagePaletteRegisters(),
                                 program._PagePaletteRegisters() + 256 * 3);
    // The color registers' six bits to bytes, as the desktop's PNGs have them.
    const palette = registers.map((v) => Math.round((v & 63) * 255 / 63));
    const seenWidth = SCREEN_WIDTH * SEEN_BLOCK_WIDTH;
    const seen = new Uint8Array(seenWidth * SCREEN_HEIGHT * SEEN_BLOCK_HEIGHT);
    for (let y = 0; y < SCREEN_HEIGHT * SEEN_BLOCK_HEIGHT; ++y) {
      const row = pixels.subarray(Math.floor(y / SEEN_BLOCK_HEIGHT) * SCREEN_WIDTH);
      for (let x = 0; x < seenWidth; ++x) seen[y * seenWidth + x] = row[Math.floor(x / SEEN_BLOCK_WIDTH)];
    }
    const now = new Date();
    const two = (n) => String(n).padStart(2, '0');
    const name = `galvorine-${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}-` +
                 `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
    try {
      const files = [
        [`${name}.png`, await galvorinePng.indexed(SCREEN_WIDTH, SCREEN_HEIGHT, pixels, palette,
                                                   SCREEN_PIXEL_SHAPE)],
        [`${name}.seen.png`, await galvorinePng.indexed(seenWidth, SCREEN_HEIGHT * SEEN_BLOCK_HEIGHT,
                                                        seen, palette, null)],
      ];
      for (const [file, blob] of files) {
        const link = document.createElement('a');
        link.download = file;
        link.href = URL.createObjectURL(blob);
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 1000);
      }
      notice(`saved the screen as ${name}.png, and as seen as ${name}.seen.png`);
    } catch (error) {
      notice(`cannot save the screen: ${error && error.message ? error.message : error}`);
    }
  }

  function wireControls() {
    // A render on simulated time has no sound and never waits: nothing to pause.
    for (const id of ['play', 'step', 'mute', 'volume']) controls[id].hidden = render;
    window.addEventListener('pointermove', showControls);
    window.addEventListener('pointerdown', showControls);
    bar.addEventListener('focusin', showControls);
    bar.addEventListener('pointerenter', () => { pointerOnBar = true; });
    bar.addEventListener('pointerleave', () => { pointerOnBar = false; });
    // The bar's clicks are its own: they neither start nor reach the demo, and a
    // double-click on it is no full screen.
    bar.addEventListener('dblclick', (event) => event.stopPropagation());
    controls.play.addEventListener('click', () => {
      if (state.phase === 'start') return start();
      if (state.phase !== 'running') return;
      program._PageSetPaused(state.paused ? 0 : 1);
      pauseChanged();
    });
    controls.step.addEventListener('click', () => {
      if (state.phase === 'running') program._PageStepFrame();
    });
    controls.mute.addEventListener('click', () => changeVolume(KEY_TOGGLE_MUTE));
    controls.volume.addEventListener('input', () => {
      state.volume = Number(controls.volume.value);
      state.muted = false;
      volumeChanged();
    });
    controls.restart.addEventListener('click', restart);
    controls.again.addEventListener('click', watchAgain);
    controls.chip.addEventListener('change', chooseChip);
    controls.keys.addEventListener('click', toggleHelp);
    controls['help-close'].addEventListener('click', toggleHelp);
    controls.full.addEventListener('click', toggleFullScreen);
  }

  // --- the run -----------------------------------------------------------------------------
  function fail(text) {
    progress.textContent = '';
    state.phase = 'failed';
    state.failure = text;
    message.textContent = text;
    ranOut();
  }

  let restartWanted = false;

  const canWatchAgain = () => state.runs > 0 && state.exitCode !== USAGE_EXIT_CODE;

  function ended(code) {
    progress.textContent = '';
    credit.hidden = false;
    state.phase = 'ended';
    state.exitCode = code;
    ranOut();
  }

  // The run is over: the banner (or the report) stays, with the way to watch again,
  // unless the settings were refused; a restart asked for mid-run starts at once.
  function ranOut() {
    pauseChanged();
    const again = canWatchAgain();
    controls.again.hidden = !again;
    if (again && restartWanted) watchAgain();
    restartWanted = false;
  }

  // The Restart button: a run under way ends as by Esc (through its banner, the
  // sound closed), and the next starts from its first frame.
  function restart() {
    if (state.phase === 'start') {
      start();
    } else if (state.phase === 'running') {
      restartWanted = true;
      program._PageKeyDown(HID_ESCAPE, 0);
    } else if (state.phase === 'ended' || state.phase === 'failed') {
      watchAgain();
    }
  }

  // A new run of the program from its first frame, clock and sound: a fresh instance
  // of the module (every part of the demo as at its start), the song written into
  // its files again, the settings as the controls have them now.
  async function watchAgain() {
    if (state.phase !== 'ended' && state.phase !== 'failed') return;
    if (!canWatchAgain()) return;
    state.phase = 'loading';
    controls.again.hidden = true;
    message.textContent = '';
    try {
      program = await newProgram();
    } catch (error) {
      fail(`GALVORINE could not start: ${error && error.message ? error.message : error}`);
      return;
    }
    graphics = false;
    hasPicture = false;
    await runWhenReady(false);
  }

  // A program ready for its run: a render starts at once; a live run gets its sound
  // ready, then starts at once when watched again (the click or key that lets a page
  // make sound came already) or waits on the start screen for one.
  async function runWhenReady(waitForGesture) {
    if (render) {
      state.startedAt = performance.now();
      run();
      return;
    }
    await prepareSound(program._PageChipRate());
    if (sound.failure) console.warn(`galvorine: no sound yet: ${sound.failure}`);
    if (waitForGesture) {
      showStartScreen();
    } else {
      state.phase = 'start';
      start();
    }
  }

  async function fetchSong(name) {
    try {
      const response = await fetch(name, {cache: 'no-cache'});
      return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
    } catch (error) {
      return null;  // unreachable: for the program, a file that is not there
    }
  }

  function prepareTerminal() {
    const heap = program.HEAPU8;
    terminal.font = heap.slice(program._PageFont(), program._PageFont() + 256 * GLYPH_SIZE);
    const codeOf = terminal.codeOf;
    for (let code = 255; code >= 0; --code) {
      const text = utf8At(program._PageCodeText(code));
      terminal.textOf[code] = text;
      // Codes 0 and 32 are both a blank: keep 32.
      if (code !== 0 || !codeOf.has(text)) codeOf.set(text, code);
    }
  }

  // The tab's icon: the program's own, drawn by the logo's code (PageIcon), in place
  // of the empty one index.html names until the program has loaded.
  function showIcon() {
    const size = ICON_SIZE;
    const pointer = program._PageIcon(size);
    const rgba = program.HEAPU8.slice(pointer, pointer + size * size * 4);
    const image = document.createElement('canvas');
    image.width = size;
    image.height = size;
    image.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), size,
                                                      size), 0, 0);
    const link = document.querySelector('link[rel="icon"]');
    link.type = 'image/png';
    link.href = image.toDataURL('image/png');
  }

  // The fewest letters added, removed or changed to turn one name into the other.
  function editDistance(a, b) {
    let row = Array.from({length: b.length + 1}, (_, k) => k);
    for (let i = 1; i <= a.length; ++i) {
      const next = [i];
      for (let j = 1; j <= b.length; ++j) {
        const change = a[i - 1] === b[j - 1] ? 0 : 1;
        next[j] = Math.min(row[j] + 1, next[j - 1] + 1, row[j - 1] + change);
      }
      row = next;
    }
    return row[b.length];
  }

  // A setting the page does not know, named with the nearest it does (a slip of up
  // to two letters), or '' when all are known.
  function unknownSetting() {
    const known = RENDER_OPTIONS.concat(ANY_OPTIONS);
    for (const name of params.keys()) {
      if (known.includes(name)) continue;
      const nearest = known.reduce((best, k) =>
          editDistance(name, k) < editDistance(name, best) ? k : best);
      return editDistance(name, nearest) <= 2 ?
          `galvorine: unknown setting '${name}': did you mean '${nearest}'?` :
          `galvorine: unknown setting '${name}'; the page's settings are ${known.join(', ')}`;
    }
    return '';
  }

  // A screen pointed at by a finger (a phone, a tablet): it is tapped, not clicked.
  function touchScreen() {
    return window.matchMedia('(pointer: coarse)').matches;
  }

  function utf8At(pointer) {
    const heap = program.HEAPU8;
    let end = pointer;
    while (heap[end] !== 0) ++end;
    return new TextDecoder().decode(heap.subarray(pointer, end));
  }

  function start() {
    if (state.phase !== 'start') return;
    state.phase = 'starting';
    state.startedAt = performance.now();
    const context = sound.context;
    const running = context ? context.resume().catch(() => {}) : Promise.resolve();
    // The demo and its clock start together with the sound, or without it when the
    // sound does not come.
    const waited = new Promise((resolve) => setTimeout(resolve, SOUND_START_WAIT_MS));
    Promise.race([running, waited]).then(run);
  }

  // The program's options: the address's settings, the FM chip as chosen.
  function programArgs() {
    const args = [];
    for (const name of RENDER_OPTIONS.concat(ANY_OPTIONS)) {
      if (params.has(name)) args.push('--' + name, params.get(name));
    }
    if (render) args.push('--output', 'canvas');
    return args;
  }

  // The sentence the program would end with for these options, or ''.
  function settingsError(args) {
    const packed = new TextEncoder().encode(args.map((arg) => arg + '\0').join(''));
    const at = program._malloc(packed.length + 1);
    program.HEAPU8.set(packed, at);
    const line = utf8At(program._PageSettingsError(at, args.length));
    program._free(at);
    return line;
  }

  function run() {
    clearTerminal();
    message.textContent = '';
    credit.hidden = true;
    Object.assign(state, {phase: 'running', exitCode: null, framesShown: 0, framesRendered: 0,
                          firstFrameAt: null, firstPaintAt: null, firstFrame: null,
                          sound: {...quietSound}});
    ++state.runs;
    pauseChanged();
    showControls();
    program.callMain(programArgs());
  }

  // An instance of the program's module, its current folder holding the song.
  async function newProgram() {
    const instance = await Galvorine({
      page: hostPage,
      print: (line) => {
        console.log(line);
        terminalLine(line);
      },
      // Standard error goes to the same terminal, as on the desktop.
      printErr: (line) => {
        console.warn(line);
        terminalLine(line);
      },
      onExit: ended,
      onAbort: (what) => fail(`GALVORINE stopped: ${what}`),
    });
    // The program's current folder is named as the page's folder on the server, and
    // holds what the server had of the song: a file it does not have is absent, and
    // the program reports it as the PC did.
    const folder = decodeURIComponent(location.pathname.replace(/[^/]*$/, '')) || '/';
    instance.FS.mkdirTree(folder);
    instance.FS.chdir(folder);
    SONG_FILES.forEach((name, k) => { if (songFiles[k]) instance.FS.writeFile(name, songFiles[k]); });
    return instance;
  }

  async function load() {
    if (typeof Galvorine !== 'function') {
      fail('galvorine.js did not load: the page must be served with its files beside it.');
      return;
    }
    const songs = Promise.all(SONG_FILES.map(fetchSong));
    try {
      songFiles = await songs;
      program = await newProgram();
    } catch (error) {
      fail(`GALVORINE could not start: ${error && error.message ? error.message : error}`);
      return;
    }
    prepareTerminal();
    showIcon();
    fillHelp();
    fillChips();
    wireControls();
    // Settings are checked before anything starts, as the program would check them:
    // a slip ends here, on the text screen.
    const refused = unknownSetting() || settingsError(programArgs());
    if (refused) {
      message.textContent = '';
      fitCanvasToPage();
      clearTerminal();
      terminalLine(refused);
      console.warn(refused);
      ended(USAGE_EXIT_CODE);
      return;
    }
    fitCanvasToPage();
    await runWhenReady(true);
  }

  function showStartScreen() {
    message.textContent = '';
    clearTerminal();
    terminalAt(11, 'GALVORINE', 10);
    terminalAt(13, touchScreen() ? 'tap or press a key' : 'click or press a key', 7);
    showTerminal();
    state.phase = 'start';
    showControls();
  }

  window.addEventListener('resize', fitCanvasToPage);
  // A phone's address bar coming and going changes the visible area alone.
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fitCanvasToPage);
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('click', onClick);
  window.addEventListener('dblclick', () => { if (state.phase !== 'loading') toggleFullScreen(); });

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  window.galvorine = Object.assign(state, {
    // The video memory: 320x200 color indices, the 256 color registers (0 to 63),
    // and the picture as the page made it from them (RGBA), all as base64.
    screen() {
      const heap = program.HEAPU8;
      const pixels = program._PageScreenPixels();
      const palette = program._PagePaletteRegisters();
      const shown = picture.width === 320 ? pictureContext.getImageData(0, 0, 320, 200).data : null;
      return {
        pixels: base64(heap.slice(pixels, pixels + 320 * 200)),
        palette: base64(heap.slice(palette, palette + 256 * 3)),
        picture: shown ? base64(new Uint8Array(shown.buffer)) : null,
      };
    },
    // The color indices of the run's first frame, as base64 (null before it).
    firstScreen: () => state.firstFrame && base64(state.firstFrame),
    // The terminal's text, row by row, and the color of each row's first non-blank.
    terminalText() {
      const rows = [];
      for (let row = 0; row < TEXT_ROWS; ++row) {
        let text = '';
        let color = null;
        for (let column = 0; column < TEXT_COLUMNS; ++column) {
          const code = terminal.codes[row * TEXT_COLUMNS + column];
          const c = terminal.textOf[code];
          if (color === null && c.trim()) color = terminal.colors[row * TEXT_COLUMNS + column];
          text += c;
        }
        rows.push({text: text.trimEnd(), color});
      }
      return rows;
    },
    graphicsShown: () => graphics,
    // The loudest sample the device was given in the analyser's last 2048.
    outputPeak() {
      if (!sound.analyser) return 0;
      const samples = new Float32Array(sound.analyser.fftSize);
      sound.analyser.getFloatTimeDomainData(samples);
      return samples.reduce((peak, v) => Math.max(peak, Math.abs(v)), 0);
    },
  });

  load();
  // The site's files, kept for visits without the network (service_worker.js). Only
  // a page served over HTTPS or from this machine may have a service worker.
  if (navigator.serviceWorker) {
    navigator.serviceWorker.register('service_worker.js').catch((error) =>
        console.warn(`galvorine: the page will not play offline: ${error.message}`));
  }
})();
