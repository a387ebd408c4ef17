// The operator's screens in the browser: draws the view the program
// publishes and answers its prompts with the text UI's keys (F-keys and
// letters, Enter, Esc, arrows) or the mouse. The program checks every
// answer; the page only offers what the screen offers.
"use strict";
const T = ZQ_TEXTS;
const q = (path) => `${path}?t=${ZQ_TOKEN}&s=${ZQ_SESSION}`;
const $ = (id) => document.getElementById(id);

let view = null;        // the program's last view
let seq = -1;
let promptId = null;    // the prompt whose local state is in ui
let ui = { mode: "none" };
let sent = false;       // the answer to the prompt is on its way or taken
let pendingSince = null; // when the key that answered was pressed (for the timings)
window.zqTimes = [];    // key press to the next prompt drawn, in ms
// The prompt the page answers now, or "" (for tests and the benchmark).
window.zqPrompt = () => (view && view.prompt && !sent ? view.prompt.procedure : "");

// ---- Windows-1252 text ----
const EXTRA = "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ";
function cp1252(ch) {
  const c = ch.codePointAt(0);
  return (c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff) || EXTRA.includes(ch);
}
function cpfShown(d) {
  let out = "";
  for (let i = 0; i < d.length; ++i) {
    if (i === 3 || i === 6) out += ".";
    if (i === 9) out += "-";
    out += d[i];
  }
  return out;
}
// What a field keeps of what was typed.
function filtered(kind, value, width) {
  if (kind === "text") return [...value].filter(cp1252).slice(0, width).join("");
  // A description is searched in capitals: each letter as typed, where
  // its capital is one Windows-1252 character too ("ß" stays).
  if (kind === "upper")
    return [...value].filter(cp1252).map((c) => { const u = c.toUpperCase(); return u.length === 1 && cp1252(u) ? u : c; })
      .slice(0, width).join("");
  // A code typed on the grid keeps its printed form; the program takes the digits.
  if (kind === "typed") return value.replace(/[^0-9./ -]/g, "").slice(0, width);
  // A code may be typed as printed: dots, dashes, slashes and spaces go.
  return value.replace(/[^0-9]/g, "").slice(0, width);
}
function fieldDigits() { return $("field").value.replace(/[^0-9]/g, ""); }

// ---- keys ----
const NAMES = { Esc: "Escape", Del: "Delete", "↑": "ArrowUp", "↓": "ArrowDown", PgUp: "PageUp", PgDn: "PageDown" };
// The key a click on a key-line entry ("F5/P", "S/Enter") presses.
function keyOf(keys) {
  const first = keys.split(/[/ ]/)[0];
  if (first === "↑↓" || first === "1") return null;
  return NAMES[first] || first;
}
function keyLine(el, keys) {
  el.replaceChildren();
  for (const k of keys || []) {
    const b = document.createElement("button");
    b.className = "key";
    b.type = "button";
    const kbd = document.createElement("kbd");
    kbd.textContent = k.keys;
    b.append(kbd, k.label);
    const key = keyOf(k.keys);
    if (key) b.addEventListener("click", (e) => { e.preventDefault(); press(key, e.timeStamp); });
    else b.disabled = true;
    el.append(b);
  }
}

// ---- talking to the program ----
async function answer(fields, when) {
  if (sent || promptId === null) return;
  sent = true;
  pendingSince = when ?? performance.now();
  const body = JSON.stringify({ prompt: promptId, ...fields });
  try {
    const r = await fetch(q("/answer"), { method: "POST", headers: { "Content-Type": "application/json" }, body, cache: "no-store" });
    if (r.status === 400) {
      sent = false;
      pendingSince = null;
      ui.error = await r.text();
      render();
    }
  } catch (e) { /* the poll says what happened */ }
}

