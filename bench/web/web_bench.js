// From a key press in the page to the next screen drawn, the terminal's
// step included, with 1,000,000 beneficiaries (the tables of
// zq_bench_terminal_steps); and the front-end's memory. Beside it, the same
// steps through the text UI in a tmux pane (keys sent, screen read back).
//
//   node bench/web/web_bench.js BUILD [ROUNDS] [TABLES]
//
// BUILD: a build folder with the tests built (zq_web_stage, the browser
// driver in tests/web/npm: run ctest -R web_npm_install once); TABLES: the
// folder whose ZQ/DTA holds the tables (default /tmp/zq-bench-terminal,
// made by BUILD/bench/terminal/zq_bench_terminal_steps).
"use strict";
const path = require("node:path");
const fs = require("node:fs");
const { execFileSync } = require("node:child_process");

const build = path.resolve(process.argv[2] || "build");
const rounds = Number(process.argv[3] || 200);
const tables = path.join(process.argv[4] || "/tmp/zq-bench-terminal", "ZQ", "DTA");
process.env.ZQ_WEB_NPM = path.join(build, "tests/web/npm");
process.env.ZQ_WEB_STAGE = path.join(build, "tests/web/zq_web_stage");
process.env.ZQ_CHROMIUM = process.env.ZQ_CHROMIUM || "/usr/bin/chromium";
const { launchBrowser, stage, openPage, waitPrompt, keys } = require("../../tests/web/lib.js");

if (!fs.existsSync(path.join(tables, "BEN.DTA"))) {
  console.log(`making the tables: ${path.join(build, "bench/terminal/zq_bench_terminal_steps")}`);
  execFileSync(path.join(build, "bench/terminal/zq_bench_terminal_steps"), [path.dirname(path.dirname(tables)), "1"],
               { stdio: "inherit" });
}

// The benchmark tables' beneficiaries and procedures (as zq_bench_terminal_steps makes them).
function cpfOf(i) {
  const base = String(100000000 + 7 * i).padStart(9, "0");
  const digit = (d) => {
    let sum = 0;
    for (let k = 0; k < d.length; ++k) sum += Number(d[k]) * (d.length + 1 - k);
    const r = (sum * 10) % 11;
    return r === 10 ? 0 : r;
  };
  const first = base + digit(base);
  return first + digit(first);
}
const ambOf = (i) => String(10000000 + 3 * i).padStart(8, "0");

function summary(name, ms) {
  const s = [...ms].sort((a, b) => a - b);
  const at = (q) => s[Math.floor(q * (s.length - 1))];
  return { name, median: at(0.5), p99: at(0.99), max: s[s.length - 1], n: s.length };
}
function print(prefix, figs, targets = true) {
  for (const f of figs)
    console.log(`${prefix}_${f.name}_median: ${f.median.toFixed(1)} ms${targets ? " (target <= 50 ms)" : ""}\n` +
                `${prefix}_${f.name}_p99: ${f.p99.toFixed(1)} ms${targets ? " (target <= 150 ms)" : ""}\n` +
                `${prefix}_${f.name}_max: ${f.max.toFixed(1)} ms`);
}
function statusKb(pid, field) {
  const m = fs.readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"));
  return m ? Number(m[1]) : 0;
}
function childOf(pid) {
  return Number(fs.readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/)[0]);
}

async function web() {
  const browser = await launchBrowser();
  const s = await stage("bench", ["--tables", tables, "--pause", "100"]);
  const zqaut = childOf(s.child.pid);
  const page = await openPage(browser, s.url);
  await waitPrompt(page, "GET-MEDICO");
  await page.keyboard.type("12");
  await keys(page, "Enter");
  const steps = { cpf_to_grid: [], typed_code_to_question: [], add_to_grid: [], close_to_cpf: [] };
  const last = () => page.evaluate(() => window.zqTimes[window.zqTimes.length - 1]);
  for (let r = 0; r < rounds; ++r) {
    const i = (r * 7919) % 1000000;
    await waitPrompt(page, "GET-CPF");
    await page.keyboard.type(cpfOf(i));
    await keys(page, "Enter");
    await waitPrompt(page, "GET-TIPO");
    steps.cpf_to_grid.push(await last());
    await page.keyboard.type(ambOf((r * 31) % 10000));
    await keys(page, "Enter");
    await waitPrompt(page, "ROT-INC");
    steps.typed_code_to_question.push(await last());
    await keys(page, "Enter");
    await page.waitForFunction(() => document.querySelectorAll("#grid tbody tr").length === 1 && window.zqPrompt() === "GET-TIPO");
    steps.add_to_grid.push(await last());
    await keys(page, "Escape");
    await keys(page, "s");
    await waitPrompt(page, "GET-CPF");
    steps.close_to_cpf.push(await last());
  }
  const rss = statusKb(zqaut, "VmRSS");
  const hwm = statusKb(zqaut, "VmHWM");
  const heap = (await page.metrics()).JSHeapUsedSize / 1024;
  await keys(page, "Escape");
  await waitPrompt(page, "GET-MEDICO");
  await keys(page, "F10", "s");
  await s.ended;
  await browser.close();
  return { figs: Object.entries(steps).map(([k, v]) => summary(k, v)), rss, hwm, heap };
}

