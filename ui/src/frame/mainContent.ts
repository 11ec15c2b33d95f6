// The page's main content: the shown tab's screen, and in it the list it
// shows. The keyboard focus goes there whenever the page changes under the
// user (another view, a dialog or the palette closing, a key that leaves a
// terminal), never into a terminal, which takes it only when the user asks.
export const MAIN_CONTENT = "data-main-content";
export const MAIN_LIST = "data-main-list";

const shownMain = (doc: Document) => doc.querySelector<HTMLElement>(`[${MAIN_CONTENT}]:not([hidden])`);

export function focusMainContent(doc: Document = document): void {
  const main = shownMain(doc);
  if (!main) return;
  (main.querySelector<HTMLElement>(`[${MAIN_LIST}]`) ?? main).focus({ preventScroll: true });
}

// After an element that held the focus went away.
export function focusMainContentIfLost(doc: Document = document): void {
  const focused = doc.activeElement;
  if (!focused || focused === doc.body || !focused.isConnected) focusMainContent(doc);
}

// A list that shows up after its screen took the focus (its rows came later) takes it over.
export function takeMainFocus(list: HTMLElement, doc: Document = document): void {
  queueMicrotask(() => {
    if (list.isConnected && doc.activeElement !== null && doc.activeElement === list.closest(`[${MAIN_CONTENT}]`)) {
      list.focus({ preventScroll: true });
    }
  });
}