async function poll() {
  for (;;) {
    let r;
    try {
      r = await fetch(q("/state") + `&seen=${seq}`, { cache: "no-store" });
    } catch (e) {
      return over(T.ended);
    }
    if (r.status === 204) continue;
    if (r.status !== 200) return over(r.status === 409 ? await r.text() : T.lost);
    const j = await r.json();
    seq = j.seq;
    take(j.view);
  }
}

function over(text) {
  view = null;
  $("overlay").hidden = true;
  $("field").hidden = true;
  $("prompt-label").textContent = "";
  $("prompt-text").textContent = "";
  keyLine($("keys"), []);
  $("status").textContent = text;
  $("status").id = "status";
  document.body.classList.add("over");
  clearInterval(ticker);
}

sessionStorage.removeItem("zqTries");  // this page has the screen
window.addEventListener("pagehide", () => navigator.sendBeacon(q("/bye"), new Blob([])));

// ---- prompts ----
function take(v) {
  view = v;
  const p = v.prompt;
  if (p && p.id !== promptId) {
    promptId = p.id;
    sent = false;
    ui = startPrompt(p);
  } else if (!p) {
    promptId = null;
    ui = { mode: "none" };
  }
  render();
  if (p && pendingSince !== null) {
    const since = pendingSince;
    pendingSince = null;
    requestAnimationFrame(() => window.zqTimes.push(performance.now() - since));
  }
}

function startPrompt(p) {
  switch (p.procedure) {
    case "INI-TELA": return { mode: "install", codes: p.codes.slice(), focus: 0 };
    case "GET-MEDICO": return { mode: "field", kind: "digits", width: p.width, label: p.label };
    case "GET-CPF": return { mode: "field", kind: "cpf", width: p.width, label: p.label };
    case "GET-TIPO": return { mode: "grid", cursor: view.grid_cursor };
    case "GET-VETOR": return { mode: "list", cursor: 0 };
    case "ROT-INC": case "ROT-EXC": return { mode: "question", yes: " ", no: "X" };
    case "ERROCONEXAO": return { mode: "question", yes: "Y", no: "N" };
    case "MENSAGEM": case "AVISO": return { mode: "message" };
    case "VIEW": return { mode: "view" };
    case "ROT-CONFIRMA": return { mode: "confirm", cursor: view.grid_cursor };
  }
  return { mode: "none" };
}

function moveCursor(key, cursor, count, page) {
  switch (key) {
    case "ArrowUp": cursor--; break;
    case "ArrowDown": cursor++; break;
    case "PageUp": cursor -= page; break;
    case "PageDown": cursor += page; break;
    case "Home": cursor = 0; break;
    case "End": cursor = count - 1; break;
    default: return null;
  }
  return Math.max(0, Math.min(cursor, count - 1));
}
const isEscape = (key) => key === "Escape" || key === "F3";
const letter = (key) => (key.length === 1 ? key.toUpperCase() : "");