// The same steps in the text UI: tmux send-keys, then the pane read back
// until the next screen is there.
function tui() {
  const drive = fs.mkdtempSync("/tmp/zq-bench-tui-");
  // The stage lays out the drive; the text UI runs on it in tmux.
  const { spawnSync } = require("node:child_process");
  const out = spawnSync(process.env.ZQ_WEB_STAGE, ["bench-tui", "--tables", tables, "--pause", "100", "--layout-only"],
                        { encoding: "utf8" });
  if (out.status !== 0) throw new Error(`stage: ${out.stderr}`);
  const root = JSON.parse(out.stdout.split("\n")[0]).drive;
  const sock = path.join(drive, "tmux.sock");
  const tmux = (...a) => execFileSync("tmux", ["-S", sock, ...a], { encoding: "utf8" });
  const zq = path.join(build, "stage/ZQ/PRG/ZQAUT");
  tmux("new-session", "-d", "-x", "80", "-y", "24", "-e", `ZQ_DRIVE_C=${root}`, "-e", "ZQ_SCREEN=tui", "-e", "LANG=C.UTF-8", zq);
  const screen = () => tmux("capture-pane", "-p");
  const until = (text) => {
    const t0 = process.hrtime.bigint();
    for (;;) {
      if (screen().includes(text)) return Number(process.hrtime.bigint() - t0) / 1e6;
      if (Number(process.hrtime.bigint() - t0) > 20e9) throw new Error(`no "${text}":\n${screen()}`);
    }
  };
  until("Código do prestador:");
  tmux("send-keys", "-l", "12");
  tmux("send-keys", "Enter");
  until("CPF do beneficiário:");
  const steps = { cpf_to_grid: [], typed_code_to_question: [], add_to_grid: [], close_to_cpf: [] };
  for (let r = 0; r < rounds; ++r) {
    const i = (r * 7919) % 1000000;
    tmux("send-keys", "-l", cpfOf(i));
    until(cpfShownOf(cpfOf(i)));
    tmux("send-keys", "Enter");
    steps.cpf_to_grid.push(until("Fechar lista"));
    tmux("send-keys", "-l", ambOf((r * 31) % 10000));
    until("Código AMB ou TUSS:");
    tmux("send-keys", "Enter");
    steps.typed_code_to_question.push(until("Incluir este procedimento"));
    tmux("send-keys", "Enter");
    steps.add_to_grid.push(until("1 linha"));
    tmux("send-keys", "Escape");
    until("Fechar a lista e descartar");
    tmux("send-keys", "s");
    steps.close_to_cpf.push(until("CPF do beneficiário:"));
  }
  const pid = Number(tmux("display-message", "-p", "#{pane_pid}").trim());
  const rss = statusKb(pid, "VmRSS");
  const hwm = statusKb(pid, "VmHWM");
  tmux("kill-server");
  fs.rmSync(drive, { recursive: true, force: true });
  return { figs: Object.entries(steps).map(([k, v]) => summary(k, v)), rss, hwm };
}
function cpfShownOf(d) { return `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6, 9)}-${d.slice(9)}`; }

(async () => {
  const w = await web();
  console.log(`rounds: ${rounds} (1,000,000 beneficiaries, pause 100 ms)`);
  print("web", w.figs);
  console.log(`web_terminal_rss: ${(w.rss / 1024).toFixed(1)} MB (peak ${(w.hwm / 1024).toFixed(1)} MB)`);
  console.log(`web_page_js_heap: ${(w.heap / 1024).toFixed(1)} MB`);
  const t = tui();
  print("tui", t.figs, false);
  console.log(`tui_terminal_rss: ${(t.rss / 1024).toFixed(1)} MB (peak ${(t.hwm / 1024).toFixed(1)} MB)`);
})().catch((e) => { console.error(e); process.exit(1); });
