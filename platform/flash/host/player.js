// The page side of the Flash control: one engine player on screen at a time
// (and maybe the next movie's, loaded ahead out of sight), driven by the
// module through the functions below and polled for its state.
"use strict";

window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
  autoplay: "on",
  splashScreen: false,
  preloader: false,
  unmuteOverlay: "hidden",
  contextMenu: "off",
  letterbox: "off",
  backgroundColor: "#000000",
  // The movie may not open pages or windows. ExternalInterface must stay on
  // for the frame callbacks ("internal" networking would switch it off);
  // what a movie could reach through it is closed by the page's policy
  // (no eval) and by the module, which serves nothing but its own scheme.
  openUrlMode: "deny",
  allowNetworking: "all",
  allowScriptAccess: true,
  allowFullscreen: false,
  showSwfDownload: false,
  warnOnUnsupportedContent: false,
  polyfills: false,
  logLevel: "error",
  publicPath: "saverflash://engine/ruffle/",
};
// The module asks for the canvas only where it wants no WebGL at all; with
// WebGL the engine still falls back to the canvas if the page gets none.
if (new URLSearchParams(location.search).get("renderer") === "canvas")
  window.RufflePlayer.config.preferredRenderer = "canvas";

// What draws the movies: the WebGL renderer the page gets, or the canvas.
function saverRenderer() {
  if (window.RufflePlayer.config.preferredRenderer === "canvas") return "canvas (chosen)";
  const canvas = document.createElement("canvas");
  const gl = canvas.getContext("webgl2") || canvas.getContext("webgl");
  if (!gl) return "canvas (no WebGL)";
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  const name = gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
  const lose = gl.getExtension("WEBGL_lose_context");
  if (lose) lose.loseContext();
  return "WebGL: " + name;
}

// This web engine will not fetch() from a custom scheme; XMLHttpRequest
// can. Only the module's own addresses are served at all.
(() => {
  window.fetch = (input, init) => {
    const url = new URL(input instanceof Request ? input.url : String(input), document.baseURI);
    if (url.protocol !== "saverflash:") return Promise.reject(new TypeError("blocked: " + url.href));
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open("GET", url.href);
      // A blob is handed on as it is: the engine's 14 MB as an array buffer
      // were copied three times over before compiling began.
      request.responseType = "blob";
      request.onload = () => {
        const type = request.getResponseHeader("Content-Type") || "application/octet-stream";
        resolve(new Response(request.response, {
          status: request.status || 200,
          headers: { "Content-Type": type },
        }));
      };
      request.onerror = () => reject(new TypeError("cannot load " + url.href));
      request.send();
    });
  };
})();

// A movie that has loaded but whose first frame never runs is given up.
const saverAnswerMs = 10000;
// A movie that stays on its first frame this long counts as started.
const saverStillMs = 1000;

const saver = {
  token: 0,
  player: null,
  loaded: false,  // the engine has the movie
  ready: false,  // and the movie answers: what the module reports as complete
  failed: "",
  frameAccess: false,
  frameRate: 0,
  frameCount: 0,
  frame: 0,
  answeredAt: null,
  // The estimate for movies without frame access: playing time so far.
  playedMs: 0,
  playingSince: null,
  // The next movie, loaded but not running: { url, player, loaded, failed }.
  ahead: null,
  fromAhead: false,  // the movie of the moment was loaded ahead
};

function saverPlayButtonHidden(player) {
  const button = player.shadowRoot && player.shadowRoot.getElementById("play-button");
  if (button) button.style.display = "none";
}

// The engine leaves its drawing context to the garbage collector, and each
// one holds memory in the web engine until then: given back at once here.
function saverDrop(player) {
  const canvases = player.shadowRoot ? [...player.shadowRoot.querySelectorAll("canvas")] : [];
  player.remove();
  for (const canvas of canvases) {
    for (const type of ["webgl2", "webgl"]) {
      const gl = canvas.getContext(type);
      const lose = gl && gl.getExtension("WEBGL_lose_context");
      if (lose) lose.loseContext();
    }
    canvas.width = canvas.height = 0;
  }
}

function saverCreatePlayer(className) {
  const player = window.RufflePlayer.newest().createPlayer();
  if (className) player.classList.add(className);
  document.getElementById("stage").appendChild(player);
  return player;
}

function saverNewPlayer() {
  if (saver.player) saverDrop(saver.player);
  saver.player = saverCreatePlayer();
  return saver.player;
}

function saverLoaded() {
  saver.loaded = true;
  saver.loadedAt = saver.playingSince = performance.now();
}

// Loads the movie at url; the module polls saverStatus() for the outcome.
function saverLoad(token, url, frameAccess, frameRate, frameCount) {
  Object.assign(saver, {
    token, loaded: false, ready: false, failed: "", frameAccess, frameRate, frameCount, frame: 0,
    answeredAt: null, playedMs: 0, playingSince: null, fromAhead: false,
  });
  // A movie given while the engine still compiles waits for it: starting a
  // player of its own then would compile the engine a second time.
  saverWarm.finally(() => {
    if (saver.token !== token) return;
    const ahead = saver.ahead;
    saver.ahead = null;
    if (ahead && ahead.url === url && !ahead.failed) {
      saverShowAhead(ahead);
      return;
    }
    if (ahead) saverDrop(ahead.player);
    const player = saverNewPlayer();
    player.addEventListener("loadeddata", () => {
      if (saver.player === player) saverLoaded();
    });
    player.ruffle().load({ url }).catch((error) => {
      if (saver.player === player) saver.failed = String(error);
    });
  });
}