// One key (from the keyboard or a click on the key line). True when the
// screen took it.
function press(key, when) {
  if (!view || !view.prompt || sent) return false;
  const p = view.prompt;
  const L = letter(key);
  if (ui.box) {  // a message of the page's own over the prompt
    if (key === "Enter" || key === "Escape") { ui.box = null; render(); return true; }
    return false;
  }
  switch (ui.mode) {
    case "install": {
      if (key === "F10" || (key === "Enter" && ui.focus === 8)) {
        answer({ codes: ui.codes }, when);
      } else if (key === "Enter" || key === "ArrowDown" || key === "Tab") {
        ui.focus = Math.min(ui.focus + 1, 8);
      } else if (key === "ArrowUp" || key === "BackTab") {
        ui.focus = Math.max(ui.focus - 1, 0);
      } else return false;
      break;
    }
    case "field": {
      const provider = p.procedure === "GET-MEDICO";
      if (key === "Enter") {
        answer(provider ? { event: " ", provider: fieldDigits() } : { event: " ", cpf: fieldDigits() }, when);
      } else if (provider && (key === "Escape" || key === "F10")) {
        ui.mode = "exit";
      } else if (provider && key === "F12") {
        answer({ event: "I" }, when);  // the administrator's key: the installation form again
      } else if (!provider && (key === "F7" || L === "G")) {
        answer({ event: "G" }, when);
      } else if (!provider && (key === "F6" || L === "D")) {
        answer({ event: "D" }, when);
      } else if (!provider && view.cancel && isEscape(key)) {
        answer({ event: "X" }, when);
      } else return false;
      break;
    }
    case "exit":
    case "close":
      // Questions that lose work: only S says yes; Enter keeps the work.
      if (L === "S") answer({ event: ui.mode === "exit" ? "Z" : "X" }, when);
      else if (L === "N" || key === "Escape" || key === "Enter") ui.mode = ui.mode === "exit" ? "field" : "grid";
      else return false;
      break;
    case "grid": {
      const count = view.grid.length;
      const moved = moveCursor(key, ui.cursor, count, 10);
      if (moved !== null) ui.cursor = moved;
      else if (key === "F5" || L === "P") ui.mode = "search-type";
      else if (key.length === 1 && key >= "0" && key <= "9") {
        // A code typed straight on the grid, from its first digit.
        ui.mode = "typed";
        ui.first = key;
      } else if (count > 0 && (key === "Delete" || L === "R")) answer({ event: "R", code: view.grid[ui.cursor].code }, when);
      else if (view.authorize && (key === "F9" || L === "A")) answer({ event: "A" }, when);
      else if (view.cancel && isEscape(key)) {
        if (p.close) ui.mode = "close";
        else answer({ event: "X" }, when);
      } else return false;
      break;
    }
    case "search-type":
      if (isEscape(key)) ui.mode = "grid";
      else if (key >= "1" && key <= "3" && key.length === 1) {
        ui.mode = "search-text";
        ui.type = Number(key);
      } else return false;
      break;
    case "search-text":
      if (key === "Enter") answer({ event: "5", search_type: ui.type, search_text: filtered(ui.type === 2 ? "upper" : "code", $("field").value, ui.type === 2 ? p.search.text_width : 8) }, when);
      else if (isEscape(key)) ui.mode = "grid";
      else return false;
      break;
    case "typed":
      if (key === "Enter") answer({ event: "5", typed: filtered("typed", $("field").value, 12) }, when);
      else if (isEscape(key) || (key === "Backspace" && $("field").value.length <= 1)) ui.mode = "grid";
      else return false;
      break;
    case "list": {
      const count = p.lines.length;
      const moved = moveCursor(key, ui.cursor, count, 10);
      if (moved !== null) ui.cursor = moved;
      else if (key === "Enter") {
        if (count > 0 && p.listed[ui.cursor]) ui.box = p.listed_text;
        else answer({ event: " ", index: ui.cursor }, when);
      } else if (isEscape(key)) answer({ event: "X" }, when);
      else return false;
      break;
    }
    case "question":
      if (L === "S" || (key === "Enter" && p.enter_yes)) answer({ event: ui.yes }, when);
      else if (L === "N" || key === "Escape" || key === "Enter") answer({ event: ui.no }, when);
      else return false;
      break;
    case "message":
      if (["Shift", "Control", "Alt", "Meta", "CapsLock", "AltGraph", "Dead"].includes(key)) return false;
      if (p.procedure === "AVISO" && key !== "Enter" && key !== "Escape") return false;
      answer({}, when);
      break;
    case "view":
      if (p.receipt && (key === "F2" || L === "S")) answer({ event: "S" }, when);
      else if (p.receipt && (key === "F4" || L === "I")) window.print();
      else if (key === "Enter" || isEscape(key)) answer({ event: "X" }, when);
      else if (key === "ArrowDown" || key === "PageDown") $("dialog-body").scrollBy(0, key === "ArrowDown" ? 30 : 300);
      else if (key === "ArrowUp" || key === "PageUp") $("dialog-body").scrollBy(0, key === "ArrowUp" ? -30 : -300);
      else return false;
      break;
    case "confirm": {
      const moved = moveCursor(key, ui.cursor, view.grid.length, 10);
      if (moved !== null) ui.cursor = moved;
      else if (key === "F8" || L === "C") answer({ event: " " }, when);
      else if (key === "Escape" || L === "N") answer({ event: "X" }, when);
      else return false;
      break;
    }
    default: return false;
  }
  render();
  return true;
}

