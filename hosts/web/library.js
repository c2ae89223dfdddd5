// The page's side of the browser host: the canvas, the keys (typed, tapped
// and on-screen), the beep, the screen reader's live region, the text
// version, the downloads and the offer to start again. The C++ side
// (page.hpp) calls these; the waits suspend the program through Asyncify
// until a key, a line, a timeout or the candidate's click wakes it.

mergeInto(LibraryManager.library, {
  $AppgenPage: {
    noKey: -1,
    // Filled from the C++ side's table (keys.hpp) at start: the reported
    // number of each named key, by the name KeyboardEvent.key gives it.
    namedKeys: {},
    ctrlCName: 'Ctrl+C',

    columns: 80,
    rows: 25,
    glyphWidth: 8,
    nineDotWidth: 9,
    glyphHeight: 16,
    cellWidth: 8,
    colours: 'colour',
    // The VGA's 720 x 400 is shown on a 4:3 screen.
    nineDotAspect: 4 / 3,
    // The PC's underline cursor: scan lines 13 and 14 of the cell.
    cursorTop: 13,
    cursorHeight: 2,
    // The VGA's rates: the cursor turns every 16 frames at 70 Hz, blinking
    // text every 32.
    cursorBlinkMs: 229,
    textBlinkMs: 457,
    beepHz: 800,
    beepSeconds: 0.12,
    beepVolume: 0.08,
    // A window this many CSS pixels short of a whole scale still gets it:
    // a zoomed page's window is a fraction of a pixel narrower.
    fitTolerance: 1,
    // The favicon: the art's Z, cells 12-23 across, 5-10 down, at 32 px.
    iconCells: { col: 12, row: 5, width: 12, height: 6 },
    iconSize: 32,
    // What the live region keeps of what it was told.
    spokenKept: 6,
    textVersion: 1,
    screenVersion: 0,
    storagePrefix: 'appgen.',

    canvas: null,
    context: null,
    image: null,
    pixels: 0,
    cells: 0,
    font: 0,
    host: 0,
    keys: [],
    waiter: null,
    composing: false,
    cursor: { row: 1, col: 1, visible: false, colour: '#aaaaaa', on: true },
    cursorTimer: 0,
    blinkTimer: 0,
    blinkShown: true,
    audio: null,
    beepsSounding: 0,
    beepedThisFrame: false,
    spokenThisFrame: null,
    restartWaiter: null,
    lineWaiter: null,
    linesSinceDownload: 0,
    iconDrawn: false,
    lastPointer: 'mouse',

    // Settings the page keeps in its local storage (never an answer).
    setting: function (name, fallback) {
      try {
        var value = window.localStorage.getItem(AppgenPage.storagePrefix + name);
        return value === null ? fallback : value;
      } catch (e) {
        return fallback;
      }
    },
    keep: function (name, value) {
      try {
        window.localStorage.setItem(AppgenPage.storagePrefix + name, value);
      } catch (e) {
        // a page without storage forgets
      }
    },

    version: function () {
      return window.location.hash === '#text' ? AppgenPage.textVersion : AppgenPage.screenVersion;
    },

    push: function (key) {
      window.appgen.lastKey = key;
      if (AppgenPage.waiter) {
        var wake = AppgenPage.waiter;
        AppgenPage.waiter = null;
        wake(key);
      } else {
        AppgenPage.keys.push(key);
      }
    },

    pushNamed: function (name) {
      AppgenPage.push(AppgenPage.namedKeys[name]);
    },

    pushText: function (text) {
      // Line breaks in pasted text end the line, as in a terminal.
      var normal = text.replace(/\r\n?/g, '\n');
      for (var ch of normal) {
        if (ch === '\n') {
          AppgenPage.pushNamed('Enter');
        } else {
          AppgenPage.push(ch.codePointAt(0));
        }
      }
    },

    // Browsers let a page make sound only once the user has done something
    // on it, so the audio context is made in an event handler. It is kept
    // suspended between beeps: a running one costs the browser's audio
    // process work all the time, even in silence.
    wakeAudio: function () {
      if (AppgenPage.audio) return;
      try {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        AppgenPage.audio = new Context();
        AppgenPage.audio.suspend();
      } catch (e) {
        AppgenPage.audio = null;
      }
    },

    muted: function () {
      return AppgenPage.setting('sound', 'on') === 'off';
    },

    cursorRect: function () {
      var c = AppgenPage.cursor;
      return [(c.col - 1) * AppgenPage.cellWidth,
              (c.row - 1) * AppgenPage.glyphHeight + AppgenPage.cursorTop,
              AppgenPage.cellWidth, AppgenPage.cursorHeight];
    },

    drawCursor: function () {
      var c = AppgenPage.cursor;
      var r = AppgenPage.cursorRect();
      if (c.visible && c.on) {
        AppgenPage.context.fillStyle = c.colour;
        AppgenPage.context.fillRect(r[0], r[1], r[2], r[3]);
      } else {
        AppgenPage.context.putImageData(AppgenPage.image, 0, 0, r[0], r[1], r[2], r[3]);
      }
    },

    setCursorBlinking: function (blinking) {
      if (blinking && !AppgenPage.cursorTimer) {
        AppgenPage.cursorTimer = setInterval(function () {
          AppgenPage.cursor.on = !AppgenPage.cursor.on;
          AppgenPage.drawCursor();
        }, AppgenPage.cursorBlinkMs);
      } else if (!blinking && AppgenPage.cursorTimer) {
        clearInterval(AppgenPage.cursorTimer);
        AppgenPage.cursorTimer = 0;
      }
    },

    setTextBlinking: function (blinking) {
      if (blinking && !AppgenPage.blinkTimer) {
        AppgenPage.blinkTimer = setInterval(function () {
          AppgenPage.blinkShown = !AppgenPage.blinkShown;
          _appgen_frame_blink(AppgenPage.host, AppgenPage.blinkShown ? 1 : 0);
        }, AppgenPage.textBlinkMs);
      } else if (!blinking && AppgenPage.blinkTimer) {
        clearInterval(AppgenPage.blinkTimer);
        AppgenPage.blinkTimer = 0;
        if (!AppgenPage.blinkShown) {
          AppgenPage.blinkShown = true;
          _appgen_frame_blink(AppgenPage.host, 1);
        }
      }
    },

    // The largest scale, in device pixels per pixel of the canvas, at which
    // `width` x `height` (the canvas as shown, before scaling) fits: a whole
    // one when one CSS pixel per pixel fits, else the fraction that fits, so
    // that a phone shows all 80 columns.
    scaleToFit: function (room, width, height, ratio) {
      var tolerance = AppgenPage.fitTolerance;
      var whole = Math.floor(Math.min((room.width + tolerance) * ratio / width,
                                      (room.height + tolerance) * ratio / height));
      if (whole >= Math.max(1, ratio)) return whole;
      return Math.min(room.width * ratio / width, room.height * ratio / height);
    },

    // Shows the canvas at the chosen size: "fit", the whole window; 1, 2
    // or 3 CSS pixels per pixel, as far as the window is wide (the page
    // never scrolls sideways; it may scroll down).
    fit: function () {
      var canvas = AppgenPage.canvas;
      if (!canvas) return;
      var ratio = window.devicePixelRatio || 1;
      var width = canvas.width;
      var height = AppgenPage.cellWidth === AppgenPage.nineDotWidth
          ? width / AppgenPage.nineDotAspect : canvas.height;
      var room = { width: document.documentElement.clientWidth, height: window.innerHeight };
      var zoom = AppgenPage.setting('zoom', 'fit');
      var scale;
      if (zoom === 'fit') {
        scale = AppgenPage.scaleToFit(room, width, height, ratio);
      } else {
        scale = Math.min(Number(zoom) * ratio,
                         AppgenPage.scaleToFit({ width: room.width, height: Infinity }, width, height, ratio));
      }
      canvas.style.width = (width * scale / ratio) + 'px';
      canvas.style.height = (height * scale / ratio) + 'px';
      AppgenPage.placeInput();
    },

    // While an input method composes, the input stands over the cursor and
    // shows the composition there; otherwise it waits just below the
    // screen, clipped away, so that nothing lies over the canvas.
    placeInput: function () {
      var field = document.getElementById('keys');
      if (!AppgenPage.composing) {
        field.style.left = '0';
        field.style.top = '100%';
        return;
      }
      var canvas = AppgenPage.canvas;
      var c = AppgenPage.cursor;
      var across = canvas.offsetWidth / AppgenPage.columns;
      var down = canvas.offsetHeight / AppgenPage.rows;
      field.style.left = ((c.col - 1) * across) + 'px';
      field.style.top = ((c.row - 1) * down) + 'px';
      field.style.height = down + 'px';
    },

    inProgress: function () {
      if (window.appgen.ended !== null) return false;
      if (AppgenPage.version() === AppgenPage.textVersion) return AppgenPage.linesSinceDownload > 0;
      return AppgenPage.cursor.visible;
    },

    setCellWidth: function (cellWidth) {
      var canvas = AppgenPage.canvas;
      AppgenPage.cellWidth = cellWidth;
      canvas.width = AppgenPage.columns * cellWidth;
      AppgenPage.image = new ImageData(
          new Uint8ClampedArray(HEAPU8.buffer, AppgenPage.pixels, canvas.width * canvas.height * 4),
          canvas.width, canvas.height);
      _appgen_set_cell_width(AppgenPage.host, cellWidth);
      AppgenPage.fit();
    },

    // 'colour' (the CGA's) or 'mono' (none: each attribute in its gray).
    setColours: function (colours) {
      AppgenPage.colours = colours === 'mono' ? 'mono' : 'colour';
      _appgen_set_mono(AppgenPage.host, AppgenPage.colours === 'mono' ? 1 : 0);
    },

    drawIcon: function () {
      if (AppgenPage.iconDrawn) return;
      AppgenPage.iconDrawn = true;
      var cells = AppgenPage.iconCells;
      var icon = document.createElement('canvas');
      icon.width = AppgenPage.iconSize;
      icon.height = AppgenPage.iconSize;
      var context = icon.getContext('2d');
      context.drawImage(AppgenPage.canvas, (cells.col - 1) * AppgenPage.cellWidth,
                        (cells.row - 1) * AppgenPage.glyphHeight, cells.width * AppgenPage.cellWidth,
                        cells.height * AppgenPage.glyphHeight, 0, 0, icon.width, icon.height);
      var link = document.getElementById('icon');
      link.href = icon.toDataURL('image/png');
    },

    listenToKeys: function () {
      var field = document.getElementById('keys');
      var canvas = AppgenPage.canvas;
      var focus = function () { field.focus({ preventScroll: true }); };
      var flush = function () {
        if (AppgenPage.composing) return;
        var text = field.value;
        field.value = '';
        if (text) AppgenPage.pushText(text);
      };
      field.addEventListener('keydown', function (e) {
        AppgenPage.wakeAudio();
        if (e.isComposing || e.keyCode === 229) return;
        var plain = !e.ctrlKey && !e.altKey && !e.metaKey;
        var name = null;
        if (e.ctrlKey && !e.altKey && !e.metaKey && (e.key === 'c' || e.key === 'C')) {
          name = AppgenPage.ctrlCName;
        } else if (plain && e.key !== AppgenPage.ctrlCName &&
                   AppgenPage.namedKeys.hasOwnProperty(e.key)) {
          name = e.key;
        }
        if (name === null) return;  // typed text comes as input; Tab moves on
        e.preventDefault();
        AppgenPage.pushNamed(name);
      });
      // A virtual keyboard's Backspace in the empty field, and its Enter,
      // come only as the edits they would make.
      field.addEventListener('beforeinput', function (e) {
        if (e.inputType === 'deleteContentBackward') {
          e.preventDefault();
          AppgenPage.pushNamed('Backspace');
        } else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') {
          e.preventDefault();
          AppgenPage.pushNamed('Enter');
        }
      });
      field.addEventListener('compositionstart', function () {
        AppgenPage.composing = true;
        field.classList.add('composing');
        AppgenPage.placeInput();
      });
      field.addEventListener('compositionend', function () {
        AppgenPage.composing = false;
        field.classList.remove('composing');
        AppgenPage.placeInput();
        flush();
      });
      field.addEventListener('input', function (e) {
        AppgenPage.wakeAudio();
        if (!e.isComposing) flush();
      });
      field.addEventListener('paste', function (e) {
        AppgenPage.wakeAudio();
        var data = e.clipboardData && e.clipboardData.getData('text/plain');
        if (data === undefined || data === null) return;
        e.preventDefault();
        AppgenPage.pushText(data);
      });
      // A press on the screen keeps the keyboard's focus where it is; the
      // tap itself is read from the click that follows.
      canvas.addEventListener('pointerdown', function (e) {
        AppgenPage.wakeAudio();
        AppgenPage.lastPointer = e.pointerType || 'mouse';
        e.preventDefault();
      });
      canvas.addEventListener('click', function (e) {
        var r = canvas.getBoundingClientRect();
        var col = Math.floor((e.clientX - r.left) / r.width * AppgenPage.columns) + 1;
        var row = Math.floor((e.clientY - r.top) / r.height * AppgenPage.rows) + 1;
        var onMenu = AppgenPage.restartWaiter === null && col >= 1 && row >= 1 &&
            col <= AppgenPage.columns && row <= AppgenPage.rows &&
            _appgen_tap(AppgenPage.host, row, col) === 1;
        // A virtual keyboard opens only from within a tap's handler; the
        // menu needs none.
        if (!onMenu || AppgenPage.lastPointer === 'mouse') focus();
      });
      var touchKeys = document.getElementById('touch-keys');
      var touch = (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) ||
          navigator.maxTouchPoints > 0;
      touchKeys.hidden = !touch;
      touchKeys.addEventListener('pointerdown', function (e) {
        AppgenPage.wakeAudio();
        e.preventDefault();  // the field keeps the focus, and its keyboard stays
      });
      touchKeys.addEventListener('click', function (e) {
        var button = e.target.closest('button');
        if (!button || AppgenPage.restartWaiter) return;
        AppgenPage.pushNamed(button.dataset.key);
      });
      focus();
    },

    listenToText: function () {
      var form = document.getElementById('text-form');
      var line = document.getElementById('text-line');
      form.addEventListener('submit', function (e) {
        e.preventDefault();
        var wake = AppgenPage.lineWaiter;
        if (!wake) return;
        AppgenPage.lineWaiter = null;
        var text = line.value;
        line.value = '';
        AppgenPage.addText(text, 'typed');
        ++AppgenPage.linesSinceDownload;
        wake(text);
      });
      line.focus({ preventScroll: true });
    },

    addText: function (text, kind) {
      var log = document.getElementById('text-log');
      var lines = text.replace(/\r?\n$/, '').split(/\r?\n/);
      for (var i = 0; i < lines.length; ++i) {
        var p = document.createElement('p');
        p.className = kind;
        p.textContent = lines[i];
        log.appendChild(p);
      }
      log.scrollTop = log.scrollHeight;
    },

    listenToControls: function () {
      var zoom = document.getElementById('zoom');
      zoom.value = AppgenPage.setting('zoom', 'fit');
      zoom.addEventListener('change', function () {
        AppgenPage.keep('zoom', zoom.value);
        AppgenPage.fit();
      });
      var look = document.getElementById('look');
      look.value = String(AppgenPage.cellWidth);
      look.addEventListener('change', function () {
        AppgenPage.keep('look', look.value);
        AppgenPage.setCellWidth(Number(look.value));
      });
      var colours = document.getElementById('colours');
      colours.value = AppgenPage.colours;
      colours.addEventListener('change', function () {
        AppgenPage.keep('colours', colours.value);
        AppgenPage.setColours(colours.value);
      });
      var sound = document.getElementById('sound');
      sound.checked = !AppgenPage.muted();
      sound.addEventListener('change', function () {
        AppgenPage.keep('sound', sound.checked ? 'on' : 'off');
      });
      var full = document.getElementById('fullscreen');
      full.hidden = !document.fullscreenEnabled;
      full.addEventListener('click', function () {
        if (document.fullscreenElement) {
          document.exitFullscreen();
        } else {
          document.documentElement.requestFullscreen().catch(function () {});
        }
      });
      document.addEventListener('fullscreenchange', AppgenPage.fit);
      window.addEventListener('resize', AppgenPage.fit);
      var restart = document.getElementById('restart');
      restart.addEventListener('click', function () {
        var wake = AppgenPage.restartWaiter;
        if (!wake) return;
        AppgenPage.restartWaiter = null;
        restart.hidden = true;
        AppgenPage.keys = [];
        AppgenPage.fit();
        if (AppgenPage.version() === AppgenPage.textVersion) {
          document.getElementById('text-line').focus();
        } else {
          document.getElementById('keys').focus({ preventScroll: true });
        }
        wake();
      });
      // The other version is a new start of the page.
      window.addEventListener('hashchange', function () { window.location.reload(); });
      window.addEventListener('beforeunload', function (e) {
        if (!AppgenPage.inProgress()) return;
        e.preventDefault();
        e.returnValue = '';
      });
    },
  },

  appgen_page_attach__deps: ['$AppgenPage'],
  appgen_page_attach: function (host, pixels, cells, font, keyNames, keyNamesSize) {
    document.getElementById('failed').hidden = true;
    UTF8ToString(keyNames, keyNamesSize).split('\n').forEach(function (line) {
      var equals = line.indexOf('=');
      if (equals > 0) AppgenPage.namedKeys[line.slice(0, equals)] = Number(line.slice(equals + 1));
    });
    var canvas = document.getElementById('screen');
    AppgenPage.canvas = canvas;
    canvas.width = AppgenPage.columns * AppgenPage.glyphWidth;
    canvas.height = AppgenPage.rows * AppgenPage.glyphHeight;
    // Opaque, and desynchronized: the canvas's frames reach the screen
    // without waiting on the page's own, which halves what each sweep step
    // costs the browser.
    AppgenPage.context = canvas.getContext('2d', { alpha: false, desynchronized: true });
    AppgenPage.host = host;
    AppgenPage.pixels = pixels;
    AppgenPage.cells = cells;
    AppgenPage.font = font;
    var text = AppgenPage.version() === AppgenPage.textVersion;
    document.body.classList.toggle('text', text);
    document.getElementById('screen-version').hidden = text;
    document.getElementById('text-version').hidden = !text;
    // What a test or a curious reader may look at: the cells as the
    // program last showed them (character and attribute bytes), the font,
    // and when the first frame was drawn.
    window.appgen = {
      firstFrameAt: null,
      frames: 0,  // frames that changed the canvas
      lastKey: null,  // the number last reported for a key (keys.hpp)
      beeps: 0,  // asked for, whether or not sound was allowed
      ended: null,
      cells: function () {
        return Array.from(HEAPU8.subarray(AppgenPage.cells,
                                          AppgenPage.cells + AppgenPage.columns * AppgenPage.rows * 2));
      },
      cursor: function () {
        var c = AppgenPage.cursor;
        return { row: c.row, col: c.col, visible: c.visible };
      },
      font: function () {
        return Array.from(HEAPU8.subarray(AppgenPage.font, AppgenPage.font + 256 * AppgenPage.glyphHeight));
      },
      cellWidth: function () { return AppgenPage.cellWidth; },
      colours: function () { return AppgenPage.colours; },
    };
    AppgenPage.setCellWidth(AppgenPage.setting('look', '8') === '9'
                            ? AppgenPage.nineDotWidth : AppgenPage.glyphWidth);
    AppgenPage.setColours(AppgenPage.setting('colours', 'colour'));
    AppgenPage.listenToControls();
    if (text) {
      AppgenPage.listenToText();
    } else {
      AppgenPage.listenToKeys();
    }
    AppgenPage.fit();
  },

  appgen_page_show__deps: ['$AppgenPage'],
  appgen_page_show: function (x, y, width, height, row, col, visible, colour, blinking) {
    var c = AppgenPage.cursor;
    var moved = c.row !== row || c.col !== col || c.visible !== !!visible;
    if (moved) {
      // Take the old cursor away before the frame is copied.
      var wasVisible = c.visible;
      c.visible = false;
      if (wasVisible) AppgenPage.drawCursor();
    }
    if (width > 0 && height > 0) {
      AppgenPage.context.putImageData(AppgenPage.image, 0, 0, x, y, width, height);
      ++window.appgen.frames;
    }
    c.row = row;
    c.col = col;
    c.visible = !!visible;
    c.colour = '#' + (colour | 0x1000000).toString(16).slice(1);
    if (moved) {
      c.on = true;
      if (AppgenPage.composing) AppgenPage.placeInput();
    }
    if (c.visible) AppgenPage.drawCursor();
    AppgenPage.setCursorBlinking(c.visible);
    AppgenPage.setTextBlinking(!!blinking);
    if (window.appgen.firstFrameAt === null && width > 0) {
      window.appgen.firstFrameAt = performance.now();
      AppgenPage.drawIcon();
    }
  },

  appgen_page_take_key__deps: ['$AppgenPage'],
  appgen_page_take_key: function () {
    return AppgenPage.keys.length ? AppgenPage.keys.shift() : AppgenPage.noKey;
  },

  appgen_page_wait_key__deps: ['$AppgenPage'],
  appgen_page_wait_key__sig: 'ii',
  appgen_page_wait_key: function (milliseconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      if (AppgenPage.keys.length) {
        wakeUp(AppgenPage.keys.shift());
        return;
      }
      var timer = setTimeout(function () {
        AppgenPage.waiter = null;
        wakeUp(AppgenPage.noKey);
      }, milliseconds);
      AppgenPage.waiter = function (key) {
        clearTimeout(timer);
        wakeUp(key);
      };
    });
  },

  appgen_page_push_key__deps: ['$AppgenPage'],
  appgen_page_push_key: function (key) {
    AppgenPage.push(key);
  },

  appgen_page_beep__deps: ['$AppgenPage'],
  appgen_page_beep: function () {
    ++window.appgen.beeps;
    var audio = AppgenPage.audio;
    if (!audio || AppgenPage.muted()) return;  // no key yet, so no sound allowed
    // One tone at a time, at most one a frame, all at one volume.
    if (AppgenPage.beepsSounding > 0 || AppgenPage.beepedThisFrame) return;
    AppgenPage.beepedThisFrame = true;
    requestAnimationFrame(function () { AppgenPage.beepedThisFrame = false; });
    ++AppgenPage.beepsSounding;
    var done = function () {
      if (--AppgenPage.beepsSounding === 0) audio.suspend().catch(function () {});
    };
    // Where the browser refuses the sound, the beep is silent.
    audio.resume().then(function () {
      var tone = audio.createOscillator();
      var volume = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = AppgenPage.beepHz;
      volume.gain.value = AppgenPage.beepVolume;
      tone.connect(volume);
      volume.connect(audio.destination);
      tone.onended = done;
      tone.start();
      tone.stop(audio.currentTime + AppgenPage.beepSeconds);
    }).catch(done);
  },

  appgen_page_announce__deps: ['$AppgenPage'],
  appgen_page_announce: function (text, size) {
    var region = document.getElementById('spoken');
    var said = UTF8ToString(text, size);
    // A paste of refused characters is told once, not once a character.
    if (said === AppgenPage.spokenThisFrame) return;
    AppgenPage.spokenThisFrame = said;
    requestAnimationFrame(function () { AppgenPage.spokenThisFrame = null; });
    var line = document.createElement('p');
    line.textContent = said;
    region.appendChild(line);
    while (region.childNodes.length > AppgenPage.spokenKept) region.removeChild(region.firstChild);
  },

  appgen_page_version__deps: ['$AppgenPage'],
  appgen_page_version: function () {
    return AppgenPage.version();
  },

  appgen_page_wait_line__deps: ['$AppgenPage'],
  appgen_page_wait_line__sig: 'iii',
  appgen_page_wait_line: function (line, capacity) {
    return Asyncify.handleSleep(function (wakeUp) {
      AppgenPage.lineWaiter = function (text) {
        var length = lengthBytesUTF8(text);
        // stringToUTF8 writes a terminating NUL within the size it is given.
        stringToUTF8(text, line, Math.min(length, capacity) + 1);
        wakeUp(length);
      };
    });
  },

  appgen_page_write_text__deps: ['$AppgenPage'],
  appgen_page_write_text: function (text, size, error) {
    AppgenPage.addText(UTF8ToString(text, size), error ? 'error' : 'said');
  },

  appgen_page_wait_restart__deps: ['$AppgenPage'],
  appgen_page_wait_restart__sig: 'vi',
  appgen_page_wait_restart: function (status) {
    return Asyncify.handleSleep(function (wakeUp) {
      window.appgen.ended = status;
      AppgenPage.setCursorBlinking(AppgenPage.cursor.visible);
      var restart = document.getElementById('restart');
      AppgenPage.restartWaiter = function () {
        window.appgen.ended = null;
        AppgenPage.linesSinceDownload = 0;
        wakeUp();
      };
      restart.hidden = false;
      AppgenPage.fit();
      restart.focus();
    });
  },

  appgen_page_download__deps: ['$AppgenPage'],
  appgen_page_download: function (name, nameSize, bytes, size) {
    // The file's bytes go into the download as they are; no text
    // conversion touches them.
    var content = HEAPU8.slice(bytes, bytes + size);
    var blob = new Blob([content], { type: 'application/octet-stream' });
    var url = URL.createObjectURL(blob);
    var link = document.createElement('a');
    link.href = url;
    link.download = UTF8ToString(name, nameSize);
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    document.body.removeChild(link);
    AppgenPage.linesSinceDownload = 0;
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  },
});
