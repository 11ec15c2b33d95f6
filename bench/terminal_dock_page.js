// The terminal dock's rate and echo, measured inside the application's page,
// beside the emulator alone with the pane's size and options in the same page,
// each pair alternated and timed to the same end point: from the key event
// that starts it (or, for the emulator alone, from its first write) to the
// first frame whose rows show the wanted text. Keys are key events on the
// emulator's input element, so the same script runs in any page that holds
// the application: headless chromium (terminal_dock_bench.mjs) and the GTK
// window (terminal_dock_window.cpp). The emulator's library must be loaded in
// the page as window.Terminal before it runs.
//
// One expression: an async function of { megabytes, file, runs, keys, pause,
// bytes }; with bytes the emulator alone is written the output's UTF-8 bytes,
// as the pane's emulator is in a browser's page, else its text, as in the
// window.
async ({ megabytes, file, runs, keys, pause, bytes }) => {
  const PANE = "[data-testid=terminal-dock] [data-session]:not([hidden]) [data-terminal-pane]";
  const LAST = "last-line-of-the-file";
  const LIMIT_MS = 600_000;
  const Emulator = window.Terminal.Terminal ?? window.Terminal;
  const frame = () => new Promise(requestAnimationFrame);
  const later = (ms) => new Promise((r) => setTimeout(r, ms));
  const shown = (rows) => rows.textContent.replaceAll("\u00a0", " ");
  const quantile = (values, q) => {
    const s = [...values].sort((a, b) => a - b);
    return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
  };

  // Waits, a frame at a time, until the rows show what `test` wants: the time
  // of that frame, and the times between the frames meanwhile.
  async function painted(rows, test, what) {
    const until = performance.now() + LIMIT_MS;
    const frames = [];
    let last = performance.now();
    for (;;) {
      if (test(shown(rows))) return { at: performance.now(), frames };
      if (performance.now() > until) throw new Error(`the rows never showed ${what}: ${shown(rows).slice(-200)}`);
      const now = await frame();
      frames.push(now - last);
      last = now;
    }
  }
  // Waits until the laid-out text of the rows matches (not timed).
  async function laidOut(rows, re, what) {
    const until = performance.now() + LIMIT_MS;
    while (!re.test(rows.innerText)) {
      if (performance.now() > until) throw new Error(`the rows never matched ${what}: ${rows.innerText.slice(-200)}`);
      await frame();
    }
  }

  // A key event on the emulator's input, as the keyboard gives it; "\r" is Enter.
  function press(input, ch, ctrlKey = false) {
    const enter = ch === "\r";
    const e = new KeyboardEvent("keydown", { key: enter ? "Enter" : ch, ctrlKey, bubbles: true, cancelable: true });
    // The legacy key code the emulator reads (not every engine takes it from the init dictionary).
    const keyCode = enter ? 13 : /^[a-z]$/i.test(ch) ? ch.toUpperCase().charCodeAt(0) : 65;
    Object.defineProperty(e, "keyCode", { value: keyCode });
    input.dispatchEvent(e);
    // A capital letter's character comes with the key press that follows.
    if (/^[A-Z]$/.test(ch)) {
      const p = new KeyboardEvent("keypress", { key: ch, bubbles: true, cancelable: true });
      Object.defineProperty(p, "charCode", { value: ch.charCodeAt(0) });
      input.dispatchEvent(p);
    }
  }
  const type = (input, text) => {
    for (const ch of text) press(input, ch);
  };
  // The time of the next key event on the input.
  const nextKey = (input) =>
    new Promise((resolve) => input.addEventListener("keydown", (e) => resolve(e.timeStamp), { capture: true, once: true }));

  // The shown pane of the dock, a new one when there is none.
  async function openPane() {
    const dock = document.querySelector("[data-testid=terminal-dock]");
    if (!document.querySelector(PANE)) (dock.querySelector('[title="Open terminal"]') ?? dock.querySelector('[title="New Terminal"]')).click();
    const until = performance.now() + LIMIT_MS;
    while (!document.querySelector(`${PANE} .xterm-rows`) || !document.querySelector(`${PANE} textarea`)) {
      if (performance.now() > until) throw new Error("no terminal pane opened");
      await frame();
    }
    const pane = document.querySelector(PANE);
    const rows = pane.querySelector(".xterm-rows");
    await laidOut(rows, /[#$]\s*$/, "a prompt");
    return { pane, rows, input: pane.querySelector("textarea") };
  }

  async function run(term, command, re) {
    type(term.input, command);
    await painted(term.rows, (t) => t.includes(command), command);
    press(term.input, "\r");
    await laidOut(term.rows, re, String(re));
  }

  const term = await openPane();
  await run(term, "PS1='$ '; clear", /^\$\s*$/);
  await run(term, "stty size; echo size-$((6*7))", /size-42/);
  const [, paneRows, paneCols] = /^(\d+) (\d+)\s*$/m.exec(term.rows.innerText).map(Number);
  // The pane's options (terminalOptions.ts), its font as the pane shows it.
  const style = getComputedStyle(term.rows);
  const options = {
    cursorBlink: true,
    cursorStyle: "bar",
    cursorInactiveStyle: "none",
    fontFamily: term.rows.style.fontFamily || style.fontFamily,
    fontSize: parseFloat(term.rows.style.fontSize || style.fontSize),
    lineHeight: 1.2,
    scrollback: 5000,
    convertEol: true,
    theme: { background: "#282a36", foreground: "#f8f8f2", cursor: "#f8f8f2" },
  };

  // An emulator of the pane's size and options over the pane, for `use`.
  async function alone(use) {
    const box = document.createElement("div");
    const r = term.pane.getBoundingClientRect();
    Object.assign(box.style, { position: "fixed", left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`,
                               height: `${r.height}px`, zIndex: 100000, contain: "strict" });
    document.body.append(box);
    const t = new Emulator({ ...options, rows: paneRows, cols: paneCols });
    t.open(box);
    try {
      return await use(t, box.querySelector(".xterm-rows"), box.querySelector("textarea"));
    } finally {
      t.dispose();
      box.remove();
    }
  }

  const line = `${"x".repeat(79)}\r\n`;
  const text = line.repeat(Math.ceil((megabytes * 1e6) / line.length)) + `${LAST}\r\n`;
  const output = bytes ? new TextEncoder().encode(text) : text;
  const cat = { pane: [], alone: [], paneFrames: [], aloneFrames: [] };
  for (let i = 0; i < runs; i++) {
    await run(term, "clear", /^\$\s*$/);
    const command = `cat ${file}`;
    type(term.input, command);
    await painted(term.rows, (t) => t.includes(command), command);
    const key = nextKey(term.input);
    press(term.input, "\r");
    const started = await key;
    const end = await painted(term.rows, (t) => t.includes(LAST), LAST);
    // Named in a trace of the page (terminal_dock_bench.mjs --trace).
    performance.measure("pane cat", { start: started, end: end.at });
    cat.pane.push((megabytes * 1000) / (end.at - started));
    cat.paneFrames.push(...end.frames);
    await laidOut(term.rows, new RegExp(`${LAST}\\s*\\n\\$\\s*$`), "the prompt after the cat");

    await alone(async (t, rows) => {
      await frame();
      const started = performance.now();
      for (let at = 0; at < output.length; at += 32768)
        t.write(bytes ? output.subarray(at, at + 32768) : output.slice(at, at + 32768));
      const end = await painted(rows, (s) => s.includes(LAST), LAST);
      performance.measure("emulator cat", { start: started, end: end.at });
      cat.alone.push((megabytes * 1000) / (end.at - started));
      cat.aloneFrames.push(...end.frames);
    });
  }

  // Key to echo at an idle prompt, a key every `pause` ms: the pane (the
  // shell's echo) and the emulator alone echoing its own input, in blocks.
  const echo = { pane: [], alone: [], steps: { writeSent: [], answerTaken: [], answerToEcho: [] } };
  async function keysTo(rows, input, into, count, clear) {
    let typed = "";
    for (let i = 0; i < count; i++) {
      const ch = "abcdefghijklmnopqrstuvwxyz"[i % 26];
      typed += ch;
      const wanted = `$ ${typed}`;
      const key = nextKey(input);
      const seen = new Promise((resolve) => {
        const watch = new MutationObserver(() => {
          if (!shown(rows).includes(wanted)) return;
          watch.disconnect();
          resolve(performance.now());
        });
        watch.observe(rows, { childList: true, subtree: true, characterData: true });
      });
      const logged = window.__socketLog?.length ?? 0;
      press(input, ch);
      const at = await key;
      const echoed = await seen;
      into.push(echoed - at);
      if (into === echo.pane && window.__socketLog) {
        // The page's messages between the key and the echo: the write left,
        // the answer that brought the echo was taken in (the last before it).
        const log = window.__socketLog.slice(logged);
        const write = log.find((m) => m.cmd === "pty_write");
        const answer = log.filter((m) => m.received !== undefined && m.received <= echoed).at(-1);
        if (write && answer) {
          echo.steps.writeSent.push(write.sent - at);
          echo.steps.answerTaken.push(answer.received - at);
          echo.steps.answerToEcho.push(echoed - answer.received);
        }
      }
      if (typed.length >= 40) {
        await clear(typed);
        typed = "";
      }
      // Keys fall anywhere in the frame: a fixed pause would put every key at
      // the same point of the display's frame clock.
      await later(pause + Math.random() * 17);
    }
    await clear(typed);
  }
  await run(term, "clear", /^\$\s*$/);
  const BLOCKS = 4;
  for (let b = 0; b < BLOCKS; b++) {
    const count = Math.ceil(keys / BLOCKS);
    await keysTo(term.rows, term.input, echo.pane, count, async (typed) => {
      press(term.input, "u", true);
      await painted(term.rows, (t) => !t.includes(`$ ${typed}`), "the line cleared");
    });
    await alone(async (t, rows, input) => {
      t.onData((d) => t.write(d));
      await new Promise((r) => t.write("$ ", r));
      await keysTo(rows, input, echo.alone, count, async () => {
        t.reset();
        await new Promise((r) => t.write("$ ", r));
      });
    });
  }

  return {
    size: `${paneCols}x${paneRows}`,
    fontSize: options.fontSize,
    cat,
    echo,
    figures: {
      catRate: quantile(cat.pane, 0.5),
      catRateLow: Math.min(...cat.pane),
      emulatorRate: quantile(cat.alone, 0.5),
      emulatorRateLow: Math.min(...cat.alone),
      // Each pane cat over the emulator's that follows it: what slows the
      // machine for a few seconds (a side's rate moves by half within a run)
      // slows both of a pair.
      catRatioPaired: quantile(cat.pane.map((rate, i) => rate / cat.alone[i]), 0.5),
      catFrameP50: quantile(cat.paneFrames, 0.5),
      catFrameP95: quantile(cat.paneFrames, 0.95),
      catFrameMax: Math.max(...cat.paneFrames),
      emulatorFrameP95: quantile(cat.aloneFrames, 0.95),
      echoP50: quantile(echo.pane, 0.5),
      echoP95: quantile(echo.pane, 0.95),
      echoP99: quantile(echo.pane, 0.99),
      emulatorEchoP50: quantile(echo.alone, 0.5),
      emulatorEchoP95: quantile(echo.alone, 0.95),
      echoWriteSentP50: quantile(echo.steps.writeSent, 0.5),
      echoAnswerTakenP50: quantile(echo.steps.answerTaken, 0.5),
      echoAnswerToEchoP50: quantile(echo.steps.answerToEcho, 0.5),
    },
  };
}