const TEXT_KEYS = new Set(["ArrowLeft", "ArrowRight", "Backspace", "Delete", "Home", "End"]);
document.addEventListener("keydown", (e) => {
  if (e.ctrlKey || e.metaKey || (e.altKey && e.key !== "AltGraph")) return;  // the browser's own (print, zoom)
  let key = e.key;
  if (key === "Tab" && e.shiftKey) key = "BackTab";
  const inField = document.activeElement === $("field") || document.activeElement?.classList.contains("code-field");
  // In a field, typing and editing keys stay the field's own.
  const giveUp = ui.mode === "typed" && key === "Backspace" && $("field").value.length <= 1;
  const typing = inField && !giveUp && !ui.box &&
    ((key.length === 1 && !(ui.mode === "field" && /[a-z]/i.test(key))) || TEXT_KEYS.has(key));
  if (typing) return;
  if (/^F\d+$/.test(key) || key === "Escape" || key === "Enter" || key === "Tab" || key === "BackTab" ||
      key.startsWith("Arrow") || key.startsWith("Page")) e.preventDefault();
  if (press(key, e.timeStamp)) e.preventDefault();
}, true);

// ---- drawing ----
function text(el, t) { el.textContent = t ?? ""; }
function para(t) { const p = document.createElement("p"); p.textContent = t; return p; }

function seconds(ms) { return Math.floor((ms + (performance.now() - viewAt)) / 1000); }
let viewAt = performance.now();
const SPINNER = "|/-\\";
let spin = 0;
const ticker = setInterval(() => { if (view && (view.wait_ms !== undefined || view.update_ms !== undefined)) drawStatus(); }, 250);

function drawStatus() {
  const s = $("status");
  spin = (spin + 1) % 4;
  let line = "";
  if (view.wait_ms !== undefined) {
    line = `${T.wait} ${SPINNER[spin]}   ${seconds(view.wait_ms)} s`;
    if (view.library) line = line.padEnd(40) + T.library;
  } else if (view.library) line = T.library;
  else if (ui.error) line = ui.error;
  else if (view.hint) line = view.hint;
  s.textContent = line;
  if (view.update_ms !== undefined) {
    const wait = $("update-wait");
    if (wait) wait.textContent = `${T.wait} ${SPINNER[spin]}   ${seconds(view.update_ms)} s`;
  }
}

function gridFocus() { return ["grid", "confirm", "search-type", "search-text"].includes(ui.mode); }

function drawGrid() {
  const rows = view.grid;
  const box = $("grid-box");
  const shown = rows.length > 0 || view.beneficiary_name;
  box.hidden = view.installing || !shown;
  const anyVerdict = rows.some((r) => r.verdict);
  const head = $("grid").tHead.rows[0].cells;
  text(head[0], T.columns[0]);
  text(head[1], T.columns[1]);
  text(head[2], anyVerdict ? T.columns[2] : "");
  text(head[3], rows.length ? `${rows.length} ${rows.length === 1 ? T.line : T.lines}` : "");
  const body = $("grid").tBodies[0];
  body.replaceChildren();
  const cursor = ui.cursor ?? view.grid_cursor;
  rows.forEach((r, i) => {
    const tr = body.insertRow();
    tr.dataset.code = r.code;
    const c = tr.insertCell(); c.className = "code"; c.textContent = r.code;
    const d = tr.insertCell(); d.className = "description"; d.textContent = r.description ?? r.line;
    const v = tr.insertCell(); v.className = "verdict";
    if (r.verdict) {
      const span = document.createElement("span");
      span.className = (r.verdict === "AUTORIZADO" ? "good" : "bad") + (r.kept ? " kept" : "");
      span.textContent = r.verdict;
      v.append(span);
    }
    tr.insertCell();
    if (gridFocus() && view.grid_cursor_shown && i === cursor) tr.className = "lit";
    tr.addEventListener("click", () => { if (ui.mode === "grid" || ui.mode === "confirm") { ui.cursor = i; render(); } });
  });
  const lit = body.querySelector("tr.lit");
  if (lit) lit.scrollIntoView({ block: "nearest" });
  text($("grid-empty"), rows.length === 0 && view.beneficiary_name ? T.empty_grid : "");
}

