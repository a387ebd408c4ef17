// Shared by the browser tests: one headless chromium per test file,
// a stage (zq_web_stage) per case, and small page helpers.
"use strict";
const path = require("node:path");
const fs = require("node:fs");
const http = require("node:http");
const { spawn } = require("node:child_process");
const readline = require("node:readline");
const assert = require("node:assert/strict");

const puppeteer = require(path.join(process.env.ZQ_WEB_NPM, "node_modules", "puppeteer-core"));

function chromiumPath() {
  // The binary itself, without Debian's wrapper script.
  const direct = "/usr/lib/chromium/chromium";
  return fs.existsSync(direct) ? direct : process.env.ZQ_CHROMIUM;
}

async function launchBrowser() {
  const args = ["--disable-dev-shm-usage", "--no-first-run", "--disable-gpu", "--font-render-hinting=none"];
  // The sandbox needs an unprivileged user; as root chromium runs without.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  // A browser call that does not come back fails within a minute, naming
  // itself, before the case's own time runs out.
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, args, protocolTimeout: 60000 });
}

// Starts a case's stage; resolves with { url, drive, ended, tell } once the
// page is served. `ended` resolves with the stage's closing line; `tell`
// sends the stage a command for its central ("central stop", "central
// start", "rules JSON") and resolves once it is done.
function stage(name, options = []) {
  const child = spawn(process.env.ZQ_WEB_STAGE, [name, ...options], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  let first;
  let resolveEnd;
  const ended = new Promise((r) => { resolveEnd = r; });
  const replies = [];  // one resolver per command told, in order
  child.stdin.on("error", () => {});  // a command told after the stage ended
  const tell = (command) => new Promise((resolve, reject) => {
    replies.push((j) => (j.failed ? reject(new Error(`${command}: ${j.failed}`)) : resolve()));
    child.stdin.write(`${command}\n`);
  });
  return new Promise((resolve, reject) => {
    lines.on("line", (l) => {
      const j = JSON.parse(l);
      if ("reply" in j) {
        replies.shift()(j);
      } else if (!first) {
        first = j;
        resolve({ ...j, ended, child, tell });
      } else {
        child.stdin.end();
        resolveEnd(j);
      }
    });
    child.on("exit", (code) => { if (!first) reject(new Error(`stage ${name} ended with ${code}`)); });
  });
}

async function openPage(browser, url, viewport = { width: 1024, height: 768 }) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  await page.goto(url);
  return page;
}

const TIMEOUT = 20000;
// Waits until the element `selector` holds `text`.
function waitText(page, selector, text, timeout = TIMEOUT) {
  return page.waitForFunction(
    (s, t) => { const e = document.querySelector(s); return e && !e.closest("[hidden]") && e.textContent.includes(t); },
    { timeout, polling: 20 }, selector, text);
}
function waitGone(page, selector, text, timeout = TIMEOUT) {
  return page.waitForFunction(
    (s, t) => { const e = document.querySelector(s); return !e || e.closest("[hidden]") || !e.textContent.includes(t); },
    { timeout, polling: 20 }, selector, text);
}
// Waits for the prompt `procedure` to be up in the page.
function waitPrompt(page, procedure, timeout = TIMEOUT) {
  return page.waitForFunction((p) => window.zqPrompt && window.zqPrompt() === p, { timeout, polling: 20 }, procedure);
}
async function keys(page, ...names) {
  for (const n of names) await page.keyboard.press(n);
}
// Provider 0012 (typed as 12) and the beneficiary `cpf`: to the grid.
async function identify(page, cpf) {
  await waitPrompt(page, "GET-MEDICO");
  await page.keyboard.type("12");
  await keys(page, "Enter");
  await waitPrompt(page, "GET-CPF");
  await page.keyboard.type(cpf);
  await keys(page, "Enter");
  await waitPrompt(page, "GET-TIPO");
}
// From the CPF prompt out of the program: back to the provider, F10, S.
// Resolves with the stage's end once the program ended well.
async function leave(page, s) {
  await waitPrompt(page, "GET-CPF");
  await keys(page, "Escape");
  await waitPrompt(page, "GET-MEDICO");
  await keys(page, "F10", "s");
  const end = await s.ended;
  assert.equal(end.exit, 0, end.console);
  return end;
}
const gridRows = (page) => page.$$eval("#grid tbody tr", (rows) => rows.map((r) => [...r.cells].slice(0, 3).map((c) => c.textContent)));

// A plain request to the page's server, with the headers given.
function request(url, { method = "GET", path, headers = {}, body } = {}) {
  const u = new URL(url);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port: u.port, method, path: path ?? u.pathname + u.search, headers },
      (res) => {
        let data = "";
        res.on("data", (d) => { data += d; });
        res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: data }));
      });
    req.on("error", reject);
    if (body) req.write(body);
    req.end();
  });
}

// Where the screenshots go: docs/ when ZQ_WEB_SHOTS names it, else the build folder.
function shot(page, name) {
  const dir = process.env.ZQ_WEB_SHOTS || path.join(process.env.ZQ_WEB_OUT, "shots");
  fs.mkdirSync(dir, { recursive: true });
  return page.screenshot({ path: path.join(dir, name) });
}

module.exports = { launchBrowser, stage, openPage, waitText, waitGone, waitPrompt, keys, identify, leave, gridRows, shot, request };
