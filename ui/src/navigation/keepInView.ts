const SELECTED_MARGIN_PX = 60;

// When no selected item is fully visible in the scrolled box, scrolls so that
// the first one is, with a margin.
export function keepSelectedInView(box: HTMLElement, margin = SELECTED_MARGIN_PX): void {
  const selected = [...box.querySelectorAll<HTMLElement>("[data-selected]")];
  if (selected.length === 0) return;
  const view = box.getBoundingClientRect();
  const inside = (el: HTMLElement) => {
    const r = el.getBoundingClientRect();
    return r.top >= view.top && r.bottom <= view.bottom;
  };
  if (selected.some(inside)) return;
  const r = selected[0].getBoundingClientRect();
  box.scrollTop += r.top < view.top ? r.top - view.top - margin : r.bottom - view.bottom + margin;
}