// Building a player (its drawing context, its shaders) is most of what a
// movie waits for once the engine is compiled: the movie likely to come next
// is loaded now, stopped before its first frame, where nothing shows.
function saverLoadAhead(url) {
  saverWarm.finally(() => {
    if (saver.ahead) saverDrop(saver.ahead.player);
    const player = saverCreatePlayer("ahead");
    const ahead = { url, player, loaded: false, failed: "" };
    saver.ahead = ahead;
    player.addEventListener("loadeddata", () => {
      saverPlayButtonHidden(player);
      if (saver.player === player) saverStartAhead(player);
      else ahead.loaded = true;
    });
    player.ruffle().load({ url, autoplay: "off" }).catch((error) => {
      if (saver.player === player) saver.failed = String(error);
      else ahead.failed = String(error);
    });
  });
}

function saverShowAhead(ahead) {
  if (saver.player) saverDrop(saver.player);
  saver.player = ahead.player;
  saver.fromAhead = true;
  ahead.player.classList.remove("ahead");
  // Still loading, it starts when it has loaded (see saverLoadAhead).
  if (ahead.loaded) saverStartAhead(ahead.player);
}

// The engine times its frames by its own animation loop, which stands still
// while the page is out of sight: a movie loaded then and started at once
// would make up that time in one go and open on a later frame. It starts
// once the loop has run again, or after a while on a page that draws nothing
// (its view hidden), whose loop does not run at all.
function saverStartAhead(player) {
  let started = false;
  const start = () => {
    if (started || saver.player !== player) return;
    started = true;
    saverLoaded();
    player.ruffle().resume();
  };
  requestAnimationFrame(() => requestAnimationFrame(start));
  setTimeout(start, 250);
}

function saverFailed(token, message) {
  if (token === saver.token && !saver.failed) saver.failed = message;
}

function saverCall(name) {
  const player = saver.player;
  if (!saver.loaded || !player || typeof player[name] !== "function") return undefined;
  try {
    return player[name]();
  } catch (error) {
    return undefined;
  }
}

function saverEstimatedFrame() {
  let ms = saver.playedMs;
  if (saver.playingSince !== null) ms += performance.now() - saver.playingSince;
  if (saver.frameCount <= 0) return 0;
  return Math.floor((ms / 1000) * saver.frameRate) % saver.frameCount;
}

function saverPlay() {
  if (saver.frameAccess) return saverCall("saverPlay");
  if (!saver.player || !saver.loaded) return;
  saver.player.ruffle().resume();
  if (saver.playingSince === null) saver.playingSince = performance.now();
}

function saverStop() {
  if (saver.frameAccess) return saverCall("saverStop");
  if (!saver.player || !saver.loaded) return;
  saver.player.ruffle().suspend();
  saverPlayButtonHidden(saver.player);
  if (saver.playingSince !== null) {
    saver.playedMs += performance.now() - saver.playingSince;
    saver.playingSince = null;
  }
}

function saverRewind() {
  if (saver.frameAccess) return saverCall("saverRewind");
  saver.playedMs = 0;
  if (saver.playingSince !== null) saver.playingSince = performance.now();
}

// Out of sight a movie is over: the next one comes with a player of its own
// or loaded ahead, so this one goes, with its sound and its memory.
function saverPutAway() {
  if (saver.player) saverDrop(saver.player);
  saver.player = null;
  saver.loaded = false;
}

function saverStatus() {
  const player = saver.player;
  // The engine gave up on the movie and shows its error screen instead.
  if (player && player.shadowRoot && player.shadowRoot.getElementById("panic") && !saver.failed)
    saver.failed = "the engine stopped";
  if (saver.loaded) {
    if (saver.frameAccess) {
      // Answered 1-based by the movie. An old movie loads into its level
      // after the controller: until then there is no answer, and the movie
      // is not complete, or the first check would take it for stopped.
      // Complete, too, only once the movie runs: the engine can stall for a
      // moment as a movie starts, and the first check must not take that
      // for a movie that has stopped.
      const frame = saverCall("saverFrame");
      if (typeof frame === "number" && frame >= 1) {
        const now = performance.now();
        saver.frame = frame - 1;
        if (saver.answeredAt === null) saver.answeredAt = now;
        if (saver.frame > 0 || saver.frameCount <= 1 || now - saver.answeredAt > saverStillMs)
          saver.ready = true;
      } else if (!saver.ready && performance.now() - saver.loadedAt > saverAnswerMs) {
        saver.failed = "the movie does not answer";
      }
    } else {
      saver.frame = saverEstimatedFrame();
      saver.ready = true;
    }
  }
  return {
    token: saver.token, ready: saver.ready, failed: saver.failed, frame: saver.frame,
    fromAhead: saver.fromAhead,
  };
}

function saverSetPointer(kind) {
  const root = document.documentElement;
  root.classList.toggle("no-pointer", kind === -1);
  root.classList.toggle("arrow", kind === -2);
}

function saverSetBackground(css) {
  document.body.style.background = css;
  window.RufflePlayer.config.backgroundColor = css;
}

// Compiling the engine takes a second or two. The module asks for it, with an
// empty one-frame movie, when the page is up and no movie waits, so that the
// first real movie does not wait; a movie that is already waiting or loaded
// ahead compiles it itself, sparing the show a second player.
let saverWarm = Promise.resolve();
function saverWarmUp() {
  saverWarm = new Promise((resolve) => {
    const empty = new Uint8Array([0x46, 0x57, 0x53, 8, 17, 0, 0, 0, 0x00, 0, 12, 1, 0, 0x40, 0, 0, 0]);
    const player = saverNewPlayer();
    player.addEventListener("loadeddata", () => resolve());
    player.ruffle().load({ data: empty }).catch(() => resolve());
  });
}
