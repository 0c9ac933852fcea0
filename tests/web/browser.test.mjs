// The page in Debian's Chromium, headless, driven by puppeteer-core (which brings no browser):
//   node --test tests/web/browser.test.mjs
// SORRELWICK_WEB_SITE names the site folder that tools/ci/build-web made (default
// build-web/site), CHROMIUM the browser (default /usr/bin/chromium). SORRELWICK_SCREENSHOT, when
// set, is where the analysis is pictured.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = path.resolve(process.env.SORRELWICK_WEB_SITE || path.join(repo, "build-web/site"));
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const requireWeb = createRequire(path.join(repo, "web/package.json"));
const puppeteer = requireWeb("puppeteer-core");
const { Chess } = requireWeb("chess.js");
const WAIT_MS = 240000;  // waits for events, never a judge of speed

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
const ISOLATION = { "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp" };

// A static server of the site on the loopback, with or without the isolation headers.
function serve(isolated) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = path.join(site, name.endsWith("/") ? name + "index.html" : name);
    if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
                              ...(isolated ? ISOLATION : {}) });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

let browser;
let profile;
before(async () => {
  profile = fs.mkdtempSync(path.join(os.tmpdir(), "sorrelwick-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, protocolTimeout: WAIT_MS });
});
after(async () => {
  if (browser) await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
});

for (const isolated of [true, false]) {
  describe(isolated ? "served with the isolation headers: threaded" : "served plainly: single-threaded", () => {
    let server, page;
    const problems = [];
    before(async () => {
      server = await serve(isolated);
      page = await browser.newPage();
      page.setDefaultTimeout(WAIT_MS);
      await page.setViewport({ width: 1100, height: 720 });
      page.on("console", (message) => message.type() === "error" && problems.push(message.text()));
      page.on("pageerror", (error) => problems.push(String(error)));
      page.on("requestfailed", (request) => problems.push("failed: " + request.url()));
      await page.goto(`http://127.0.0.1:${server.address().port}/`);
      await page.waitForSelector("body[data-engine=ready]");
    });
    after(async () => {
      await page.close();
      server.close();
    });

    test("loads without console errors and the engine answers in its variant", async () => {
      assert.equal(await page.evaluate(() => self.crossOriginIsolated), isolated);
      const status = await page.$eval("#engine-status", (node) => node.textContent);
      assert.match(status, isolated ? /: threaded \(Threads min 1 max 16\)/ : /: single-threaded \(Threads min 1 max 1\)/);
      assert.deepEqual(problems, []);
    });

    test("the worker takes an opening book as bytes", async () => {
      const best = await page.evaluate(() => new Promise((resolve) => {
        const bytes = new Uint8Array(16);
        const view = new DataView(bytes.buffer);
        view.setBigUint64(0, 0x463b96181691fc9cn);  // the start position, answered by a2a3
        view.setUint16(8, (8 << 6) | 16);
        view.setUint16(10, 1);
        // Kept, not terminated: the threaded engine's threads may still be loading.
        const worker = (window.bookWorker = new Worker("engine/sorrelwick.js"));
        worker.onmessage = (event) => String(event.data).startsWith("bestmove") && resolve(String(event.data));
        worker.postMessage({ book: bytes.buffer, name: "book.bin" });
        worker.postMessage("setoption name BookFile value /book.bin");
        worker.postMessage("position startpos");
        worker.postMessage("go depth 5");
      }));
      assert.match(best, /^bestmove a2a3/);
      assert.deepEqual(problems, []);
    });

    test("the engine plays itself 30 moves, every one legal", async () => {
      await page.select("#level", "full");
      await page.select("#movetime", "50");
      await page.select("#engine-side", "both");
      await page.click("#new-game");
      await page.waitForFunction(() => sorrelwickPage.moves().length >= 60 || !/to move$/.test(
        document.getElementById("game-status").textContent), { timeout: WAIT_MS, polling: 200 });
      await page.select("#engine-side", "none");
      const moves = await page.evaluate(() => sorrelwickPage.moves());
      assert.ok(moves.length >= 60, `the game ended after ${moves.length} plies`);
      const chess = new Chess();
      for (const san of moves) chess.move(san);  // throws on an illegal move
      assert.deepEqual(problems, []);
    });

    test("analysis shows lines, score, depth and MultiPV, and stop ends them", async () => {
      await page.click("input[name=mode][value=analyse]");
      await page.$eval("#position-text", (node) => (node.value =
        '[Event "test"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 *'));
      await page.click("#load");
      await page.select("#multipv", "3");
      await page.click("#analyse");
      await page.waitForFunction(() => document.querySelectorAll("#lines .line").length === 3 &&
        [...document.querySelectorAll("#lines .depth")].every((node) => Number(node.textContent.slice(1)) >= 8));
      const line = await page.$eval("#lines .line", (node) => node.textContent);
      assert.match(line, /^[+-]\d+\.\d\dd\d+[KQRBNa-h]/);  // score, depth, the line in SAN
      assert.ok(await page.$eval("#wdl .draw", (node) => node.style.width !== ""));
      // Stepping back analyses the position before.
      await page.click("#back");
      await page.waitForFunction(() => document.querySelectorAll("#lines .line").length === 3);
      if (process.env.SORRELWICK_SCREENSHOT && isolated) {
        await page.waitForFunction(() => Number(document.querySelector("#lines .depth").textContent.slice(1)) >= 12);
        await page.screenshot({ path: process.env.SORRELWICK_SCREENSHOT });
      }
      const stopped = page.evaluate(() => new Promise((resolve) =>
        sorrelwickPage.engine.listeners.push((text) => text.startsWith("bestmove") && resolve(text))));
      await page.click("#analyse");
      assert.match(await stopped, /^bestmove /);
      assert.equal(await page.evaluate(() => document.body.dataset.analysing), "no");
      assert.deepEqual(problems, []);
    });
  });
}
