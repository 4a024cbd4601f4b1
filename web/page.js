// page.js: the page around the machine: it starts korvalt.wasm, runs it a slice per animation
// frame at the machine's own speed, draws its screen into the canvas, types the canvas's keys
// into it and sounds its speaker through WebAudio.
//
// URL options, as on the command line: ?keys=TEXT types a key script first; ?speed=X runs at
// X times the machine's speed (default 1), ?speed=max as fast as the browser can.
"use strict";

(() => {
  const kPassesPerSecond = 300000;  // one second of the machine's clock
  const kLongestFrameMs = 50;       // after a stall (a hidden tab, a pause) no burst to catch up
  const kMaxSpeedFrameMs = 12;      // at ?speed=max, host time spent per animation frame
  const kMaxSpeedSlice = 20000;     // passes per call at ?speed=max, between looks at the clock
  const kShortestToneS = 0.12;      // at ?speed=max a beep lasts milliseconds: stretch it
  const kWidth = 640, kHeight = 480;

  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d");
  const image = context.createImageData(kWidth, kHeight);
  const query = new URLSearchParams(location.search);
  const speedText = query.get("speed") || "1";
  const maxSpeed = speedText === "max";
  const speedAsked = maxSpeed ? 0 : Number(speedText);
  const speedGood = maxSpeed || (speedAsked > 0 && speedAsked <= 1000);
  const speed = speedGood ? speedAsked : 1;
  const keyScript = query.get("keys") || "";

  let machine = null;      // the emscripten module
  let state = "loading";   // loading, running, waiting (for a key), ended, failed
  let paused = false;
  let lastFrame = null;    // time of the previous animation frame that ran the machine
  let firstDrawnMs = null; // page start to the first screen drawn
  let waitingSinceMs = null; // when the machine last began to wait for a key
  // The speed achieved: passes run against the machine's own rate, over about a second of
  // host time spent running (key waits and pauses do not count).
  let meter = { ms: 0, passes: 0, percent: null };

  // ---------------------------------------------------------------- speaker
  // A square wave from an oscillator that runs all the time; the gain switches it on and off.
  // Browsers start sound only after the user has done something, so the context is made at the
  // first key or click.
  const audio = { context: null, oscillator: null, gain: null, hertz: 0, started: 0 };
  function startAudio() {
    if (audio.context) {
      if (audio.context.state === "suspended") audio.context.resume();
      return;
    }
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) return;
    audio.context = new AudioContext();
    audio.oscillator = audio.context.createOscillator();
    audio.oscillator.type = "square";
    audio.gain = audio.context.createGain();
    audio.gain.gain.value = 0;
    audio.oscillator.connect(audio.gain).connect(audio.context.destination);
    audio.oscillator.start();
    $("sound").textContent = "";
  }
  function tone(hertz) {
    audio.hertz = hertz;
    if (!audio.context) return;
    const now = audio.context.currentTime;
    if (hertz > 0) {
      audio.gain.gain.cancelScheduledValues(now);
      audio.oscillator.frequency.value = hertz;
      audio.gain.gain.value = 0.08;  // a square wave is loud
      audio.started = now;
    } else {
      const end = maxSpeed ? Math.max(now, audio.started + kShortestToneS) : now;
      audio.gain.gain.setValueAtTime(0, end);
    }
  }

  // ---------------------------------------------------------------- screen and status
  function draw() {
    const pointer = machine._korvalt_web_frame();
    if (pointer === 0) return;
    image.data.set(machine.HEAPU8.subarray(pointer, pointer + kWidth * kHeight * 4));
    context.putImageData(image, 0, 0);
    if (firstDrawnMs === null) firstDrawnMs = performance.now();
  }

  function showStatus() {
    const words = { loading: "loading", running: "running", waiting: "waiting for a key",
                    ended: "stopped: Restart runs it again", failed: "failed" };
    $("status").textContent = paused ? "paused" : words[state];
    $("pause").textContent = paused ? "Resume" : "Pause";
    const shown = state === "running" && !paused && meter.percent !== null;
    $("speed").textContent = shown ? `speed ${meter.percent} %` : "";
  }

  function showError(text) {
    $("error").textContent = text;
    $("error").hidden = text === "";
  }

  function measure(ms, passes) {
    meter.ms += ms;
    meter.passes += passes;
    if (meter.ms < 1000) return;
    meter.percent = Math.round(meter.passes / kPassesPerSecond / (meter.ms / 1000) * 100);
    meter.ms = 0;
    meter.passes = 0;
  }

  // ---------------------------------------------------------------- running
  function after(result) {
    if (result === 0) return "running";
    if (result === 1) {
      waitingSinceMs = performance.now();
      return "waiting";
    }
    return "ended";
  }

  function runFrame(now) {
    if (state !== "running" || paused) {
      lastFrame = null;
      return;
    }
    // The first frame after a start, a key wait or a pause runs one frame's worth only.
    const elapsed = lastFrame === null ? 1000 / 60 : Math.min(now - lastFrame, kLongestFrameMs);
    const before = machine._korvalt_web_passes();
    if (maxSpeed) {
      const until = performance.now() + kMaxSpeedFrameMs;
      do state = after(machine._korvalt_web_run(kMaxSpeedSlice));
      while (state === "running" && performance.now() < until);
    } else {
      state = after(machine._korvalt_web_run(elapsed / 1000 * kPassesPerSecond * speed));
    }
    measure(elapsed, machine._korvalt_web_passes() - before);
    lastFrame = now;
  }

  function frame(now) {
    if (machine) {
      runFrame(now);
      draw();
      showStatus();
    }
    requestAnimationFrame(frame);
  }

  // Start afresh: from a snapshot's bytes, else the demo's images or the bytes given for
  // either. A refused snapshot leaves the machine running as it was; `name` is the file named
  // in the message.
  function start({ rom = null, bank2 = null, snapshot = null, name = "" } = {}) {
    const copies = [rom, bank2, snapshot].map((bytes) => {
      if (!bytes) return 0;
      const pointer = machine._malloc(Math.max(bytes.length, 1));
      machine.HEAPU8.set(bytes, pointer);
      return pointer;
    });
    const size = (bytes) => (bytes ? bytes.length : 0);
    const result = machine.ccall("korvalt_web_start", "number",
      ["number", "number", "number", "number", "number", "number", "string"],
      [copies[0], size(rom), copies[1], size(bank2), copies[2], size(snapshot), keyScript]);
    copies.forEach((pointer) => pointer && machine._free(pointer));
    if (result !== 0) {
      const why = machine.UTF8ToString(machine._korvalt_web_message());
      showError(name ? `${name}: ${why}` : why);
      if (result === 1 || state === "loading") state = "failed";
      canvas.focus({ preventScroll: true });
      return false;
    }
    showError("");
    tone(0);
    running();
    meter = { ms: 0, passes: 0, percent: null };
    canvas.focus({ preventScroll: true });
    return true;
  }

  function running() {
    state = "running";
    paused = false;
    lastFrame = null;
  }

  // ---------------------------------------------------------------- keys and controls
  function typeKey(event) {
    startAudio();
    if (!machine) return;
    // The host's keys, as in the window: never the machine's.
    if (event.key === "Pause") {
      togglePause();
      event.preventDefault();
      return;
    }
    if (event.key === "F5" && event.ctrlKey && !event.altKey && !event.shiftKey) {
      $("save-state").click();  // Ctrl+F5: a snapshot
      event.preventDefault();
      return;
    }
    const codes = machine.ccall("korvalt_web_key", "number",
                                ["string", "number", "number", "number"],
                                [event.key, event.ctrlKey ? 1 : 0, event.altKey ? 1 : 0,
                                 event.shiftKey ? 1 : 0]);
    if (codes === 0) return;  // not a key of the machine: the browser keeps it (F11, F12, ...)
    event.preventDefault();
    if (state === "waiting") {  // a pause stays a pause: the key waits for Resume
      state = "running";
      lastFrame = null;
    }
  }
  canvas.addEventListener("keydown", typeKey);
  // A key pressed with the focus nowhere in particular (after a click on the page's background)
  // is the machine's too, so that F5 does not reload the page under it; the screen takes the
  // focus back. Keys in the page's controls stay theirs.
  window.addEventListener("keydown", (event) => {
    if (event.target !== document.body) return;
    canvas.focus({ preventScroll: true });
    typeKey(event);
  });
  canvas.addEventListener("pointerdown", () => { startAudio(); canvas.focus({ preventScroll: true }); });

  function togglePause() {
    if (state !== "running" && state !== "waiting") return;
    paused = !paused;
    if (paused) tone(0);
    showStatus();
  }
  $("pause").addEventListener("click", () => { togglePause(); canvas.focus({ preventScroll: true }); });
  $("restart").addEventListener("click", () => start());

  // The two downloads: the link's target is made at the click, from the machine as it is.
  function offer(link, bytes, type) {
    if (link.href.startsWith("blob:")) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
  }
  $("screenshot").addEventListener("click", (event) => {
    const path = "/korvalt.png";
    if (!machine || machine.ccall("korvalt_web_screenshot", "number", ["string"], [path]) !== 0) {
      event.preventDefault();
      showError(machine ? machine.UTF8ToString(machine._korvalt_web_message()) : "not started");
      return;
    }
    offer(event.currentTarget, machine.FS.readFile(path), "image/png");
    canvas.focus({ preventScroll: true });
  });
  $("save-state").addEventListener("click", (event) => {
    if (!machine) {
      event.preventDefault();
      return;
    }
    const size = machine._korvalt_web_snapshot();
    const data = machine._korvalt_web_snapshot_data();
    offer(event.currentTarget, machine.HEAPU8.slice(data, data + size), "application/octet-stream");
    canvas.focus({ preventScroll: true });
  });

  async function readPicked(input) {
    const file = input.files && input.files[0];
    return file ? new Uint8Array(await file.arrayBuffer()) : null;
  }
  $("start-images").addEventListener("click", async () => {
    const [rom, bank2] = await Promise.all([readPicked($("rom")), readPicked($("bank2"))]);
    if (!rom) {
      showError("Choose a ROM image first (bank2 is optional: without it that half is empty).");
      return;
    }
    start({ rom, bank2: bank2 || new Uint8Array(0) });
  });
  $("load-state").addEventListener("change", async (event) => {
    const input = event.currentTarget;
    const snapshot = await readPicked(input);
    if (snapshot) start({ snapshot, name: input.files[0].name });
    input.value = "";  // the same file again is a new choice
  });

  // What the browser tests and the benchmarks read.
  window.korvalt = {
    get state() { return paused ? "paused" : state; },
    get passes() { return machine ? machine._korvalt_web_passes() : 0; },
    get firstDrawnMs() { return firstDrawnMs; },
    get waitingSinceMs() { return waitingSinceMs; },
    get speedPercent() { return meter.percent; },
    get toneHertz() { return audio.hertz; },
    get oscillatorHertz() { return audio.oscillator ? audio.oscillator.frequency.value : null; },
    // The core alone, for the benchmarks: the demo afresh with `keys`, run flat out in this
    // call until it waits for a key it has not got; the passes run and the time taken.
    runFlatOut(keys) {
      paused = true;  // the animation frames leave it alone from here on
      const begun = performance.now();
      machine.ccall("korvalt_web_start", "number",
        ["number", "number", "number", "number", "number", "number", "string"],
        [0, 0, 0, 0, 0, 0, keys]);
      while (machine._korvalt_web_run(1e6) === 0);
      return { passes: machine._korvalt_web_passes(), ms: performance.now() - begun };
    },
  };

  createKorvalt({ korvaltPage: { tone } }).then((module) => {
    machine = module;
    start();
    if (!speedGood)
      showError(`speed: '${speedText}' is not a speed from 0 to 1000, or max; running at 1`);
    requestAnimationFrame(frame);
  }, (error) => {
    state = "failed";
    showError(`The machine could not be loaded: ${error}`);
    showStatus();
  });
  canvas.focus({ preventScroll: true });
})();
