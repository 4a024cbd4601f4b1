// support.mjs: what the browser tests and the browser benchmarks share: a local server for the
// page, Debian's chromium started headless with a profile of its own, a page that records its
// problems, and the comparison of the canvas with a PNG.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import puppeteer from "puppeteer-core";

const kTypes = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm", ".png": "image/png",
};

// The page's folder on 127.0.0.1, at a free port; only files inside the folder are served.
export function startServer(root) {
  const base = fs.realpathSync(root);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(base, path.normalize(name === "/" ? "/index.html" : name));
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const type = kTypes[path.extname(file)] || "application/octet-stream";
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}`, close: () => server.close() });
    });
  });
}

// KORVALT_CHROMIUM, else the first of Debian's names found on PATH.
export function findChromium() {
  if (process.env.KORVALT_CHROMIUM) return process.env.KORVALT_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch { /* not this one */ }
  }
  throw new Error("chromium not found: install Debian's chromium, or set KORVALT_CHROMIUM");
}

// Headless, quiet (no network of its own, no first-run work), with a new empty profile under
// `work`. Chromium's sandbox cannot run as root, which is how CI runs.
export function launchBrowser(executable, work) {
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    `--user-data-dir=${fs.mkdtempSync(path.join(work, "profile-"))}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: executable, headless: true, args,
                            ignoreDefaultArgs: ["--enable-automation"], timeout: 60000 });
}

// A new page at `url`; `problems` collects console errors, uncaught exceptions and requests
// that failed, with what they said.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  const problems = [];
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console error: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`uncaught: ${error.message}`));
  page.on("requestfailed", (request) =>
    problems.push(`request failed: ${request.url()} (${request.failure()?.errorText})`));
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  await page.goto(url, { waitUntil: "load" });
  return { page, problems };
}

// The canvas against a PNG, decoded by the browser: the PNG's size, how many pixels differ,
// and the first that does.
export function canvasDiff(page, png) {
  return page.evaluate(async (base64) => {
    const picture = new Image();
    picture.src = `data:image/png;base64,${base64}`;
    await picture.decode();
    const scratch = document.createElement("canvas");
    scratch.width = picture.width;
    scratch.height = picture.height;
    const context = scratch.getContext("2d");
    context.drawImage(picture, 0, 0);
    const expected = context.getImageData(0, 0, picture.width, picture.height).data;
    const screen = document.getElementById("screen");
    const actual = screen.getContext("2d").getImageData(0, 0, screen.width, screen.height).data;
    const hex = (d, i) => "#" + [d[i], d[i + 1], d[i + 2]].map((v) => v.toString(16).padStart(2, "0")).join("");
    let differing = 0, first = null;
    if (picture.width === screen.width && picture.height === screen.height) {
      for (let i = 0; i < actual.length; i += 4) {
        if (actual[i] === expected[i] && actual[i + 1] === expected[i + 1] &&
            actual[i + 2] === expected[i + 2] && actual[i + 3] === expected[i + 3]) continue;
        if (!first) {
          const p = i / 4;
          first = { x: p % screen.width, y: Math.floor(p / screen.width),
                    page: hex(actual, i), png: hex(expected, i) };
        }
        ++differing;
      }
    }
    return { size: `${picture.width}x${picture.height}`, differing, first };
  }, png.toString("base64"));
}
