// The road of one authorization in the browser window, as a front-desk
// person walks it (the same road as the text UI's tmux test), and the
// refusal path. One chromium for the file; the cases run side by side.
"use strict";
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { launchBrowser, stage, openPage, waitText, waitGone, waitPrompt, keys, identify, leave, gridRows, shot } = require("./lib.js");

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const NAME = "JOSÉ DA CONCEIÇÃO ARAÚJO";
const LONG = "CONSULTA EM CONSULTÓRIO (NO HORÁRIO NORMAL OU PREE";

async function search(page, type, text) {
  await waitPrompt(page, "GET-TIPO");
  await keys(page, "F5");
  await waitText(page, "#dialog-title", "Pesquisar procedimento por");
  await keys(page, type);
  await waitText(page, "#prompt-label", ["Código AMB:", "Início da descrição:", "Código TUSS:"][Number(type) - 1]);
  await page.keyboard.type(text);
  await keys(page, "Enter");
}
async function pickAndAdd(page, code) {
  await waitText(page, "#dialog-title", "Resultado da pesquisa");
  await keys(page, "Enter");
  await waitText(page, "#dialog-body", "Incluir este procedimento na lista?");
  await waitText(page, "#dialog-body", `Código:    ${code}`);
  await keys(page, "s");
  await page.waitForFunction((c) => [...document.querySelectorAll("#grid tbody tr")].some((r) => r.dataset.code === c), {}, code);
}
// A search of one result: the inclusion question straight away, answered with `key`.
async function addSingle(page, code, key) {
  await waitText(page, "#dialog-body", "Incluir este procedimento na lista?");
  await waitText(page, "#dialog-body", `Código:    ${code}`);
  await keys(page, key);
  await page.waitForFunction((c) => [...document.querySelectorAll("#grid tbody tr")].some((r) => r.dataset.code === c), {}, code);
}
async function message(page, text) {
  await waitText(page, "#dialog-body", text);
  assert.equal(await page.$eval("#dialog-title", (e) => e.textContent), "Mensagem");
  await keys(page, "Enter");
  await waitGone(page, "#dialog-body", text);
}

// The transcript's entries so far, and how often `text` is in it.
function transcript(s) {
  const file = path.join(s.drive, "transcript.jsonl");
  const text = fs.existsSync(file) ? fs.readFileSync(file, "utf8") : "";
  return { entries: text.split("\n").filter(Boolean).map((l) => JSON.parse(l)), text };
}
const count = (text, part) => text.split(part).length - 1;
const firstRun = (entries, procedure) => {
  const at = entries.findIndex((e) => e.set === "ZQAUT" && e.procedure === procedure);
  return at < 0 ? entries.length : at;
};
const runs = (entries, procedure) => entries.filter((e) => e.set === "ZQAUT" && e.procedure === procedure).length;

const WAITING = "Aguardando autorização da central";
// Provider, beneficiary and one procedure on the grid, typed as a person does.
async function oneLine(page) {
  await identify(page, "12345678909");
  await page.keyboard.type("40301");
  await keys(page, "Enter");
  await addSingle(page, "00040301", "Enter");
  await waitPrompt(page, "GET-TIPO");
}
async function connectionQuestion(page, timeout) {
  await waitText(page, "#dialog-title", "Falha de comunicação", timeout);
  await waitText(page, "#dialog-body", "Não foi possível comunicar com a central.");
  await waitText(page, "#dialog-body", "Deseja tentar novamente?");
  await waitText(page, "#dialog-keys", "S/Enter");
}
// The result, confirmed, the receipt closed and the program left; resolves
// with the stage's end.
async function confirmAndLeave(page, s) {
  await waitText(page, "#prompt-label", "Confirmar os procedimentos autorizados?", 30000);
  assert.deepEqual(await gridRows(page), [["00040301", "HEMOGRAMA COMPLETO", "AUTORIZADO"]]);
  await keys(page, "F8");
  await message(page, "Procedimento(s) registrados com sucesso");
  await waitText(page, "#dialog-title", "Recibo");
  await keys(page, "Enter");
  const end = await leave(page, s);
  assert.deepEqual(end.hon, [{ code: "00040301", error_mark: "     " }]);
  return end;
}

