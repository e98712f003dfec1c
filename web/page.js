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
  const KEY_TOGGLE_MUTE = 5;
  const KEY_VOLUME_DOWN = 6;
  const KEY_VOLUME_UP = 7;
  // The desktop window's volume steps, and how long its notice stands.
  const VOLUME_STEP_PERCENT = 10;
  const NOTICE_MS = 2000;
  // Keys whose browser meaning (scrolling, focus, quick find, menus) would disturb
  // the demo; every other key also keeps what the browser does with it.
  const KEYS_KEPT_FROM_BROWSER = new Set([
    'Tab', 'Space', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown',
    'Home', 'End', 'Backspace', 'Slash', 'Quote', 'F1', 'F3', 'F7', 'F10', 'F11',
  ]);

  const canvas = document.getElementById('screen');
  const message = document.getElementById('message');
  const progress = document.getElementById('progress');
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
  let args = [];

  const state = {
    phase: 'loading',  // loading, start, running, ended, failed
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
    sound: {running: false, failure: '', sampleRate: 0, latency: 0, baseLatency: 0,
            outputLatency: 0, frames: 0, rms: 0, peak: 0, totalRms: 0, totalPeak: 0, writes: 0,
            lateWrites: 0, droppedWrites: 0, skippedFrames: 0, stopped: false},
  };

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
    const fit = new Int32Array(program.HEAPU8.buffer, program._PageFitScreen(width, height), 6);
    const [x, y, fitWidth, fitHeight] = fit;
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

  let noticeTimer = null;
  function changeVolume(action) {
    if (action === KEY_TOGGLE_MUTE) {
      state.muted = !state.muted;
    } else {
      const step = action === KEY_VOLUME_UP ? VOLUME_STEP_PERCENT : -VOLUME_STEP_PERCENT;
      state.volume = Math.min(100, Math.max(0, state.volume + step));
      if (action === KEY_VOLUME_UP) state.muted = false;
    }
    applyVolume();
    progress.textContent = (state.muted ? 'muted' : `volume ${state.volume}%`) +
                           (sound.node ? '' : ' (no sound)');
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { progress.textContent = ''; }, NOTICE_MS);
  }

  // Before the start gesture: the audio context (it runs only after the gesture),
  // the worklet and the chip's module, so that the start costs nothing more.
  async function prepareSound(rate) {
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
      const response = await fetch('chip.wasm');
      if (!response.ok) throw new Error(`chip.wasm: ${response.status} ${response.statusText}`);
      const [chip] = await Promise.all([WebAssembly.compile(await response.arrayBuffer()),
                                        context.audioWorklet.addModule('chip_worklet.js')]);
      sound.context = context;
      sound.chip = chip;
    } catch (error) {
      sound.failure = error && error.message ? error.message : String(error);
    }
  }

  function openSound(backend, registers) {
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
      node.port.onmessage = (event) => Object.assign(state.sound, event.data);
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

  function onKeyDown(event) {
    if (state.phase === 'start') {
      event.preventDefault();
      start();
      return;
    }
    if (state.phase !== 'running') return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
                      (event.getModifierState('CapsLock') ? 8 : 0) |
                      (event.getModifierState('NumLock') ? 16 : 0) | (event.repeat ? 32 : 0);
    const action = program._PageKeyDown(hidUsages.get(event.code) ?? -1, modifiers);
    if (action === KEY_TOGGLE_FULL_SCREEN) {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
    } else if (action === KEY_TOGGLE_MUTE || action === KEY_VOLUME_DOWN ||
               action === KEY_VOLUME_UP) {
      event.preventDefault();
      if (!event.repeat || action !== KEY_TOGGLE_MUTE) changeVolume(action);
    } else if (KEYS_KEPT_FROM_BROWSER.has(event.code) && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
    }
  }

  function onClick() {
    if (state.phase === 'start') start();
    else if (state.phase === 'running') program._PageClick();
  }

  // --- the run -----------------------------------------------------------------------------
  function fail(text) {
    progress.textContent = '';
    state.phase = 'failed';
    state.failure = text;
    message.textContent = text;
  }

  function ended(code) {
    progress.textContent = '';
    credit.hidden = false;
    state.phase = 'ended';
    state.exitCode = code;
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

  function run() {
    clearTerminal();
    message.textContent = '';
    credit.hidden = true;
    state.phase = 'running';
    program.callMain(args);
  }

  async function load() {
    if (typeof Galvorine !== 'function') {
      fail('galvorine.js did not load: the page must be served with its files beside it.');
      return;
    }
    for (const name of RENDER_OPTIONS.concat(ANY_OPTIONS)) {
      if (params.has(name)) args.push('--' + name, params.get(name));
    }
    if (render) args.push('--output', 'canvas');
    const songs = Promise.all(SONG_FILES.map(fetchSong));
    try {
      program = await Galvorine({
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
    } catch (error) {
      fail(`GALVORINE could not start: ${error && error.message ? error.message : error}`);
      return;
    }
    prepareTerminal();
    showIcon();
    // Settings are checked before anything starts: a slip ends here, on the text screen.
    const unknown = unknownSetting();
    if (unknown) {
      message.textContent = '';
      fitCanvasToPage();
      clearTerminal();
      terminalLine(unknown);
      console.warn(unknown);
      ended(2);
      return;
    }
    const files = await songs;
    // The program's current folder is named as the page's folder on the server, and
    // holds what the server had of the song: a file it does not have is absent, and
    // the program reports it as the PC did.
    const folder = decodeURIComponent(location.pathname.replace(/[^/]*$/, '')) || '/';
    program.FS.mkdirTree(folder);
    program.FS.chdir(folder);
    SONG_FILES.forEach((name, k) => { if (files[k]) program.FS.writeFile(name, files[k]); });
    fitCanvasToPage();
    if (render) {
      state.startedAt = performance.now();
      run();
      return;
    }
    await prepareSound(program._PageChipRate());
    if (sound.failure) console.warn(`galvorine: no sound yet: ${sound.failure}`);
    message.textContent = '';
    clearTerminal();
    terminalAt(11, 'GALVORINE', 10);
    terminalAt(13, touchScreen() ? 'tap or press a key' : 'click or press a key', 7);
    showTerminal();
    state.phase = 'start';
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
