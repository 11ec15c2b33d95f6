// Cells whose value changed flash: a background fading out. At most a few
// dozen start per animation frame; none while the page is hidden.
const FLASH_COLOR = "rgba(148, 163, 184, 0.5)";
const FLASH_MS = 1400;
export const FLASHES_PER_FRAME = 50;

interface FlashDeps {
  frame: (run: () => void) => void;
  hidden: () => boolean;
  // The flash started, to be cancelled while it runs.
  start: (el: Element) => unknown;
}

const browserDeps: FlashDeps = {
  frame: (run) => requestAnimationFrame(run),
  hidden: () => document.hidden,
  start: (el) => el.animate?.([{ backgroundColor: FLASH_COLOR }, { backgroundColor: "transparent" }], { duration: FLASH_MS, easing: "ease-out" }),
};

export function createFlasher(deps: FlashDeps = browserDeps) {
  const waiting = new Set<Element>();
  const running = new WeakMap<Element, Animation>();
  let scheduled = false;
  const run = () => {
    scheduled = false;
    if (deps.hidden()) {
      waiting.clear();
      return;
    }
    let started = 0;
    for (const el of waiting) {
      if (started === FLASHES_PER_FRAME) break;
      waiting.delete(el);
      if (el.isConnected) {
        const flash = deps.start(el) as Animation | undefined;
        if (typeof flash?.cancel === "function") {
          running.set(el, flash);
          flash.onfinish = () => running.delete(el);
        }
        started++;
      }
    }
    if (waiting.size > 0) schedule();
  };
  const schedule = () => {
    if (scheduled) return;
    scheduled = true;
    deps.frame(run);
  };
  return {
    flash(el: Element) {
      if (deps.hidden()) return;
      waiting.add(el);
      schedule();
    },
    forget(el: Element) {
      waiting.delete(el);
    },
    // The element shows another value than the one that changed: no flash on it.
    stop(el: Element) {
      waiting.delete(el);
      running.get(el)?.cancel();
      running.delete(el);
    },
  };
}

let shared: ReturnType<typeof createFlasher> | undefined;
export const cellFlasher = () => (shared ??= createFlasher());
