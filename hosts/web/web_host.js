// SPDX-License-Identifier: GPL-3.0-or-later
// The page's side of the web host, inside the module: it puts the pieces together (web_clock.js,
// web_keys.js, web_clicks.js, web_fullscreen.js, web_files.js, web_canvas.js, web_text.js). The C++ side
// (web_host.cpp, web_system.cpp, web_main.cpp) reaches it as Module.introHost; startIntro
// (start_intro.js) passes the run's choices in as Module.introOptions and ends it through stop().
Module.introHost = (() => {
  const options = Module.introOptions;
  const canvas = options.canvas;
  let stopped = false;
  const never = new Promise(() => {});
  // A stopped run stays suspended in whatever it waited for: nothing resumes it.
  const unlessStopped = (promise) => promise.then((value) => (stopped ? never : value));
  // A wait on a key or a file: the machine's clock is at the latest frame's time after it.
  const untimed = (promise) => unlessStopped(promise).then((value) => {
    clock.resume();
    return value;
  });

  const clock = makeIntroClock();
  const keys = makeKeyQueue();
  const toggleFullscreen = makeFullscreenToggle(options.fullscreenElement || canvas);
  const files = makeIntroFiles({
    programName: options.programName,
    programBytes: options.programBytes,
    releaseBase: options.releaseBase,
    chosenFiles: options.chosenFiles,
    timeoutMs: options.timeoutMs,
    fail: (error) => options.fail(error),
  });
  const picture = makeIntroCanvas(canvas, options.maxStore);
  const text = makeIntroText({element: options.textElement, onText: options.onText});

  function post(input) {
    keys.post(input);
    if (options.onKey) options.onKey();
  }
  function onKeyDown(e) {
    // Tab and Shift+Tab move the focus on, as anywhere on a page: never a key of the intro's.
    if (e.key === 'Tab' || e.code === 'Tab') return;
    const key = translateKey(e);
    if (key === null) return;
    // Browser shortcuts with Ctrl or Alt keep working (the key still reaches the intro).
    if ((!e.ctrlKey && !e.altKey) || key === 'fullscreen' || key === kBreakInput) e.preventDefault();
    if (key === 'fullscreen') {
      if (!e.repeat) toggleFullscreen();
      return;
    }
    post(key);
  }
  const keyTarget = options.keyTarget || canvas;
  keyTarget.addEventListener('keydown', onKeyDown);
  const endClicks = makeClickRule(canvas, {
    onKey: () => post(kSpaceInput),
    onFullscreen: toggleFullscreen,
    needsFocus: keyTarget === canvas,
  });

  // Every new picture also goes out as a bubbling 'introdraw' event from the canvas, with the time, the
  // intro's clock, the number of frames the intro had presented when the adapter was latched, and the
  // waits so far: how many, how many woke more than one refresh late, the latest wake-up.
  function putPicture(pointer, width, height, x, y, w, h, frames) {
    if (stopped) return;
    picture.put(pointer, width, height, x, y, w, h);
    if (options.onPicture) options.onPicture();
    const detail = Object.assign({time: performance.now(), clockMs: clock.now(), frames}, clock.wakes);
    canvas.dispatchEvent(new CustomEvent('introdraw', {bubbles: true, detail}));
  }
  function draw() {
    const {width, height, whole} = picture.size();
    Module['_web_draw'](width, height, whole ? 1 : 0);
  }
  // Each animation frame first moves the machine's clock to the frame's time and ends the intro's wait
  // if its deadline has come (the intro runs every retrace due by then in the microtasks after that
  // callback), then draws the latest picture once: two callbacks, asked for together.
  let frameRequests = [0, 0];
  function frameLoop() {
    if (stopped) return;
    if (runtimeInitialized) draw();
    frameRequests = [requestAnimationFrame(clock.animationFrame), requestAnimationFrame(frameLoop)];
  }
  frameRequests = [requestAnimationFrame(clock.animationFrame), requestAnimationFrame(frameLoop)];

  function release() {
    stopped = true;
    frameRequests.forEach(cancelAnimationFrame);
    keyTarget.removeEventListener('keydown', onKeyDown);
    endClicks();
    clock.stop();
    keys.stop();
    files.stop();
    picture.stop();
  }

  function finish(code) {
    if (stopped) return;
    // One last picture (the closing page), then the canvas keeps it.
    draw();
    release();
    options.onExit(code, text.lastLine());
  }

  Module['print'] = (line) => {
    if (stopped) return;
    console.log(line);
    text.add(line, true);
  };
  Module['printErr'] = (line) => console.warn(line);

  return {
    now: clock.now,
    startClock: clock.startClock,
    waitUntil: (deadlineMs) => unlessStopped(clock.waitUntil(deadlineMs)),
    waitForKey: () => untimed(keys.waitForKey()),
    nextInput: () => keys.next(),
    openFile: (name) => untimed(files.openFile(name)),
    fileSize: files.fileSize,
    readFileAt: (handle, position, destination, count) =>
      untimed(files.readFileAt(handle, position, destination, count)),
    closeFile: files.closeFile,
    putPicture,
    videoMode: (mode) => { if (!stopped && options.onVideoMode) options.onVideoMode(mode); },
    addText: (part, lineBreak) => { if (!stopped) text.add(part, lineBreak); },
    finish,
    // The end through EndProgram: the run is over and stays suspended.
    end: (code) => {
      finish(code);
      return never;
    },
    stop: release,
    programUrl: options.programName,
  };
})();
Module.introOptions.onHost(Module.introHost);
