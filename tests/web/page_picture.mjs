// page_picture.mjs OUT.png [PAGE_DIR]: the README's picture of the web page, taken in headless
// chromium after the same keys as the README's demo picture.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startServer, findChromium, launchBrowser, openPage } from "./support.mjs";

const [out, pageDir = path.join(path.dirname(new URL(import.meta.url).pathname), "../../build-web/page")] =
  process.argv.slice(2);
if (!out) {
  console.error("usage: page_picture.mjs OUT.png [PAGE_DIR]");
  process.exit(2);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), "korvalt-picture-"));
const server = await startServer(pageDir);
const browser = await launchBrowser(findChromium(), work);
try {
  const { page } = await openPage(browser, `${server.url}/index.html`);
  await page.setViewport({ width: 1324, height: 1110 });
  await page.waitForFunction(() => window.korvalt.state === "waiting", { timeout: 30000 });
  await page.focus("#screen");
  await page.keyboard.type("Hello from the Z88, in a browser!");
  await page.keyboard.press("Enter");
  await page.keyboard.press("F3");
  await page.waitForFunction(() => window.korvalt.state === "waiting", { timeout: 30000 });
  await new Promise((resolve) => setTimeout(resolve, 1500));  // the speed shown settles
  await page.screenshot({ path: out });
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
