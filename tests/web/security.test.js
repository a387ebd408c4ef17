// The local server's guards, one operator at a time, and a window closed
// in the middle of a wait. One chromium for the file; the cases run side
// by side, each with its own stage.
"use strict";
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { launchBrowser, stage, openPage, waitText, waitPrompt, keys, identify, leave, request } = require("./lib.js");

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// `step` again while a navigation of the page cut it short.
async function retried(step) {
  for (let tries = 0; ; ++tries) {
    try {
      return await step();
    } catch (e) {
      if (tries === 5 || !/context was destroyed|navigat/i.test(e.message)) throw e;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}

// The cases run side by side (each has its own stage).
describe("the local server", { concurrency: true }, () => {
  test("guards: token, Host, Origin, one operator, no-store", async () => {
    const s = await stage("guards");
    const u = new URL(s.url);
    const token = u.searchParams.get("t");
    assert.ok(/^[0-9a-f]{32}$/.test(token), "a token of 128 bits");

    // No page for a wrong or missing token, whatever the path.
    for (const path of ["/?t=0123456789abcdef0123456789abcdef", "/", "/state?t=x", `/favicon.ico`])
      assert.equal((await request(s.url, { path })).status, 403, path);
    // A name that resolves here is not this server (DNS rebinding).
    assert.equal((await request(s.url, { headers: { Host: `zq.example:${u.port}` } })).status, 421);
    assert.equal((await request(s.url, { headers: { Host: `localhost:${u.port}` } })).status, 421);

    // The first page takes the screen.
    const page = await openPage(browser, s.url);
    await waitPrompt(page, "GET-MEDICO");
    const session = await page.evaluate(() => ZQ_SESSION);
    // An answer from a foreign page is refused even with the token and the session.
    const answer = JSON.stringify({ prompt: 1, event: "Z" });
    const foreign = await request(s.url, { method: "POST", path: `/answer?t=${token}&s=${session}`,
      headers: { Origin: "http://evil.example", "Content-Type": "application/json" }, body: answer });
    assert.equal(foreign.status, 403);
    // Without the session (another tab's request): refused too.
    const noSession = await request(s.url, { method: "POST", path: `/answer?t=${token}&s=0`,
      headers: { Origin: u.origin, "Content-Type": "application/json" }, body: answer });
    assert.equal(noSession.status, 409);
    // A second tab sees that the terminal is open elsewhere, and cannot answer.
    const second = await openPage(browser, s.url);
    await waitText(second, "#busy", "O terminal já está aberto em outra janela.");
    // The busy page reloads itself a few times, a second apart (a reload of
    // the first page may come before its good-bye): asked again should one
    // of those reloads come in between.
    const got = await retried(() => second.evaluate(async (t) => (await fetch(`/answer?t=${t}&s=`, { method: "POST", body: "{}" })).status, token));
    assert.equal(got, 409);
    // Nothing is kept by a cache.
    const res = await request(s.url);
    assert.equal(res.headers["cache-control"], "no-store");
    const state = await page.evaluate(async (t, se) => (await fetch(`/state?t=${t}&s=${se}&seen=-1`)).headers.get("cache-control"), token, session);
    assert.equal(state, "no-store");
    assert.equal(await page.title(), "ZQ Autorização de procedimentos");

    // The first page still has the screen.
    await page.bringToFront();
    await page.keyboard.type("12");
    await keys(page, "Enter");
    const end = await leave(page, s);
    for (const f of [end.log, end.transcript]) assert.ok(!fs.readFileSync(f, "latin1").includes(token), f);
  });

  test("a reload keeps the screen", async () => {
    const s = await stage("reload");
    const page = await openPage(browser, s.url);
    await waitPrompt(page, "GET-MEDICO");
    await page.keyboard.type("12");
    await keys(page, "Enter");
    await waitPrompt(page, "GET-CPF");
    await page.reload();
    await waitPrompt(page, "GET-CPF");
    await waitText(page, "#provider", "Prestador 0012");
    await keys(page, "Escape");
    await waitPrompt(page, "GET-MEDICO");
    await keys(page, "F10", "s");
    assert.equal((await s.ended).exit, 0);
  });

  test("the window closed in the middle of a wait ends the program", async () => {
    // The central answers only after a minute.
    const s = await stage("closed", ["--rules", JSON.stringify({ default: { action: "authorize" }, delay_ms: 60000 })]);
    const page = await openPage(browser, s.url);
    await identify(page, "12345678909");
    await keys(page, "F5", "1");
    await page.keyboard.type("40301");
    await keys(page, "Enter");
    await waitText(page, "#dialog-body", "Incluir este procedimento na lista?");
    await keys(page, "s");
    await page.waitForFunction(() => document.querySelectorAll("#grid tbody tr").length === 1);
    await waitPrompt(page, "GET-TIPO");
    await keys(page, "F9");
    await waitText(page, "#notice", "Aguardando autorização da central");
    const t0 = Date.now();
    await page.close();
    const end = await s.ended;
    assert.equal(end.exit, 1, "ends as on a lost terminal");
    assert.ok(Date.now() - t0 < 15000, "soon after the window closed");
    assert.match(fs.readFileSync(end.log, "latin1"), /browser window was closed/);
  });
});
