// browser_test.mjs: the web page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core. Each case opens the page afresh from a local server and fails on any console
// error, failed request or uncaught exception.
//
//   node tests/web/browser_test.mjs --page build-web/page --native build [--only NAME]
//
// --native is the native build folder: its korvalt gives the headless screens the page must
// equal pixel for pixel, and its test images are the user's images of the file-input case.
// Chromium is taken from KORVALT_CHROMIUM, else chromium or chromium-browser on PATH.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startServer, findChromium, launchBrowser, openPage, canvasDiff } from "./support.mjs";

function parseArguments(argv) {
  const options = { page: null, native: null, only: null };
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, "");
    if (!(name in options) || argv[i + 1] === undefined) {
      console.error("usage: browser_test.mjs --page DIR --native BUILD_DIR [--only NAME]");
      process.exit(2);
    }
    options[name] = argv[i + 1];
  }
  if (!options.page || !options.native) {
    console.error("usage: browser_test.mjs --page DIR --native BUILD_DIR [--only NAME]");
    process.exit(2);
  }
  return options;
}

const options = parseArguments(process.argv.slice(2));
const korvalt = path.join(options.native, "korvalt");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "korvalt-browser-"));

// The native program, headless: its screenshot as bytes, and its speaker log's lines.
function nativeRun(args) {
  const png = path.join(work, "native.png");
  const speaker = path.join(work, "native.speaker");
  execFileSync(korvalt, ["--headless", "--log", path.join(work, "native.log"),
                         "--screenshot", png, "--speaker-log", speaker, ...args],
               { stdio: ["ignore", "ignore", "inherit"], timeout: 60000 });
  return { png: fs.readFileSync(png), speaker: fs.readFileSync(speaker, "utf8").split("\n") };
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// The machine has taken every key typed and waits for the next.
async function waitForKeyWait(page) {
  await page.waitForFunction(() => window.korvalt.state === "waiting", { timeout: 30000 });
}

async function expectSameScreen(page, png, what) {
  const diff = await canvasDiff(page, png);
  check(diff.size === "640x480", `${what}: the headless PNG is ${diff.size}, not 640x480`);
  if (diff.differing === 0) return;
  throw new Error(`${what}: ${diff.differing} pixels differ from the headless PNG, the first at ` +
                  `(${diff.first.x}, ${diff.first.y}): page ${diff.first.page}, headless ${diff.first.png}`);
}

const cases = [
  {
    name: "loads",
    async run(page) {
      // Start-up draws the title and the key help, then the demo waits for its first key.
      await waitForKeyWait(page);
      const first = await page.evaluate(() => window.korvalt.firstDrawnMs);
      check(first !== null, "nothing was drawn on the canvas");
      const focused = await page.evaluate(() => document.activeElement.id);
      check(focused === "screen", `the keyboard focus is on '${focused}', not on the screen`);
      // A key typed while paused waits for Resume, and the pause stays.
      await page.click("#pause");
      const held = await page.evaluate(() => window.korvalt.passes);
      await page.keyboard.type("a");
      await new Promise((resolve) => setTimeout(resolve, 300));
      check(await page.evaluate(() => window.korvalt.state) === "paused", "a key ended the pause");
      check(await page.evaluate(() => window.korvalt.passes) === held, "the machine ran while paused");
      await page.click("#pause");
      await page.waitForFunction((p) => window.korvalt.passes > p && window.korvalt.state === "waiting",
                                 { timeout: 30000 }, held);
    },
  },
  {
    name: "keys",
    async run(page) {
      // Typed into the canvas, the keys give the screen of the same keys run headless.
      await waitForKeyWait(page);
      await page.focus("#screen");
      await page.keyboard.type("Hello");
      await page.keyboard.press("Enter");
      await page.keyboard.press("F3");
      // A headless run whose keys are used up ends as if End were pressed at the next key
      // read, and so does the page's run here.
      await page.keyboard.press("End");
      await page.waitForFunction(() => window.korvalt.state === "ended", { timeout: 30000 });
      await expectSameScreen(page, nativeRun(["--demo", "--keys", "Hello{Enter}{F3}"]).png,
                             "Hello{Enter}{F3}");
    },
  },
  {
    name: "beep",
    async run(page) {
      // F2 beeps: the oscillator is set to the tone the machine starts.
      const tone = nativeRun(["--demo", "--keys", "{F2}"]).speaker.find((l) => / tone /.test(l));
      check(tone, "the headless run of {F2} started no tone");
      const hertz = Number(tone.split(" ")[2]);
      await waitForKeyWait(page);
      await page.focus("#screen");
      // With the focus lost to the page's background, F2 still goes to the machine.
      await page.evaluate(() => document.activeElement.blur());
      await page.keyboard.press("F2");
      await page.waitForFunction(() => window.korvalt.toneHertz > 0, { timeout: 30000 });
      check(await page.evaluate(() => document.activeElement.id) === "screen",
            "the screen did not take the focus back");
      const heard = await page.evaluate(() => window.korvalt.oscillatorHertz);
      check(heard === hertz, `the oscillator sounds ${heard} Hz, the machine's tone is ${hertz} Hz`);
      await waitForKeyWait(page);
      check(await page.evaluate(() => window.korvalt.toneHertz) === 0, "the tone did not end");
    },
  },
  {
    name: "snapshot",
    async run(page) {
      // A snapshot of the native program loads through the file input and goes on as there:
      // F3 and End then give the screen of one headless run of all the keys.
      const saved = path.join(work, "hello.state");
      nativeRun(["--demo", "--keys", "Hello{Enter}", "--save-state", saved]);
      await waitForKeyWait(page);
      await (await page.$("#load-state")).uploadFile(saved);
      await page.waitForFunction(() => window.korvalt.passes > 0 && window.korvalt.state === "waiting",
                                 { timeout: 30000 });
      await page.focus("#screen");
      await page.keyboard.press("F3");
      await waitForKeyWait(page);
      // And the page's own snapshot, taken there with Ctrl+F5 as in the window, goes on in
      // the native program.
      await page.keyboard.down("Control");
      await page.keyboard.press("F5");
      await page.keyboard.up("Control");
      await page.waitForFunction(() => document.getElementById("save-state").href.startsWith("blob:"),
                                 { timeout: 30000 });
      const bytes = await page.evaluate(async () => {
        const data = new Uint8Array(await (await fetch(document.getElementById("save-state").href)).arrayBuffer());
        let text = "";
        for (const b of data) text += String.fromCharCode(b);
        return btoa(text);
      });
      const taken = path.join(work, "page.state");
      fs.writeFileSync(taken, Buffer.from(bytes, "base64"));
      await page.keyboard.press("End");
      await page.waitForFunction(() => window.korvalt.state === "ended", { timeout: 30000 });
      const whole = nativeRun(["--demo", "--keys", "Hello{Enter}{F3}"]).png;
      await expectSameScreen(page, whole, "snapshot of Hello{Enter}, then {F3}{End}");
      check(nativeRun(["--load-state", taken]).png.equals(whole),
            "the page's snapshot, run on natively, does not give the screen of the whole run");
      // A file that is no snapshot is refused with its name, and the machine goes on.
      const bad = path.join(work, "not-a.state");
      fs.writeFileSync(bad, "not a snapshot");
      await page.click("#restart");
      await waitForKeyWait(page);
      await (await page.$("#load-state")).uploadFile(bad);
      await page.waitForFunction(() => !document.getElementById("error").hidden, { timeout: 30000 });
      const error = await page.evaluate(() => document.getElementById("error").textContent);
      check(error.startsWith("not-a.state: "), `the refusal does not name the file: '${error}'`);
      check(await page.evaluate(() => window.korvalt.state) === "waiting",
            "after a refused snapshot the machine no longer waits where it was");
    },
  },
  {
    name: "restart",
    async run(page) {
      // Restart gives the machine a fresh page has: a snapshot at its first key wait holds
      // nothing of the run before, the last line that run traced included.
      const snapshot = async (before) => {
        await page.focus("#screen");
        await page.keyboard.down("Control");
        await page.keyboard.press("F5");
        await page.keyboard.up("Control");
        await page.waitForFunction((old) => {
          const href = document.getElementById("save-state").href;
          return href.startsWith("blob:") && href !== old;
        }, { timeout: 30000 }, before);
        return page.evaluate(async () => {
          const href = document.getElementById("save-state").href;
          const data = new Uint8Array(await (await fetch(href)).arrayBuffer());
          let text = "";
          for (const b of data) text += String.fromCharCode(b);
          return { href, bytes: btoa(text) };
        });
      };
      await waitForKeyWait(page);
      const fresh = await snapshot("");
      const waited = await page.evaluate(() => window.korvalt.passes);
      await page.keyboard.press("F7");  // the trace on
      await page.keyboard.type("ab");
      await page.waitForFunction((p) => window.korvalt.passes > p && window.korvalt.state === "waiting",
                                 { timeout: 30000 }, waited);
      await page.click("#restart");
      await page.waitForFunction(() => window.korvalt.passes > 0 && window.korvalt.state === "waiting",
                                 { timeout: 30000 });
      const again = await snapshot(fresh.href);
      check(again.bytes.length === fresh.bytes.length && again.bytes === fresh.bytes,
            "a snapshot after Restart differs from one of the fresh page at the same key wait");
    },
  },
  {
    name: "file-input",
    async run(page) {
      // The user's two images, picked through the file inputs, replace the demo.
      const images = path.join(options.native, "tests", "frame", "images");
      const rom = path.join(images, "cells.rom"), bank2 = path.join(images, "cells.bank2");
      check(fs.existsSync(rom) && fs.existsSync(bank2), `no test images in ${images}`);
      await waitForKeyWait(page);
      await (await page.$("#rom")).uploadFile(rom);
      await (await page.$("#bank2")).uploadFile(bank2);
      await page.click("#start-images");
      // cells.rom never waits for a key; its screen is drawn at pass 100000 and stays.
      await page.waitForFunction(() => window.korvalt.passes > 200000, { timeout: 30000 });
      const focused = await page.evaluate(() => document.activeElement.id);
      check(focused === "screen", `after starting the images the focus is on '${focused}'`);
      await expectSameScreen(page,
        nativeRun(["--rom", rom, "--bank2", bank2, "--max-passes", "200000"]).png, "cells.rom");
      // Pause stops the machine where it is; Resume lets it go on.
      await page.click("#pause");
      const held = await page.evaluate(() => window.korvalt.passes);
      await new Promise((resolve) => setTimeout(resolve, 300));
      check(await page.evaluate(() => window.korvalt.state) === "paused", "Pause did not pause");
      check(await page.evaluate(() => window.korvalt.passes) === held, "the machine ran while paused");
      await page.click("#pause");
      await page.waitForFunction((p) => window.korvalt.passes > p, { timeout: 30000 }, held);
    },
  },
];

const server = await startServer(options.page);
const browser = await launchBrowser(findChromium(), work);
let failed = 0;
try {
  for (const test of cases) {
    if (options.only && test.name !== options.only) continue;
    const { page, problems } = await openPage(browser, `${server.url}/index.html`);
    try {
      await test.run(page);
      check(problems.length === 0, `the page reported:\n  ${problems.join("\n  ")}`);
      console.log(`ok      ${test.name}`);
    } catch (error) {
      ++failed;
      console.log(`FAILED  ${test.name}: ${error.message}`);
      if (problems.length) console.log(`        the page reported:\n          ${problems.join("\n          ")}`);
    } finally {
      await page.close();
    }
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failed ? `browser tests: ${failed} FAILED` : "browser tests: all passed");
process.exit(failed ? 1 : 0);