function drawInstall(p) {
  const box = $("install");
  box.hidden = !view.installing || !p || p.procedure !== "INI-TELA";
  if (box.hidden) return;
  if (!box.dataset.prompt || Number(box.dataset.prompt) !== p.id) {
    box.dataset.prompt = p.id;
    box.replaceChildren(...p.lines.map(para));
    for (let i = 0; i < 9; ++i) {
      const row = document.createElement("div");
      row.className = "row";
      const label = document.createElement("label");
      label.textContent = `${p.label} ${i + 1}:`;
      const input = document.createElement("input");
      input.className = "code-field";
      input.size = 4;
      input.value = ui.codes[i];
      input.id = `install-${i}`;
      label.htmlFor = input.id;
      input.addEventListener("input", () => { input.value = filtered("code", input.value, 4); ui.codes[i] = input.value; });
      input.addEventListener("focus", () => { ui.focus = i; markInstall(); });
      row.append(label, input);
      box.append(row);
    }
  }
  markInstall();
}
function markInstall() {
  document.querySelectorAll("#install .row").forEach((r, i) => r.classList.toggle("focus", i === ui.focus));
  const input = $(`install-${ui.focus}`);
  if (input && document.activeElement !== input) input.focus();
}

function showField(label, kind, width, initial) {
  const f = $("field");
  text($("prompt-label"), label);
  if (f.hidden || f.dataset.for !== `${promptId}:${ui.mode}:${label}`) {
    f.dataset.for = `${promptId}:${ui.mode}:${label}`;
    f.dataset.kind = kind;
    f.value = initial ?? "";
    f.size = kind === "cpf" ? 14 : Math.min(width, 40);
    f.maxLength = kind === "cpf" ? 14 : width;
    f.value = filtered(kind === "cpf" ? "code" : kind, f.value, width);
    f.dataset.width = width;
    f.hidden = false;
  }
  if (document.activeElement !== f) f.focus();
}
$("field").addEventListener("input", () => {
  const f = $("field");
  const width = Number(f.dataset.width);
  if (f.dataset.kind === "cpf") f.value = cpfShown(filtered("code", f.value, width));
  else f.value = filtered(f.dataset.kind, f.value, width);
});

function dialog(title, bodyNodes, keys) {
  $("overlay").hidden = false;
  text($("dialog-title"), title);
  $("dialog-body").replaceChildren(...bodyNodes);
  keyLine($("dialog-keys"), keys);
}

// The receipt as it is printed: the same lines as on the screen and in
// its file (the provider, the beneficiary, the date and time, each
// procedure with its authorization numbers or why it was not recorded).
function receiptNodes(r) {
  const pre = document.createElement("pre");
  pre.textContent = r.text.join("\n");
  return [pre];
}

