// The web front-end of the Windows build under wine: ZQAUT.EXE started from
// the prefix's real C:\ZQ with ZQ_SCREEN=web (wine_web_stage.py), its page
// opened from the start page it gave its browser, in Debian's chromium on
// Linux, and walked from the installation to one authorization recorded
// in HON.DTA; then the window is closed. The page's server runs under wine
// and the browser on Linux: they meet on 127.0.0.1.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { launchBrowser, stage, openPage, waitText, waitPrompt, keys, gridRows, request } =
  require(path.join(__dirname, "..", "web", "lib.js"));

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// Wine's first starts and the library's loading take seconds.
const SLOW = 90000;

// The start page the browser was given: private, leading to the address.
function assertStartPage(s, token) {
  assert.ok(!s.given.includes(token));
  assert.equal(s.access, "private");
  assert.ok(fs.readFileSync(s.host, "utf8").includes(s.url), "the start page leads to the address");
}

// A case that did not reach its end leaves what the program logged and
// showed last in the test's output: under wine a failure is seldom seen
// again at once.
// `step` names where the case is.
function leaveTraces(t, s) {
  let ended = false;
  const steps = [];
  t.after(() => {
    s.child.kill();
    if (ended) return;
    console.error(`--- the case's steps:\n${steps.join("\n")}`);
    const work = path.join(s.drive, "..", "ZQTEST");
    for (const f of [path.join(s.drive, "PRG", "ZQ.LOG"), path.join(work, "transcript.jsonl"), path.join(work, "stage.txt")]) {
      const lines = fs.existsSync(f) ? fs.readFileSync(f, "latin1").trimEnd().split("\n") : ["(none)"];
      console.error(`--- ${f}, its last lines:\n${lines.slice(-15).join("\n")}`);
    }
  });
  return {
    step: (what) => steps.push(`${new Date().toISOString().slice(11, 23)} ${what}`),
    done: () => { ended = true; },
  };
}

