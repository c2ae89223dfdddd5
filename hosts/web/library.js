// The page's side of the browser host: the canvas, the keys, the beep, the
// downloads and the offer to start again. The C++ side (page.hpp) calls
// these; the two waits suspend the program through Asyncify until a key,
// a timeout or the candidate's click wakes it.

mergeInto(LibraryManager.library, {
  $AppgenPage: {
    // Must match keys.hpp.
    noKey: -1,
    namedKeyBase: 0x200000,
    namedKeys: {
      ArrowUp: 1, ArrowDown: 2, Home: 3, End: 4, Enter: 5, Escape: 6, Backspace: 7,
    },
    ctrlC: 8,

    columns: 80,
    rows: 25,
    glyphWidth: 8,
    glyphHeight: 16,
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

    canvas: null,
    context: null,
    image: null,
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
    restartWaiter: null,

    push: function (key) {
      if (AppgenPage.waiter) {
        var wake = AppgenPage.waiter;
        AppgenPage.waiter = null;
        wake(key);
      } else {
        AppgenPage.keys.push(key);
      }
    },

    pushText: function (text) {
      // Line breaks in pasted text end the line, as in a terminal.
      var normal = text.replace(/\r\n?/g, '\n');
      for (var ch of normal) {
        if (ch === '\n') {
          AppgenPage.push(AppgenPage.namedKeyBase + AppgenPage.namedKeys.Enter);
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
    beepsSounding: 0,

    cursorRect: function () {
      var c = AppgenPage.cursor;
      return [(c.col - 1) * AppgenPage.glyphWidth,
              (c.row - 1) * AppgenPage.glyphHeight + AppgenPage.cursorTop,
              AppgenPage.glyphWidth, AppgenPage.cursorHeight];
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

    // The canvas keeps its 640 x 400 pixels and is shown at the largest
    // whole multiple of them that fits the window, in device pixels.
    fit: function () {
      var canvas = AppgenPage.canvas;
      var ratio = window.devicePixelRatio || 1;
      var below = document.getElementById('below');
      var spare = below ? below.offsetHeight : 0;
      var across = Math.floor(window.innerWidth * ratio / canvas.width);
      var down = Math.floor((window.innerHeight - spare) * ratio / canvas.height);
      var scale = Math.max(1, Math.min(across, down));
      canvas.style.width = (canvas.width * scale / ratio) + 'px';
      canvas.style.height = (canvas.height * scale / ratio) + 'px';
    },

    listen: function () {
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
        var key = null;
        if (e.ctrlKey && !e.altKey && !e.metaKey && (e.key === 'c' || e.key === 'C')) {
          key = AppgenPage.ctrlC;
        } else if (!e.ctrlKey && !e.altKey && !e.metaKey &&
                   AppgenPage.namedKeys.hasOwnProperty(e.key)) {
          key = AppgenPage.namedKeys[e.key];
        } else if (e.key === 'Tab') {
          e.preventDefault();  // keeps the keys coming here
          return;
        }
        if (key === null) return;  // typed text comes as input
        e.preventDefault();
        AppgenPage.push(AppgenPage.namedKeyBase + key);
      });
      field.addEventListener('compositionstart', function () { AppgenPage.composing = true; });
      field.addEventListener('compositionend', function () {
        AppgenPage.composing = false;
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
      field.addEventListener('blur', function () {
        if (!AppgenPage.restartWaiter) setTimeout(focus, 0);
      });
      canvas.addEventListener('pointerdown', function (e) {
        AppgenPage.wakeAudio();
        e.preventDefault();
        focus();
      });
      window.addEventListener('resize', AppgenPage.fit);
      var restart = document.getElementById('restart');
      restart.addEventListener('click', function () {
        var wake = AppgenPage.restartWaiter;
        if (!wake) return;
        AppgenPage.restartWaiter = null;
        restart.hidden = true;
        AppgenPage.keys = [];
        AppgenPage.fit();
        focus();
        wake();
      });
      AppgenPage.fit();
      focus();
    },
  },

  appgen_page_attach__deps: ['$AppgenPage'],
  appgen_page_attach: function (host, pixels, cells, font) {
    var canvas = document.getElementById('screen');
    var width = AppgenPage.columns * AppgenPage.glyphWidth;
    var height = AppgenPage.rows * AppgenPage.glyphHeight;
    canvas.width = width;
    canvas.height = height;
    AppgenPage.canvas = canvas;
    // Opaque, and desynchronized: the canvas's frames reach the screen
    // without waiting on the page's own, which halves what each sweep step
    // costs the browser.
    AppgenPage.context = canvas.getContext('2d', { alpha: false, desynchronized: true });
    AppgenPage.image = new ImageData(
        new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
    AppgenPage.host = host;
    AppgenPage.cells = cells;
    AppgenPage.font = font;
    AppgenPage.listen();
    // What a test or a curious reader may look at: the cells as the
    // program last showed them (character and attribute bytes), the font,
    // and when the first frame was drawn.
    window.appgen = {
      firstFrameAt: null,
      frames: 0,  // frames that changed the canvas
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
    };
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
    if (moved) c.on = true;
    if (c.visible) AppgenPage.drawCursor();
    AppgenPage.setCursorBlinking(c.visible);
    AppgenPage.setTextBlinking(!!blinking);
    if (window.appgen.firstFrameAt === null) window.appgen.firstFrameAt = performance.now();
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

  appgen_page_beep__deps: ['$AppgenPage'],
  appgen_page_beep: function () {
    ++window.appgen.beeps;
    var audio = AppgenPage.audio;
    if (!audio) return;  // no key yet, so no sound allowed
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

  appgen_page_wait_restart__deps: ['$AppgenPage'],
  appgen_page_wait_restart__sig: 'vi',
  appgen_page_wait_restart: function (status) {
    return Asyncify.handleSleep(function (wakeUp) {
      window.appgen.ended = status;
      AppgenPage.setCursorBlinking(AppgenPage.cursor.visible);
      var restart = document.getElementById('restart');
      AppgenPage.restartWaiter = function () {
        window.appgen.ended = null;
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
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  },
});
