// The embedding call. After <script src="intro.js">:
//
//   const exitCode = await startIntro(canvas, {programFile: 'quorvantis', releaseBase: './'});
//
// runs the intro on the canvas and resolves with its exit code (0; 255 after the break keystroke; a
// runtime error's number). programFile is the URL of the packed program file and releaseBase the folder
// of the release files (default: the program file's folder), both relative to the page. Optional:
// textElement (an element that receives the text the intro writes, e.g. the closing page, as selectable
// text), keyTarget (where key presses are taken from; default window), fullscreenElement (what Alt+Enter,
// F11 and a double click show fullscreen; default the canvas), onText (a function that receives the same
// text as it is written). The latest run's Promise is also window.introExit. Each new picture raises an
// 'introdraw' event on the canvas (it bubbles), with event.detail.time (performance.now()),
// event.detail.clockMs (the intro's clock), event.detail.frames (the animation frames presented so far) and the waits so far (detail.waits, of them
// detail.lateWaits woke more than 0.5 ms after their deadline, the latest by detail.maxLateMs).
function startIntro(canvas, options = {}) {
  const page = document.baseURI;
  const programUrl = new URL(options.programFile || 'quorvantis', page).href;
  let releaseBase = new URL(options.releaseBase || '.', options.releaseBase ? page : programUrl).href;
  if (!releaseBase.endsWith('/')) releaseBase += '/';
  const exit = new Promise((resolve, reject) => {
    createIntroModule({
      introOptions: {
        canvas,
        programUrl,
        releaseBase,
        textElement: options.textElement || null,
        keyTarget: options.keyTarget || null,
        fullscreenElement: options.fullscreenElement || null,
        onText: options.onText || null,
        onExit: resolve,
      },
      // The module stopped without an exit code (it cannot run here, or a fault): the Promise fails.
      onAbort: (what) => reject(new Error(`the intro stopped: ${what}`)),
      locateFile: (file) => new URL(file, startIntro.scriptUrl || page).href,
    }).catch(reject);
  });
  window.introExit = exit;
  return exit;
}
startIntro.scriptUrl = document.currentScript ? document.currentScript.src : '';
