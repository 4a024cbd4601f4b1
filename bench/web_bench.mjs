// web_bench.mjs: the web page's three figures, measured in headless chromium (bench/web.sh):
//   1. passes per second of the demo's sieve (F3, again and again): the wasm core run flat out,
//      and the page itself at ?speed=max (what its animation frames leave it), against the
//      native program on the same keys; and how close the page keeps to speed 1;
//   2. start-up: from the start of navigation to the first screen drawn, on a local server;
//   3. the page's download size, with the demo inside.
//   node bench/web_bench.mjs --page build-web/page --native build [--sieves N]
// N defaults to 400 (about 150 million passes): shorter runs measure mostly the browser's
// compiler warming up (with the switched loop, 100 sieves gave 100-150 M passes/s, 1600 gave
// 160-215).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { startServer, findChromium, launchBrowser, openPage } from "../tests/web/support.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(`--${name}`);
  return at >= 0 && args[at + 1] !== undefined ? args[at + 1] : fallback;
};
const pageDir = option("page", null), native = option("native", null);
const sieves = Number(option("sieves", "400"));
if (!pageDir || !native || !(sieves >= 1)) {
  console.error("usage: web_bench.mjs --page DIR --native BUILD_DIR [--sieves N]");
  process.exit(2);
}
const keys = "{F3}".repeat(sieves);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const work = fs.mkdtempSync(path.join(os.tmpdir(), "korvalt-web-bench-"));
const server = await startServer(pageDir);
const browser = await launchBrowser(findChromium(), work);

try {
  // 1. The sieve. The same keys give the same passes everywhere; the native count is the page's.
  console.log(`== 1. the sieve, ${sieves} times (F3), passes per second`);
  // Native and wasm rounds take turns, so that a machine busy with something else slows both.
  const core = [], nativeRates = [], ratios = [], page = [];
  let passes = 0;
  for (let round = 0; round < 5; ++round) {
    const { page: tab } = await openPage(browser, `${server.url}/index.html`);
    await tab.waitForFunction(() => window.korvalt.state === "waiting", { timeout: 30000 });
    const run = await tab.evaluate((k) => window.korvalt.runFlatOut(k), keys);
    await tab.close();
    passes = run.passes;
    const begun = process.hrtime.bigint();
    execFileSync(path.join(native, "korvalt"),
                 ["--demo", "--headless", "--keys", keys, "--log", path.join(work, "native.log")],
                 { stdio: "ignore", timeout: 120000 });
    const nativeRate = passes / (Number(process.hrtime.bigint() - begun) / 1e9);
    core.push(run.passes / (run.ms / 1000));
    nativeRates.push(nativeRate);
    ratios.push(core[core.length - 1] / nativeRate);
  }
  for (let round = 0; round < 3; ++round) {
    const url = `${server.url}/index.html?speed=max&keys=${encodeURIComponent(keys)}`;
    const { page: tab } = await openPage(browser, url);
    await tab.waitForFunction((p) => window.korvalt.passes >= p && window.korvalt.state === "waiting",
                              { timeout: 120000 }, passes);
    const ms = await tab.evaluate(() => window.korvalt.waitingSinceMs - window.korvalt.firstDrawnMs);
    page.push(passes / (ms / 1000));
    await tab.close();
  }
  const m = (v) => `${(median(v) / 1e6).toFixed(1)} M/s`;
  console.log(`  ${passes} passes; medians of 5 runs (3 for the page)`);
  console.log(`  native program (headless, whole process)  ${m(nativeRates)}`);
  console.log(`  wasm core flat out in chromium            ${m(core)}  ` +
              `${(100 * median(ratios)).toFixed(0)} % of native, median of the rounds' ratios ` +
              "(goal: at least 40 %)");
  console.log(`  the page at ?speed=max (animation frames) ${m(page)}`);

  // Pacing: at the default speed 1 the sieve should take its passes' own time.
  {
    const paced = "{F3}".repeat(3);
    const { page: tab } = await openPage(browser, `${server.url}/index.html?keys=${encodeURIComponent(paced)}`);
    await tab.waitForFunction(() => window.korvalt.state === "waiting" && window.korvalt.passes > 100000,
                              { timeout: 120000 });
    const { passes: run, ms } = await tab.evaluate(() => ({
      passes: window.korvalt.passes, ms: window.korvalt.waitingSinceMs - window.korvalt.firstDrawnMs }));
    await tab.close();
    console.log(`  the page at speed 1: ${run} passes in ${(ms / 1000).toFixed(2)} s, ` +
                `${(100 * run / 300000 / (ms / 1000)).toFixed(1)} % of the machine's own speed`);
  }

  // 2. Start-up, each load in a fresh page (the browser's cache off).
  console.log("\n== 2. start of navigation to the first screen drawn (10 loads)");
  const starts = [];
  for (let round = 0; round < 10; ++round) {
    const tab = await browser.newPage();
    await tab.setCacheEnabled(false);
    await tab.goto(`${server.url}/index.html`);
    await tab.waitForFunction(() => window.korvalt.firstDrawnMs !== null, { timeout: 30000 });
    starts.push(await tab.evaluate(() => window.korvalt.firstDrawnMs));
    await tab.close();
  }
  starts.sort((a, b) => a - b);
  console.log(`  fastest ${starts[0].toFixed(0)} ms, median ${median(starts).toFixed(0)} ms, ` +
              `slowest ${starts[starts.length - 1].toFixed(0)} ms (goal: under 500 ms)`);

  // 3. Size: every file the page loads.
  console.log("\n== 3. the page's download size");
  let total = 0, gzipped = 0;
  for (const name of fs.readdirSync(pageDir).sort()) {
    const bytes = fs.readFileSync(path.join(pageDir, name));
    const packed = zlib.gzipSync(bytes, { level: 9 }).length;
    total += bytes.length;
    gzipped += packed;
    console.log(`  ${name.padEnd(14)} ${String(bytes.length).padStart(8)} bytes  (${packed} gzipped)`);
  }
  console.log(`  total          ${String(total).padStart(8)} bytes  (${gzipped} gzipped; goal: under 1 MB)`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
