import { FitAddon } from "@xterm/addon-fit";
import { Terminal } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import "./cursor.css";
import { createEffect, createSignal, on, onCleanup, onMount } from "solid-js";
import { useTheme, useZoom } from "../frame/FrameContext";
import { focusMainContent } from "../frame/mainContent";
import { ptyRead, ptyResize, ptyWrite } from "../command";
import { readClipboardText, writeClipboardText } from "../ipc/clipboard";
import { paneKeyAction } from "./paneKeys";
import { createOutputWriter, type Output } from "./output";
import { createPoller } from "./poller";
import { fontLoaded, terminalFontSize, terminalOptions, terminalTheme } from "./terminalOptions";
import { PANE_ATTRIBUTE, useTerminalSessions } from "./TerminalSessionsContextProvider";

export interface TerminalPaneProps {
  sessionId: string;
  active: boolean;
  onClose: () => void;
}

// One session's terminal: shows its output, sends its input and keeps the
// pseudo-terminal as large as the pane. Only a shown pane reads: a hidden
// one's output waits on the native side until it is shown. A pane takes the
// keyboard focus only when the user opened or picked its session.
export default function TerminalPane(props: TerminalPaneProps) {
  let element!: HTMLDivElement;
  const theme = useTheme();
  const zoom = useZoom();
  const sessions = useTerminalSessions();
  let terminal: Terminal | undefined;
  let fitAddon: FitAddon | undefined;
  let writeOutput: ((text: Output) => Promise<void>) | undefined;
  const id = props.sessionId;
  // Set once the emulator is open in the element; a failure to open it is thrown in render.
  const [opened, setOpened] = createSignal(false);
  const [openFailure, setOpenFailure] = createSignal<unknown>();

  const poller = createPoller({
    read: () => ptyRead({ sessionId: id }),
    write: (text) => writeOutput?.(text),
  });

  // A hidden pane has no size to fit: the fit add-on would read its CSS
  // lengths as pixels and shrink the shell's terminal to a few cells.
  const fit = () => {
    if (!terminal || !fitAddon || element.clientWidth === 0 || element.clientHeight === 0) return;
    const size = fitAddon.proposeDimensions();
    fitAddon.fit();
    if (size?.cols && size?.rows) {
      ptyResize({ sessionId: id, cols: size.cols, rows: size.rows }).catch((e) =>
        console.error("Failed resizing terminal pty", e),
      );
    }
  };

  const paste = () => {
    readClipboardText()
      .then((text) => {
        if (text) terminal?.paste(text);
        terminal?.focus();
      })
      .catch((e) => console.error("Failed pasting into terminal", e));
  };

  const setUp = () => {
    const t = new Terminal(terminalOptions(theme(), zoom()));
    const f = new FitAddon();
    t.loadAddon(f);
    t.attachCustomKeyEventHandler((e) => {
      const action = paneKeyAction(e);
      if (action === "shell") return true;
      e.preventDefault();
      if (action === "copy") {
        const selection = t.getSelection();
        if (selection) void writeClipboardText(selection).catch((err) => console.error("Failed copying terminal selection", err));
      } else if (action === "paste") paste();
      else if (action === "leave") focusMainContent();
      else props.onClose();
      return false;
    });
    t.onData((data) => {
      // Scrolling redraws every row of the pane: only when it is scrolled up.
      const buffer = t.buffer.active;
      if (buffer.viewportY !== buffer.baseY) t.scrollToBottom();
      ptyWrite({ sessionId: id, data }).then(
        () => poller.kick(),
        (e) => console.error("Failed writing to terminal", e),
      );
      // Reads for the echo start with the write, not its answer: the read
      // goes out behind the write, and again once the write is answered.
      poller.kick();
    });
    terminal = t;
    fitAddon = f;
    writeOutput = createOutputWriter(t);
    // The emulator measures its cells as it opens: with the font still
    // loading it would measure the fallback's glyphs and draw the pane's
    // letters apart. Output read meanwhile waits in the emulator.
    const open = () => {
      if (terminal !== t) return;
      t.open(element);
      fit();
      setOpened(true);
    };
    const loading = fontLoaded(t.options.fontFamily ?? "", t.options.fontSize ?? 0);
    if (loading)
      void loading.then(() => {
        try {
          open();
        } catch (e) {
          console.error("Failed setting up terminal pane", e);
          setOpenFailure(() => e);
        }
      });
    else open();
    if (props.active) poller.start();
  };

  // Keys stay with the shell: no page or menu shortcut sees them.
  const keepKeys = (e: KeyboardEvent) => e.stopPropagation();
  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    paste();
  };
  const observer = new ResizeObserver(() => fit());

  onMount(() => {
    element.addEventListener("keydown", keepKeys);
    element.addEventListener("keyup", keepKeys);
    element.addEventListener("keypress", keepKeys);
    element.addEventListener("contextmenu", onContextMenu);
    try {
      setUp();
    } catch (e) {
      console.error("Failed setting up terminal pane", e);
      throw e;
    }
    observer.observe(element);
  });

  createEffect(() => {
    if (!props.active || !opened() || sessions.focusWanted() !== id) return;
    terminal?.focus();
    sessions.focusTaken();
  });

  createEffect(
    on(
      () => props.active,
      (active) => {
        if (!active) return poller.stop();
        try {
          if (!terminal) setUp();
          poller.start();
          fit();
        } catch (e) {
          console.error("Failed setting up active terminal pane", e);
          throw e;
        }
      },
      { defer: true },
    ),
  );

  createEffect(
    on(theme, (t) => {
      if (terminal) terminal.options.theme = terminalTheme(t);
    }, { defer: true }),
  );
  createEffect(
    on(zoom, (z) => {
      if (!terminal) return;
      terminal.options.fontSize = terminalFontSize(z);
      // The emulator measures the new glyphs as it next paints.
      requestAnimationFrame(() => fit());
    }, { defer: true }),
  );

  onCleanup(() => {
    poller.stop();
    observer.disconnect();
    element.removeEventListener("keydown", keepKeys);
    element.removeEventListener("keyup", keepKeys);
    element.removeEventListener("keypress", keepKeys);
    element.removeEventListener("contextmenu", onContextMenu);
    terminal?.dispose();
    terminal = undefined;
    writeOutput = undefined;
  });

  const failure = () => {
    const e = openFailure();
    if (e !== undefined) throw e;
    return undefined;
  };
  // Contained: what the emulator changes as it paints lays out and paints this
  // box alone. The cursor's colour is for the bar that blinks it (cursor.css).
  return (
    <>
      {failure()}
      <div
        ref={element}
        class="h-full w-full"
        style={{ contain: "strict", "--terminal-cursor": terminalTheme(theme()).cursor }}
        {...{ [PANE_ATTRIBUTE]: id }}
        data-testid="terminal-pane"
      />
    </>
  );
}