// The cases run side by side (each has its own stage).
describe("the road in the browser", { concurrency: true }, () => {
  test("one authorization from the provider to the receipt", async () => {
    const s = await stage("road", ["--rules", JSON.stringify({
      default: { action: "authorize" },
      codes: { "70707278": { action: "refuse", reason: "CARENCIA" }, "70707340": { action: "error_at_confirm" } },
      delay_ms: 400 })]);
    const page = await openPage(browser, s.url);
    const token = new URL(s.url).searchParams.get("t");

    // The provider, typed without its leading zeros.
    await waitText(page, "#prompt-label", "Código do prestador:");
    await shot(page, "web-provider.png");
    await page.keyboard.type("12");
    await keys(page, "Enter");
    await waitText(page, "#prompt-label", "CPF do beneficiário:");
    await waitText(page, "#provider", "Prestador 0012");

    // The CPF is shown with its dots and dash as it is typed.
    await page.keyboard.type("11111111111");
    assert.equal(await page.$eval("#field", (e) => e.value), "111.111.111-11");
    await keys(page, "Enter");
    await message(page, "Beneficiário não localizado");
    await waitPrompt(page, "GET-CPF");
    await page.keyboard.type("123.456.789-09");
    assert.equal(await page.$eval("#field", (e) => e.value), "123.456.789-09");
    await keys(page, "Enter");
    await waitText(page, "#keys", "Fechar lista");
    await waitText(page, "#ben-name", NAME);
    await waitText(page, "#ben-text", "PLANO APARTAMENTO - SÃO PAULO");
    await waitText(page, "#grid-empty", "(nenhum procedimento na lista)");

    // By AMB code as printed, typed straight on the grid: its one result
    // goes to the inclusion question, and Enter adds it.
    await waitPrompt(page, "GET-TIPO");
    await page.keyboard.type("4.03.01");
    await waitText(page, "#prompt-label", "Código AMB ou TUSS:");
    assert.equal(await page.$eval("#field", (e) => e.value), "4.03.01");
    await keys(page, "Enter");
    await addSingle(page, "00040301", "Enter");
    // By the start of the description: three, in description order.
    await search(page, "2", "CONSULTA EM");
    await waitText(page, "#dialog-title", "Resultado da pesquisa: 3 procedimentos");
    const list = await page.$$eval("#list li", (l) => l.map((e) => e.textContent.trim()));
    assert.deepEqual(list.map((l) => l.slice(0, 8)), ["70707200", "70707278", "70707340"]);
    await keys(page, "ArrowDown");
    await pickAndAdd(page, "70707278");
    // By TUSS code in its printed form, typed on the grid.
    await waitPrompt(page, "GET-TIPO");
    await page.keyboard.type("1.01.01.01-2");
    await keys(page, "Enter");
    await addSingle(page, "70707200", "s");
    // The same one again (said before the question), a TUSS code with no
    // procedure, an AMB code that is not there.
    await search(page, "3", "10101012");
    await message(page, "Procedimento já lançado");
    await search(page, "3", "99999999");
    await message(page, "Código TUSS inexistente");
    await search(page, "1", "12345");
    await message(page, "Código AMB inexistente");

    // Accents, "º" and "ª" typed in small letters into a description search
    // (taken in capitals); the question answered with the mouse.
    await waitPrompt(page, "GET-TIPO");
    await keys(page, "F5");
    await waitText(page, "#dialog-title", "Pesquisar procedimento por");
    await keys(page, "2");
    await waitText(page, "#prompt-label", "Início da descrição:");
    await page.keyboard.type("correção de 2º grau - 1ª");
    assert.equal(await page.$eval("#field", (e) => e.value), "CORREÇÃO DE 2º GRAU - 1ª");
    await keys(page, "Enter");
    await waitText(page, "#dialog-body", "Descrição: CORREÇÃO DE 2º GRAU - 1ª FASE");
    await page.click("#dialog-keys .key");  // S/Enter Incluir
    await page.waitForFunction(() => [...document.querySelectorAll("#grid tbody tr")].some((r) => r.dataset.code === "70714300"));
    await search(page, "2", "CONSULTA EM PRONTO");
    await addSingle(page, "70707340", "s");
    await waitText(page, "#grid th.count", "5 linhas");
    await waitText(page, "#keys", "F9/AAutorizar");

    // Remove the accented line: picked with the mouse, Delete; Enter keeps
    // it (the question's default is "Não"), S removes it.
    await waitPrompt(page, "GET-TIPO");
    await page.click('#grid tbody tr[data-code="70714300"]');
    await keys(page, "Delete");
    await waitText(page, "#dialog-body", "Remover este procedimento da lista?");
    await waitText(page, "#dialog-body", "Código:    70714300");
    await keys(page, "Enter");
    await waitPrompt(page, "GET-TIPO");
    await waitText(page, "#grid th.count", "5 linhas");
    await keys(page, "Delete");
    await waitText(page, "#dialog-body", "Remover este procedimento da lista?");
    await keys(page, "s");
    await waitText(page, "#grid th.count", "4 linhas");
    await waitPrompt(page, "GET-TIPO");
    // Ctrl-C is the browser's copy: it asks nothing (the next key finds
    // the grid). Esc on a list with lines asks first; Enter keeps the list.
    await page.keyboard.down("Control");
    await keys(page, "c");
    await page.keyboard.up("Control");
    await keys(page, "Escape");
    await waitText(page, "#dialog-body", "Fechar a lista e descartar o que foi lançado?");
    await waitText(page, "#dialog-body", "A lista tem 4 procedimentos.");
    await keys(page, "Enter");
    await waitPrompt(page, "GET-TIPO");
    assert.equal(await page.$eval("#overlay", (e) => e.hidden), true);
    await shot(page, "web-grid.png");

    // Authorize: the wait with its seconds, then the verdicts in colour.
    await waitPrompt(page, "GET-TIPO");
    await keys(page, "F9");
    await waitText(page, "#notice", "Aguardando autorização da central");
    await waitText(page, "#status", "Aguarde");
    await shot(page, "web-wait.png");
    await waitText(page, "#prompt-label", "Confirmar os procedimentos autorizados?", 30000);
    await waitText(page, "#notice", "ANÁLISE CONCLUÍDA - RESULTADO");
    assert.deepEqual(await gridRows(page), [
      ["00040301", "HEMOGRAMA COMPLETO", "AUTORIZADO"],
      ["70707200", LONG, "AUTORIZADO"],
      ["70707278", "CONSULTA EM DOMICÍLIO", "CARENCIA"],
      ["70707340", "CONSULTA EM PRONTO SOCORRO", "AUTORIZADO"],
    ]);
    assert.deepEqual(await page.$$eval("#grid td.verdict span", (s) => s.map((e) => e.className)), ["good", "good", "bad", "good"]);
    await waitText(page, "#keys", "F8/CConfirmar");
    await waitText(page, "#summary", "3 autorizados, 1 recusado");
    // The answer opens with the highlight on its first refusal.
    assert.equal(await page.$eval("#grid tr.lit", (r) => r.dataset.code), "70707278");
    await shot(page, "web-result.png");
    await page.setViewport({ width: 1920, height: 1080 });
    await shot(page, "web-result-1920.png");
    await page.setViewport({ width: 1024, height: 768 });

    // Confirm: the line the central could not record (its line says so while
    // the message is up), the closing message, then the receipt.
    await keys(page, "F8");
    await waitText(page, "#notice", "Aguardando confirmação da central");
    await waitText(page, "#dialog-body", "Erro ao gravar procedimento: 70707340", 30000);
    await waitText(page, '#grid tr[data-code="70707340"] td.verdict', "ERRO SISTEMA CENTRAL");
    await keys(page, "Enter");
    await message(page, "Solicite guia manual do(s) procedimento(s) não gravados");
    await waitText(page, "#dialog-title", "Recibo");
    await waitText(page, "#dialog-body", "Recibo de confirmação - Prestador 0012");
    await waitText(page, "#dialog-body", "2 gravados, 2 não gravados");
    await waitText(page, "#dialog-keys", "F4/IImprimir");
    await shot(page, "web-receipt.png");
    await keys(page, "F2");
    await waitText(page, "#said", "Recibo salvo em C:\\ZQ\\REC\\REC");
    const pdfPath = path.join(process.env.ZQ_WEB_OUT, "receipt.pdf");
    fs.mkdirSync(path.dirname(pdfPath), { recursive: true });
    await page.pdf({ path: pdfPath, preferCSSPageSize: true });
    const printed = execFileSync("pdftotext", ["-layout", pdfPath, "-"], { encoding: "utf8" });
    for (const t of ["Recibo de confirmação - Prestador 0012 - ", `Beneficiário: ${NAME}`,
                     "00040301 HEMOGRAMA COMPLETO", "NÃO GRAVADO", "motivo: recusado: CARENCIA",
                     "motivo: ERRO SISTEMA CENTRAL", "2 gravados, 2 não gravados"])
      assert.ok(printed.includes(t), `the receipt shows "${t}":\n${printed}`);
    assert.match(printed, /Recibo de confirmação - Prestador 0012 - \d\d\/\d\d\/\d{4} \d\d:\d\d/, "the date and time");
    assert.match(printed, /00040301 HEMOGRAMA COMPLETO +GRAVADO +\d{7}-\d{8}-\d{6}/, "the authorization numbers");
    assert.ok(!printed.includes("127.0.0.1") && !printed.includes(token), "no address on the printout");
    await keys(page, "Enter");
    await waitPrompt(page, "GET-CPF");
    assert.equal(await page.$eval("#ben-name", (e) => e.textContent), "");

    // Leave: back to the provider, then out, with the question first.
    await keys(page, "Escape");
    await waitPrompt(page, "GET-MEDICO");
    await keys(page, "F10");
    await waitText(page, "#dialog-body", "Encerrar o programa de autorização?");
    await keys(page, "Enter");  // "Não" is the default
    await waitPrompt(page, "GET-MEDICO");
    await keys(page, "F10");
    await waitText(page, "#dialog-body", "Encerrar o programa de autorização?");
    await keys(page, "s");
    const end = await s.ended;
    assert.equal(end.exit, 0, end.console);
    await waitText(page, "#status", "encerrado");
    const recorded = Object.fromEntries(end.hon.map((h) => [h.code, h.error_mark]));
    assert.deepEqual(recorded, { "00040301": "     ", "70707200": "     ", "70707340": "ERRO " });
    // The page's token is in no log and no transcript.
    for (const f of [end.log, end.transcript]) assert.ok(!fs.readFileSync(f, "latin1").includes(token), f);
  });

  test("nothing authorized: the message, then the same grid again", async () => {
    const s = await stage("refused", ["--rules", JSON.stringify({ default: { action: "refuse", reason: "SEM COBERTURA" } })]);
    const page = await openPage(browser, s.url);
    await identify(page, "98765432100");
    await waitText(page, "#ben-name", "MARIA ÂNGELA DO AÇAÍ");
    await waitText(page, "#ben-text", "Nº 2ª VIA - ENFERMARIA 1º ANDAR");
    // Every Windows-1252 character typed goes to the program and comes back
    // in its message as it was shown in the field.
    const all = [];
    for (let c = 0x21; c <= 0xff; ++c) if (c < 0x7f || c > 0xa0) all.push(String.fromCharCode(c));
    const extra = "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ";
    const text = (all.join("").replace(/[\x80-\x9f]/g, "") + extra).replace(/[0-9A-Za-z]/g, "");
    for (let at = 0; at < text.length; at += 38) {
      await waitPrompt(page, "GET-TIPO");
      await keys(page, "F5");
      await waitText(page, "#dialog-title", "Pesquisar procedimento por");
      await keys(page, "2");
      await waitText(page, "#prompt-label", "Início da descrição:");
      await page.keyboard.sendCharacter("Z" + text.slice(at, at + 38));
      const shown = await page.$eval("#field", (e) => e.value);
      assert.equal(shown.length, 1 + text.slice(at, at + 38).length, shown);
      await keys(page, "Enter");
      await waitText(page, "#dialog-body", "Nenhum procedimento começa com");
      assert.equal(await page.$eval("#dialog-body", (e) => e.textContent), `Nenhum procedimento começa com ${shown}`);
      await keys(page, "Enter");
    }
    await search(page, "1", "40301");
    await addSingle(page, "00040301", "Enter");
    await waitPrompt(page, "GET-TIPO");
    await keys(page, "a");
    await waitText(page, "#dialog-body", "Nenhum procedimento foi autorizado");
    assert.deepEqual(await gridRows(page), [["00040301", "HEMOGRAMA COMPLETO", "SEM COBERTURA"]]);
    await message(page, "Nenhum procedimento foi autorizado");
    // Back to the grid of the same beneficiary, its refused line still marked.
    await waitPrompt(page, "GET-TIPO");
    assert.deepEqual(await gridRows(page), [["00040301", "HEMOGRAMA COMPLETO", "SEM COBERTURA"]]);
    assert.equal(await page.$eval("#grid td.verdict span", (e) => e.className), "bad kept");
    await keys(page, "Escape");
    await waitText(page, "#dialog-body", "Fechar a lista e descartar o que foi lançado?");
    await keys(page, "s");
    await waitPrompt(page, "GET-CPF");
    await keys(page, "Escape");
    await waitPrompt(page, "GET-MEDICO");
    await keys(page, "Escape");
    await waitText(page, "#dialog-body", "Encerrar o programa de autorização?");
    await keys(page, "n");
    await waitPrompt(page, "GET-MEDICO");
    await keys(page, "Escape");
    await waitText(page, "#dialog-body", "Encerrar o programa de autorização?");
    await keys(page, "s");
    const end = await s.ended;
    assert.equal(end.exit, 0, end.console);
    assert.deepEqual(end.hon, []);
  });

  test("the central away at the send: the question at once, S once it is back sends again", async () => {
    const s = await stage("send-fails");
    const page = await openPage(browser, s.url);
    await oneLine(page);
    await s.tell("central stop");
    await keys(page, "F9");
    // The send's client finds nobody: the question comes before any wait.
    await connectionQuestion(page, 30000);
    assert.equal(count(transcript(s).text, WAITING), 0, "the wait began without a request");
    await s.tell("central start");
    await keys(page, "s");
    await waitGone(page, "#dialog-title", "Falha de comunicação");
    await confirmAndLeave(page, s);
    const { entries } = transcript(s);
    assert.equal(runs(entries, "ERROCONEXAO"), 1);
    assert.ok(firstRun(entries, "ERROCONEXAO") < firstRun(entries, "CONTA-TEMPO"), "the question came at the send");
  });

  test("the central away during the wait: the question within ten cycles, N waits on until it is back", async () => {
    // Cycles long enough that a client run (slow under the sanitizers on
    // busy cores) ends within one, so each fetch knows how the one before
    // went: the question then comes at the cycle whose counter reads 9.
    const s = await stage("wait-fails", ["--pause", "300",
      "--rules", JSON.stringify({ default: { action: "authorize" }, never_answer: ["REQ"] })]);
    const page = await openPage(browser, s.url);
    await oneLine(page);
    await keys(page, "F9");
    // Stopped once the terminal waits: before that the send's client may
    // not have had its last reply, and the send would rightly fail.
    await waitText(page, "#notice", WAITING);
    await s.tell("central stop");
    const atStop = count(transcript(s).text, WAITING);
    await connectionQuestion(page, 30000);
    // The wait is held while the question is up.
    const atQuestion = count(transcript(s).text, WAITING);
    assert.ok(atQuestion - atStop <= 11, `the question came ${atQuestion - atStop} cycles after the stop`);
    await s.tell(`rules ${JSON.stringify({ default: { action: "authorize" } })}`);
    await s.tell("central start");
    // Esc (N, not now): the wait goes on and takes the answer by itself.
    await keys(page, "Escape");
    await waitGone(page, "#dialog-title", "Falha de comunicação");
    await confirmAndLeave(page, s);
    assert.equal(runs(transcript(s).entries, "ERROCONEXAO"), 1);
  });

  test("installation, then the library's table update in the same window", async () => {
    // The library's cycles a second long: the update's box stays up for a
    // whole cycle at least, however soon the update is done (with short
    // cycles a quick update came and went between two views of a page on
    // busy cores, and the box was never drawn).
    const s = await stage("install", ["--install", "--stale", "--pause", "1000"]);
    const page = await openPage(browser, s.url);
    await waitPrompt(page, "INI-TELA");
    await waitText(page, "#title-text", "ZQ  Instalação do terminal");
    // The same code twice is refused, and said.
    await page.keyboard.type("12");
    await keys(page, "Enter");
    await page.keyboard.type("0012");
    await keys(page, "F10");
    await waitText(page, "#status", "");
    await page.waitForFunction(() => document.getElementById("status").textContent.length > 0);
    await keys(page, "Backspace", "Backspace", "Backspace", "Backspace");
    await page.keyboard.type("34");
    await keys(page, "F10");
    // The first start's update: the library's box over the same page.
    // Box and its running seconds seen in one look: on a slow machine (the
    // sanitizer build on two busy cores) the library's start alone can take
    // tens of seconds, so the box gets as long as the prompt after it.
    await page.waitForFunction(() => {
      const title = document.getElementById("dialog-title");
      const body = document.getElementById("dialog-body");
      return title && body && !title.closest("[hidden]") && title.textContent.includes("Atualização das tabelas") &&
        body.textContent.includes("Aguarde");
    }, { timeout: 60000, polling: 20 });
    await shot(page, "web-update.png");
    await waitPrompt(page, "GET-MEDICO", 60000);
    await waitText(page, "#title-text", "ZQ  Autorização de procedimentos");
    await keys(page, "F10", "s");
    assert.equal((await s.ended).exit, 0);
  });
});