function render() {
  if (!view) return;
  viewAt = performance.now();
  const p = view.prompt;
  text($("title-text"), view.installing ? T.install_title : T.title);
  text($("provider"), view.provider ? T.provider + view.provider : "");
  text($("ben-label"), view.beneficiary_name ? T.beneficiary : "");
  text($("ben-name"), view.beneficiary_name);
  text($("ben-text"), view.beneficiary_text);
  text($("notice"), view.notice);
  drawInstall(p);
  drawGrid();

  // The receipt to print: the last confirmation's, until the next.
  if (view.receipt) $("receipt").replaceChildren(...receiptNodes(view.receipt));
  text($("summary"), view.summary);

  let keys = p ? p.keys : [];
  let fieldUp = false;
  $("overlay").hidden = true;
  text($("prompt-label"), "");
  text($("prompt-text"), "");
  switch (ui.mode) {
    case "field":
      showField(ui.label, ui.kind, ui.width);
      fieldUp = true;
      break;
    case "exit":
    case "close": {
      const qn = ui.mode === "exit" ? p.exit : p.close;
      dialog(qn.title, qn.lines.map(para), qn.keys);
      break;
    }
    case "search-type": {
      const choices = p.search.choices.map((c, i) => {
        const b = document.createElement("button");
        b.className = "choice";
        b.type = "button";
        b.textContent = c;
        b.addEventListener("click", (e) => press(String(i + 1), e.timeStamp));
        return b;
      });
      dialog(p.search.title, choices, p.search.type_keys);
      break;
    }
    case "search-text":
      showField(p.search.labels[ui.type - 1], ui.type === 2 ? "upper" : "code", ui.type === 2 ? p.search.text_width : 8);
      fieldUp = true;
      keys = p.search.text_keys;
      break;
    case "typed":
      showField(p.search.typed_label, "typed", 12, ui.first);
      fieldUp = true;
      keys = p.search.text_keys;
      break;
    case "list": {
      const ul = document.createElement("ul");
      ul.id = "list";
      p.lines.forEach((l, i) => {
        const li = document.createElement("li");
        li.textContent = l;
        if (i === ui.cursor) li.className = "lit";
        li.addEventListener("click", () => { ui.cursor = i; render(); });
        li.addEventListener("dblclick", (e) => press("Enter", e.timeStamp));
        ul.append(li);
      });
      dialog(p.title, p.lines.length ? [ul] : [para(p.empty)], p.keys);
      const lit = ul.querySelector("li.lit");
      if (lit) lit.scrollIntoView({ block: "nearest" });
      break;
    }
    case "question":
      dialog(p.title, p.lines.map(para), p.keys);
      break;
    case "message":
      dialog(p.title, [para(p.text)], p.keys);
      break;
    case "view": {
      const pre = document.createElement("pre");
      pre.className = "text-view";
      pre.textContent = p.lines.join("\n");
      const nodes = [pre];
      if (p.said) { const said = para(p.said); said.id = "said"; nodes.push(said); }
      dialog(p.title, nodes, p.keys);
      if (p.receipt) $("receipt").replaceChildren(...receiptNodes(p.receipt));
      break;
    }
    case "confirm":
      text($("prompt-label"), p.label);
      break;
  }
  if (ui.box) dialog(T.message, [para(ui.box)], [{ keys: "Enter", label: "Continuar" }]);
  if (!fieldUp) {
    $("field").hidden = true;
    $("field").dataset.for = "";
    if (ui.mode !== "install") document.activeElement?.blur?.();
    text($("prompt-text"), "");
  }
  if (!$("overlay").hidden) {
    // Keys shown in the box are not repeated on the key line.
    keyLine($("keys"), []);
  } else {
    keyLine($("keys"), view.keys_cleared || sent ? [] : keys);
  }
  if (view.update_ms !== undefined) {
    const lines = [para(T.update_line)];
    if (view.progress) lines.push(para(view.progress));
    const wait = para("");
    wait.id = "update-wait";
    lines.push(wait);
    dialog(T.update_title, lines, []);
  }
  drawStatus();
}

window.addEventListener("beforeprint", () => { document.title = "Comprovante de autorização"; });
window.addEventListener("afterprint", () => { document.title = T.title; });
poll();