// The cases share the prefix's C:\ZQ: they run one after the other.
test("the browser window under wine: guards, the road to HON.DTA, the window closed", { timeout: 240000 }, async (t) => {
  const s = await stage("wine");
  // A failed step leaves no program behind (the stage ends it).
  const { step, done } = leaveTraces(t, s);
  assert.ok(s.url, "the program printed its address");
  const u = new URL(s.url);
  const token = u.searchParams.get("t");
  assert.equal(u.hostname, "127.0.0.1");
  assert.ok(/^[0-9a-f]{32}$/.test(token), "a token of 128 bits");

  // No browser named: the one Windows opens pages with got the start
  // page, not the address, a file only its owner may read.
  assert.match(s.given, /^C:\\.*\\ZQ\.html$/, s.given);
  assert.equal(s.arguments, 1);
  assertStartPage(s, token);

  // The server's guards, from outside the browser.
  for (const p of ["/?t=0123456789abcdef0123456789abcdef", "/", `/state?t=x`])
    assert.equal((await request(s.url, { path: p })).status, 403, p);
  assert.equal((await request(s.url, { headers: { Host: `zq.example:${u.port}` } })).status, 421);

  // The window opened from the start page, as the browser would.
  step("opening the page");
  const page = await openPage(browser, s.start);
  step("page opened");
  await waitPrompt(page, "INI-TELA", SLOW);
  assert.ok(page.url() === s.url, "the page of the address printed");  // (the address is not for the test's output)
  await page.keyboard.type("12");
  await keys(page, "F10");
  // The first start's update, the library's set in the same window.
  await page.waitForFunction(() => {
    const title = document.getElementById("dialog-title");
    return title && !title.closest("[hidden]") && title.textContent.includes("Atualização das tabelas");
  }, { timeout: SLOW, polling: 20 });
  await waitPrompt(page, "GET-MEDICO", SLOW);

  await page.keyboard.type("12");
  await keys(page, "Enter");
  await waitPrompt(page, "GET-CPF");
  await waitText(page, "#provider", "Prestador 0012");
  // A beneficiary whose name has a Windows-1252 letter, shown as it is.
  const [cpf, name] = s.beneficiaries.find(([, n]) => /[À-ÿ]/.test(n));
  await page.keyboard.type(cpf);
  assert.equal(await page.$eval("#field", (e) => e.value),
    `${cpf.slice(0, 3)}.${cpf.slice(3, 6)}.${cpf.slice(6, 9)}-${cpf.slice(9)}`);
  await keys(page, "Enter");
  await waitText(page, "#ben-name", name, SLOW);

  // One procedure by its AMB code, one by an accented description typed
  // in small letters.
  const [amb] = s.procedures[0];
  await waitPrompt(page, "GET-TIPO");
  await keys(page, "F5");
  await waitText(page, "#dialog-title", "Pesquisar procedimento por");
  await keys(page, "1");
  await waitText(page, "#prompt-label", "Código AMB:");
  await page.keyboard.type(amb);
  await keys(page, "Enter");
  await waitText(page, "#dialog-body", "Incluir este procedimento na lista?");
  await keys(page, "s");
  await page.waitForFunction((c) => [...document.querySelectorAll("#grid tbody tr")].some((r) => r.dataset.code === c), {}, amb);
  // (The search field takes 40 characters; the description is the start of no other.)
  const [accented, description] = s.procedures.find(([, d]) => /[À-ÿ]/.test(d) && d.length <= 40 &&
    s.procedures.filter(([, o]) => o.startsWith(d)).length === 1);
  await waitPrompt(page, "GET-TIPO");
  await keys(page, "F5");
  await waitText(page, "#dialog-title", "Pesquisar procedimento por");
  await keys(page, "2");
  await waitText(page, "#prompt-label", "Início da descrição:");
  await page.keyboard.type(description.toLowerCase());
  assert.equal(await page.$eval("#field", (e) => e.value), description);
  await keys(page, "Enter");
  await waitText(page, "#dialog-body", `Descrição: ${description}`);
  await keys(page, "s");
  await page.waitForFunction((c) => [...document.querySelectorAll("#grid tbody tr")].some((r) => r.dataset.code === c), {}, accented);

  // Sent, the result, confirmed.
  await waitPrompt(page, "GET-TIPO");
  await keys(page, "F9");
  await waitText(page, "#notice", "Aguardando autorização da central");
  await waitText(page, "#prompt-label", "Confirmar os procedimentos autorizados?", SLOW);
  assert.deepEqual((await gridRows(page)).map((r) => [r[0], r[2]]), [[amb, "AUTORIZADO"], [accented, "AUTORIZADO"]].sort());
  await keys(page, "F8");
  await waitText(page, "#dialog-body", "Procedimento(s) registrados com sucesso", SLOW);
  await keys(page, "Enter");
  await waitText(page, "#dialog-title", "Recibo");
  await keys(page, "Enter");
  await waitPrompt(page, "GET-CPF");

  // The window closed: the program ends as on a lost terminal, and the
  // start page holding the address is gone with it.
  step("closing the page");
  await page.close();
  step("page closed");
  const end = await s.ended;
  assert.equal(end.exit, 1, end.console);
  assert.match(fs.readFileSync(end.log, "latin1"), /browser window was closed/);
  assert.equal(end.start_left, false, "the start page and its folder are removed");
  assert.deepEqual(end.hon.map((h) => [h.code, h.error_mark]).sort(), [[amb, "     "], [accented, "     "]].sort());
  // The address is in no log, no transcript and nothing else the program printed.
  for (const f of [end.log, end.transcript, end.stderr]) assert.ok(!fs.readFileSync(f, "latin1").includes(token), f);
  assert.ok(!end.console.includes(token));
  done();
});

test("a browser named by ZQ_WEB_BROWSER, its path in quotes, with its options, on a second start", { timeout: 180000 }, async (t) => {
  const s = await stage("wine-named", ["--again", "--browser", '"C:\\ZQTEST\\Meu Navegador\\BROWSER.EXE" --new-window']);
  const { step, done } = leaveTraces(t, s);
  const token = new URL(s.url).searchParams.get("t");
  // Its options, then the start page's file:/// address.
  assert.match(s.given, /^file:\/\/\/C:\/.*\/ZQ\.html$/, s.given);
  assert.equal(s.arguments, 2);
  assertStartPage(s, token);
  step("opening the page");
  const page = await openPage(browser, s.start);
  step("page opened");
  await waitPrompt(page, "GET-MEDICO", SLOW);
  await keys(page, "F10");
  await waitText(page, "#dialog-body", "Encerrar o programa de autorização?");
  await keys(page, "s");
  step("ending asked for");
  const end = await s.ended;
  assert.equal(end.exit, 0, end.console);
  assert.equal(end.start_left, false, "the start page and its folder are removed");
  done();
});
